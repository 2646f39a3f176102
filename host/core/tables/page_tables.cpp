// SPDX-License-Identifier: MIT
// The page's tables (page_tables.js) written from the C++ ones, so the page and the window share one definition.
#include "host/core/tables/page_tables.h"

#include <cstdio>

#include "host/core/tables/buttons.h"
#include "host/core/tables/default_keys.h"
#include "host/core/tables/scaling.h"

namespace host {

namespace {

std::string quoted(const char *s) { return std::string("'") + s + "'"; }

}  // namespace

std::string page_tables_script()
{
    std::string js = "// SPDX-License-Identifier: MIT\n"
                     "// The tables the page shares with the window, made by the build from host/core/tables/.\n"
                     "'use strict';\n\nwindow.VoltwingTables = {\n";
    // The console's button bits (active high), by name.
    js += "  BUTTON_BITS: {";
    for (const ButtonName &b : BUTTON_NAMES)
        js += " " + std::string(b.name) + ": " + std::to_string(b.bit) + ",";
    // The default keys, [code, button or host action], in the window's order.
    js += " },\n  DEFAULT_KEYS: [";
    for (size_t i = 0; i < DEFAULT_KEY_COUNT; ++i)
        js += "[" + quoted(DEFAULT_KEYS[i].code) + ", " +
              quoted(DEFAULT_KEYS[i].action) + "], ";
    // The scale modes (the default first), the older names each still stands for, and the
    // share of the limiting side whole scales must fill in the sharp mode.
    js += "],\n  SCALE_MODES: [";
    for (const ScaleModeName &m : SCALE_MODE_NAMES)
        js += quoted(m.name) + ", ";
    js += "],\n  SCALE_OLD_NAMES: {";
    for (const ScaleModeName &m : SCALE_MODE_OLD_NAMES)
        js += " " + std::string(m.name) + ": " + quoted(scale_mode_name(m.mode)) + ",";
    char fill[32];
    std::snprintf(fill, sizeof fill, "%.15g", WHOLE_FILL);
    js += " },\n  WHOLE_FILL: " + std::string(fill) + ",\n};\n";
    return js;
}

}  // namespace host
