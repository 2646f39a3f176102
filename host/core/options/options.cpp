// SPDX-License-Identifier: MIT
// Reading the command line by the options table, and the --help text made from it.
#include <string>

#include "host/core/options/options.h"

#include "host/core/options/controls.h"
#include "host/core/host.h"
#include "host/core/options/options_table.h"
#include "host/core/outputs.h"
#include "host/core/files/shown.h"

namespace host {

namespace {

// Fills an Options from the command line and builds the --help text, both driven by the table
// behind host_options(). Each word is looked up by name, the form of the entry's value decides
// where its value comes from, and the entry's setter checks and stores it. Parsing ends at the
// first refusal or the first option that prints its text; only a line read to its end reaches
// check_outputs().
constexpr size_t HELP_NAME_WIDTH = 23;   // an option and its value; the help line follows

// Wraps `text` to lines of at most `width` characters, each after `indent` spaces.
std::string wrap(const std::string &text, size_t indent, size_t width)
{
    std::string out, line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t space = text.find(' ', pos);
        if (space == std::string::npos)
            space = text.size();
        std::string word = text.substr(pos, space - pos);
        pos = space + 1;
        // The 1 is the space before the word. A word longer than the width is not cut but gets a
        // line to itself, and the indent is not counted in the width.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        out += std::string(indent, ' ') + line + "\n";
    return out;
}

// "  NAME VALUE   help", or the help on a line of its own when the name is too long.
std::string help_line(const std::string &name, const char *help)
{
    std::string line = "  " + name;
    // The help starts after 25 characters either way: "--frames N" has 10 and gets 13 spaces, a
    // name of 21 gets 2, and one of 22 sends the help to the next line. The test also keeps the
    // subtraction below from going under zero.
    if (name.size() > HELP_NAME_WIDTH - 2)
        line += "\n" + std::string(2 + HELP_NAME_WIDTH, ' ');
    else
        line += std::string(HELP_NAME_WIDTH - name.size(), ' ');
    return line + help + "\n";
}

std::string make_help()
{
    std::string h =
        "Usage: voltwing [OPTION]...\n"
        "Voltwing: fly, shoot gears, crash, and repair the ship by reading resistor colour codes.\n"
        "\n"
        "Console and host options:\n";
    for (const HostOption &o : host_options())
        h += help_line(o.value ? std::string(o.name) + " " + o.value : o.name, o.help);
    h += "\nKeyboard:\n";
    for (const Control &c : keyboard_controls())
        h += help_line(c.keys, c.does);
    h += "\nGamepad:\n";
    for (const Control &c : gamepad_controls())
        h += help_line(c.keys, c.does);
    h += '\n';
    h += wrap(how_to_play(), 0, 88);
    return h;
}

const HostOption *find_option(const std::string &name)
{
    for (const HostOption &o : host_options())
        if (name == o.name)
            return &o;
    return nullptr;
}

}  // namespace

const char *help_text()
{
    // Built on the first call and kept, so the pointer returned stays good for the rest of the
    // run.
    static const std::string text = make_help();
    return text.c_str();
}

int parse_options(int argc, char **argv, Options &out, std::string &error)
{
    out = Options{};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        if (arg.compare(0, 2, "--") == 0) {
            size_t eq = arg.find('=');
            // The first = splits the word, so "--wav=a=b.wav" gives the value "a=b.wav".
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inline_value = true;
            }
        }
        const HostOption *option = find_option(arg);
        if (!option) {
            error = "unknown option " + shown(arg, 40, true) + " (see --help)";
            return 2;
        }
        // Tests for the = and not for an empty value, so "--headless=" is refused too.
        if (!option->value && inline_value) {
            error = shown(arg, 40, true) + " takes no value";
            return 2;
        }
        const bool optional = option->value && option->value[0] == '[';
        if (optional && !inline_value) {
            // "--practice relaxed" takes the next word; "--practice --headless" leaves it to be
            // read as an option, and the setter gets an empty value.
            if (i + 1 < argc && argv[i + 1][0] != '-')
                value = argv[++i];
        } else if (option->value && !inline_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value (see --help)";
                return 2;
            }
            value = argv[++i];
        }
        std::string why;
        switch (option->apply(value, out, why)) {
        case Applied::set:
            break;
        case Applied::refused:
            error = arg + ": " + why;
            return 2;
        case Applied::shown:
            return 1;
        }
    }
    // Runs after the loop, so the order of the options on the command line makes no difference to
    // it.
    if (!check_outputs(out, error))
        return 2;
    return 0;
}

}  // namespace host
