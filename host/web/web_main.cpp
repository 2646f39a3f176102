// SPDX-License-Identifier: MIT
// The page's entry: turns the page's address parameters into host options, powers the
// console on over the browser host and runs the game's main.
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/startup.h"
#undef main
#include "host/core/host.h"
#include "host/core/options/options.h"
#include "host/core/run.h"
#include "host/web/web_host.h"

namespace {

// The words the page shell gathered from its address, one at a time (nullptr past the last):
// "--name", "value", "--flag" ..., each option the host would take on its command line. The
// controller script named by ?input= has already been fetched into the page's file system.
EM_JS(char *, js_word, (int i), {
    var words = voltwing.arguments();
    if (i >= words.length)
        return 0;
    var size = lengthBytesUTF8(words[i]) + 1;
    var p = _malloc(size);
    stringToUTF8(words[i], p, size);
    return p;
});
EM_JS(void, js_finished, (int result, const char *reason), {
    voltwing.finished(result, reason ? UTF8ToString(reason) : "");
});

// The options that mean something in a page; the others write files nobody could reach
// or steer a window the page does not have.
bool allowed(const std::string &name)
{
    static const char *const names[] = {"--input",    "--clock",         "--frames",
                                        "--region",   "--pad",           "--without",
                                        "--headless", "--colour-assist", "--projector",
                                        "--practice"};
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

int refuse(const std::string &reason)
{
    fprintf(stderr, "voltwing: %s\n", reason.c_str());
    js_finished(2, reason.c_str());
    return 2;
}

}  // namespace

int main()
{
    std::vector<std::string> words{"voltwing"};
    for (int i = 0;; ++i) {
        char *word = js_word(i);
        if (!word)
            break;
        words.push_back(word);
        free(word);
    }
    // Each word comes on its own, so no value passes for more words (a newline before
    // "--without"); a control character, which no option's value has, is refused as well.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string &w = words[i];
        const bool control = std::any_of(w.begin(), w.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (control)
            return refuse("the page's address has a control character in " +
                          (w.rfind("--", 0) == 0 || i == 1 ? std::string("an option's name")
                                                           : "the value of " + words[i - 1]));
    }
    for (const std::string &w : words)
        if (w.rfind("--", 0) == 0 && !allowed(w))
            return refuse("the page does not take " + w);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    host::Options options;
    std::string error;
    int parsed = host::parse_options(int(argv.size() - 1), argv.data(), options, error);
    if (parsed == 1) {
        js_finished(0, "");
        return 0;
    }
    if (parsed != 0)
        return refuse(error);

    host::Run run(options);
    if (!run.prepare(error))
        return refuse(error);
    auto link = std::make_unique<host::web::WebHost>(run);
    // The data packed with the page is the game's start-up directory.
    if (chdir("/data") != 0)
        return refuse("the page's data (assets/ and audsrv.irx) is missing");
    // The page takes no option that writes a file, so it opens no outputs: none of the writers
    // is linked into the page.

    // The run's options: a replayed practice says so in its script.
    con::PowerOn on = host::power_on_settings(run.options(), link.get());
    int result = con::run(on, console_game_main);
    fflush(stdout);
    const int status = !run.finish() ? 1 : result < 0 ? 0 : result;
    fflush(stderr);
    js_finished(status, "");
    return status;
}
