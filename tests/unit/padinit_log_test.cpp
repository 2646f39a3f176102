// SPDX-License-Identifier: MIT
// pad_init's console lines for each kind of controller, module failure and plug timing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/control/pad.h"
#include "console/machine.h"
#include "console/pad.h"
#include "game/context.h"
#include "support/test_support.h"

namespace {

using Pad = con::HostLink::Pad;

Pad plugged(bool connected = true)
{
    Pad p;
    p.connected = connected;
    return p;
}

// The defaults describe a dual shock that is plugged in from the start, so a test sets only the
// fields in which its controller differs.
struct PadSetup {
    con::PadKind kind = con::PadKind::dualshock;
    int actuators = -1;          // -1: the kind's own
    int power_on_search = 0;
    std::vector<int> modes;      // empty: the kind's own mode table
    // Passed on only together with a non-empty mode table, so it has no effect while modes is
    // empty.
    bool extended = true;
    std::vector<std::pair<uint64_t, Pad>> pads = {{0, plugged()}};
    std::vector<const char *> without;
};

// The lambda given to the console returns 0 once pad_init has come back, so result 0 means that it
// returned and -1 that the host ended the run first. pad_init's own return value is dropped.
struct PadRun {
    int result;
    std::string out;
};

// Runs pad_init on a fresh console and returns what it printed. The host powers off after
// 300 vsyncs, which is how a run that stops for ever (a failed module) comes back.
PadRun runPadInit(const PadSetup &s)
{
    // The scope object has to outlive the run below. The overrides come after it because they
    // replace single values of the kind it has chosen.
    testsupport::PadKindScope pad(s.kind);
    if (s.actuators >= 0)
        con::pad_set_actuators(s.actuators);
    con::pad_set_power_on_search(s.power_on_search);
    if (!s.modes.empty())
        con::pad_set_modes(s.modes.data(), int(s.modes.size()), s.extended);
    testsupport::TestHost host;
    host.pads = s.pads;
    host.stop_after = 300;

    PadRun run{0, ""};
    run.out = testsupport::capture_stdout([&] {
        run.result = testsupport::run_on_console(host, [] { pad_init(); return 0; },
                                                 con::Region::ntsc, s.without);
    });
    return run;
}

// The lines from the mode query to the end of a successful set-up, shared by the tests that reach
// it. The EXECCMD wait belongs to this part: it follows the switch to dual shock mode, so it
// appears even when the controller was ready at once.
const char dualShockSetup[] =
    "The device has 2 modes\n"
    "( 4 7 )It is currently using mode 4\n"
    "Enabling dual shock functions\n"
    "Please wait, pad(0,0) is in state EXECCMD\n"
    "Pad OK!\n"
    "infoPressMode: 1\n"
    "enterPressMode: 1\n"
    "# of actuators: 2\n"
    "padSetActAlign: 1\n";

TEST(PadInit, DualShockReadyAtOnceShowsNoWaitBeforeTheModes)
{
    PadRun run = runPadInit({});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, std::string("PortMax: 2\nSlotMax: 1\n") + dualShockSetup);
}

// The search count is 2 but FINDPAD is expected once: a state is printed when it is first seen,
// not on each poll.
TEST(PadInit, ControllerStillSearchingPrintsOneWaitingLineThenPadOk)
{
    PadSetup s;
    s.power_on_search = 2;
    PadRun run = runPadInit(s);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, std::string("PortMax: 2\nSlotMax: 1\n"
                                   "Please wait, pad(0,0) is in state FINDPAD\n"
                                   "Pad OK!\n") +
                           dualShockSetup);
}

// The pad list starts unplugged at 0 and changes to plugged at 4. The controller then still passes
// through FINDPAD before it is ready, which gives two different waiting lines and a single "Pad
// OK!".
TEST(PadInit, ControllerPluggedInLaterPrintsEachStateOnce)
{
    PadSetup s;
    s.pads = {{0, plugged(false)}, {4, plugged()}};
    PadRun run = runPadInit(s);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.out, std::string("PortMax: 2\nSlotMax: 1\n"
                                   "Please wait, pad(0,0) is in state DISCONNECT\n"
                                   "Please wait, pad(0,0) is in state FINDPAD\n"
                                   "Pad OK!\n") +
                           dualShockSetup);
}

