// SPDX-License-Identifier: MIT
// Writes the page's tables (page_tables.js) from the C++ ones, so the page and the window share one definition.
//
//   voltwing_page_tables OUT    writes OUT, a script that sets window.VoltwingTables
#include <cstdio>
#include <string>

#include "host/core/files/output_file.h"
#include "host/core/tables/buttons.h"
#include "host/core/tables/default_keys.h"
#include "host/core/tables/scaling.h"

namespace {

std::string quoted(const char *s) { return std::string("'") + s + "'"; }

std::string tables()
{
    std::string js = "// SPDX-License-Identifier: MIT\n"
                     "// The tables the page shares with the window, made by the build from host/core/tables/.\n"
                     "'use strict';\n\nwindow.VoltwingTables = {\n";
    // The console's button bits (active high), by name.
    js += "  BUTTON_BITS: {";
    for (const host::ButtonName &b : host::BUTTON_NAMES)
        js += " " + std::string(b.name) + ": " + std::to_string(b.bit) + ",";
    // The default keys, [code, button or host action], in the window's order.
    js += " },\n  DEFAULT_KEYS: [";
    for (size_t i = 0; i < host::DEFAULT_KEY_COUNT; ++i)
        js += "[" + quoted(host::DEFAULT_KEYS[i].code) + ", " +
              quoted(host::DEFAULT_KEYS[i].action) + "], ";
    // The scale modes (the default first), the older names each still stands for, and the
    // share of the limiting side whole scales must fill in the sharp mode.
    js += "],\n  SCALE_MODES: [";
    for (const host::ScaleModeName &m : host::SCALE_MODE_NAMES)
        js += quoted(m.name) + ", ";
    js += "],\n  SCALE_OLD_NAMES: {";
    for (const host::ScaleModeName &m : host::SCALE_MODE_OLD_NAMES)
        js += " " + std::string(m.name) + ": " + quoted(host::scale_mode_name(m.mode)) + ",";
    char fill[32];
    std::snprintf(fill, sizeof fill, "%.15g", host::WHOLE_FILL);
    js += " },\n  WHOLE_FILL: " + std::string(fill) + ",\n};\n";
    return js;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: voltwing_page_tables OUT\n");
        return 2;
    }
    const std::string js = tables();
    host::OutputFile out;
    std::string error;
    if (!out.open(argv[1], error) || !out.write(js.data(), js.size()) || !out.commit()) {
        std::fprintf(stderr, "voltwing_page_tables: %s\n", error.empty() ? out.error().c_str() : error.c_str());
        return 1;
    }
    return 0;
}
