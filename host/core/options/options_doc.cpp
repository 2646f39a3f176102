// SPDX-License-Identifier: MIT
// Writes the options table of docs/host-options.md and the man page from the options table.
//
//   voltwing_options_doc markdown DOC          exit 1 when DOC's table differs from the table
//   voltwing_options_doc markdown DOC --write  rewrite DOC's table in place
//   voltwing_options_doc man TEMPLATE OUT VERSION
//                                              the man page: TEMPLATE with @OPTIONS@,
//                                              @CONTROLS@ and @VERSION@ filled in
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/options/controls.h"
#include "host/core/options/options_table.h"

namespace {

// The lines that enclose the generated table in the doc; the text between them is replaced.
const char TABLE_BEGIN[] =
    "<!-- The table is made from host/core/options/options_table.cpp: cmake --build build --target "
    "host_options_doc -->\n";
const char TABLE_END[] = "<!-- end of the options table -->\n";

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string markdown_table()
{
    std::string t = "| option | meaning |\n|---|---|\n";
    for (const host::HostOption &o : host::host_options()) {
        std::string name = o.value ? std::string(o.name) + " " + o.value : o.name;
        t += "| `" + replace_all(name, "|", "\\|") + "` | " + replace_all(o.about, "|", "\\|") +
             " |\n";
    }
    return t;
}

// Plain text as roff reads it: literal back-slashes and hyphens, `literal` spans in bold.
std::string roff(const std::string &text)
{
    std::string out;
    bool literal = false;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else if (c == '`') {
            out += literal ? "\\fR" : "\\fB";
            literal = !literal;
        } else
            out += c;
    }
    out = replace_all(out, "×", "\\(mu");
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

std::string man_options()
{
    std::string m;
    for (const host::HostOption &o : host::host_options()) {
        m += ".TP\n";
        if (o.value)   // each choice of a value such as ntsc|pal in italics of its own
            m += "\\fB" + roff(o.name) + "\\fR \\fI" +
                 replace_all(roff(o.value), "|", "\\fR|\\fI") + "\\fR\n";
        else
            m += ".B " + roff(o.name) + "\n";
        m += roff(o.about) + "\n";
    }
    return m;
}

std::string man_controls()
{
    std::string m = ".SS Keyboard\n";
    for (const host::Control &c : host::keyboard_controls())
        m += ".TP\n.B " + roff(c.keys) + "\n" + roff(c.does) + "\n";
    m += ".SS Gamepad\n";
    for (const host::Control &c : host::gamepad_controls())
        m += ".TP\n.B " + roff(c.keys) + "\n" + roff(c.does) + "\n";
    m += ".SS Playing\n" + roff(host::how_to_play()) + "\n";
    return m;
}

bool read_file(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "voltwing_options_doc: cannot read %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// Written beside the target and renamed into place, so a failed run leaves the old file whole.
bool write_file(const std::string &path, const std::string &text)
{
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = f && fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "voltwing_options_doc: cannot write %s: %s\n", path.c_str(), strerror(errno));
        remove(tmp.c_str());
        return false;
    }
    return true;
}

int markdown(const std::string &path, bool write)
{
    std::string doc;
    if (!read_file(path, doc))
        return 2;
    size_t begin = doc.find(TABLE_BEGIN);
    size_t end = begin == std::string::npos ? begin : doc.find(TABLE_END, begin);
    if (end == std::string::npos) {
        fprintf(stderr, "voltwing_options_doc: %s has no options table between %s and %s", path.c_str(),
                TABLE_BEGIN, TABLE_END);
        return 2;
    }
    begin += strlen(TABLE_BEGIN);
    std::string table = markdown_table();
    if (doc.compare(begin, end - begin, table) == 0)
        return 0;
    if (!write) {
        fprintf(stderr,
                "voltwing_options_doc: the options table in %s is not the one host/core/options/options_table.cpp "
                "makes; rewrite it with: cmake --build build --target host_options_doc\n",
                path.c_str());
        return 1;
    }
    doc.replace(begin, end - begin, table);
    return write_file(path, doc) ? 0 : 2;
}

int man(const std::string &template_path, const std::string &out, const std::string &version)
{
    std::string page;
    if (!read_file(template_path, page))
        return 2;
    for (const char *mark : {"@OPTIONS@\n", "@CONTROLS@\n", "@VERSION@"})
        if (page.find(mark) == std::string::npos) {
            fprintf(stderr, "voltwing_options_doc: %s has no %s\n", template_path.c_str(), mark);
            return 2;
        }
    page = replace_all(page, "@OPTIONS@\n", man_options());
    page = replace_all(page, "@CONTROLS@\n", man_controls());
    page = replace_all(page, "@VERSION@", version);
    return write_file(out, page) ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "markdown" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "--write")))
        return markdown(argv[2], argc == 4);
    if (mode == "man" && argc == 5)
        return man(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: voltwing_options_doc markdown DOC [--write] | man TEMPLATE OUT VERSION\n");
    return 2;
}