// Each case leaves pad_init at a later check than the one before: no modes at all, a table without
// mode 7, then mode 7 without the extended mode. All three still return normally, and the exact
// comparison proves that nothing of the dual shock set-up is printed after the refusal.
TEST(PadInit, ControllerWithoutDualShockModeStopsAtItsLine)
{
    struct Case {
        const char *what;
        con::PadKind kind;
        std::vector<int> modes;   // empty with dualshock: the kind's own table
        bool extended;
        const char *tail;
    };
    const Case cases[] = {
        {"digital", con::PadKind::digital, {}, false,
         "The device has 0 modes\n"
         "It is currently using mode 4\n"
         "This is a digital controller?\n"},
        {"no mode 7 in the table", con::PadKind::dualshock, {4}, true,
         "The device has 1 modes\n"
         "( 4 )It is currently using mode 4\n"
         "This is no Dual Shock controller\n"},
        {"mode 7 but no extended mode", con::PadKind::dualshock, {4, 7}, false,
         "The device has 2 modes\n"
         "( 4 7 )It is currently using mode 4\n"
         "This is no Dual Shock controller??\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PadSetup s;
        s.kind = c.kind;
        s.modes = c.modes;
        s.extended = c.extended;
        PadRun run = runPadInit(s);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.out, std::string("PortMax: 2\nSlotMax: 1\n") + c.tail);
    }
}

TEST(PadInit, DualShockWithoutActuatorsSkipsTheAlignment)
{
    PadSetup s;
    s.actuators = 0;
    PadRun run = runPadInit(s);
    EXPECT_EQ(run.result, 0);
    std::string tail = "# of actuators: 0\nDid not find any actuators.\n";
    // Guards the subtraction below: the sizes are unsigned, so output shorter than the tail would
    // wrap round to a huge offset and substr would throw.
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_EQ(run.out.find("padSetActAlign"), std::string::npos);
}

// The wait lasts until the host powers off, yet the unchanged DISCONNECT state gives one line
// only.
TEST(PadInit, NoControllerWaitsForEverWithOneLine)
{
    PadSetup s;
    s.kind = con::PadKind::none;
    PadRun run = runPadInit(s);
    EXPECT_EQ(run.result, -1) << "the host ends the run; pad_init never returns";
    EXPECT_EQ(run.out,
              "PortMax: 2\nSlotMax: 1\n"
              "Please wait, pad(0,0) is in state DISCONNECT\n");
}

// Each prefix ends in the minus sign, so finding only digits behind it shows that the loader's
// result was negative. The prefix must also open the output, which rules out the PortMax line
// before it.
TEST(PadInit, FailedModuleStopsTheMainThread)
{
    const std::pair<const char *, std::string> cases[] = {
        {"rom0:PADMAN", "sifLoadModule pad failed: -"},
        {"rom0:SIO2MAN", "sifLoadModule sio failed: -"},
    };
    for (const auto &[module, prefix] : cases) {
        SCOPED_TRACE(module);
        PadSetup s;
        s.without = {module};
        PadRun run = runPadInit(s);
        EXPECT_EQ(run.result, -1) << "the main thread sleeps until the host powers off";
        // The one line, with the loader's negative result, and nothing after it.
        ASSERT_GT(run.out.size(), prefix.size() + 1) << run.out;
        EXPECT_EQ(run.out.substr(0, prefix.size()), prefix);
        // Cuts off the prefix and the final newline. With the 27 characters of the pad prefix, the
        // size check above asks for at least 29: prefix, one digit, newline. A second printed line
        // would leave a newline or letters among the digits and fail the next check.
        std::string digits = run.out.substr(prefix.size(), run.out.size() - prefix.size() - 1);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.back(), '\n');
    }
}

}  // namespace
