// SPDX-License-Identifier: MIT
// The page's entry: turns the page's address parameters into host options and powers the
// console on over the browser host; the page's own loop then steps it (voltwing_step_due).
#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/machine.h"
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
// The console is on: the page steps it from its own loop (Module: this instance).
EM_JS(void, js_powered, (), { voltwing.powered(Module); });
// When the page's loop is to call voltwing_step_due again, in ms from now (0: after the
// page's next turn).
EM_JS(void, js_next_turn, (double ms), { voltwing.nextTurn(ms); });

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

// The page's console while it is on.
host::web::WebHost *page_link = nullptr;
host::Run *page_run = nullptr;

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

    // The page's one power-on: a fresh instance of the program is made for the next.
    static host::Run run(options);
    static std::unique_ptr<host::web::WebHost> link;
    const auto make_host = [](std::string &why) -> con::HostLink * {
        link = std::make_unique<host::web::WebHost>(run);
        // The data packed with the page is the game's start-up directory.
        if (chdir("/data") != 0) {
            why = "the page's data (assets/ and audsrv.irx) is missing";
            return nullptr;
        }
        return link.get();
    };
    // The page takes no option that writes a file, so it opens no outputs: none of the writers
    // is linked into the page.
    if (!host::power_on(run, make_host, nullptr, console_game_main, error))
        return refuse(error);
    page_link = link.get();
    page_run = &run;
    js_powered();
    return 0;
}

// The page's loop calls this once a turn (each animation frame, or its timer while the page is
// hidden; at once again on virtual time): it steps the console through every frame now due,
// or as many as a turn holds, and says when the next turn is due. Pausing is the page not
// calling it. The console's fibers hand over inside con::step, so this is not in host::,
// whose code is never on the stack then (host/web/CMakeLists.txt).
extern "C" EMSCRIPTEN_KEEPALIVE void voltwing_step_due()
{
    if (!page_link)
        return;
    const double began = emscripten_get_now();
    for (;;) {
        const double wait = page_link->next_frame_in();
        if (wait > 0) {
            js_next_turn(wait);
            return;
        }
        if (emscripten_get_now() - began >= page_link->turn_ms()) {
            js_next_turn(0);
            return;
        }
        if (con::step() != con::Step::vsync)
            break;
    }
    // The game's main returned, or the run stopped it (the --frames limit).
    page_link = nullptr;
    fflush(stdout);
    const int result = con::result();
    const int status = !page_run->finish() ? 1 : result < 0 ? 0 : result;
    fflush(stderr);
    js_finished(status, "");
}

// The page paused (a hidden tab, P, the pause button) and went on: the console's clock stands
// meanwhile, and goes on from where it stood.
extern "C" EMSCRIPTEN_KEEPALIVE void voltwing_pause(int paused)
{
    if (page_link)
        page_link->pause(paused != 0);
}
