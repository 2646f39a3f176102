// SPDX-License-Identifier: MIT
// The controller stand-in's rules: states over plug and unplug, modes, the data record, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "console/control/pad.h"
#include "console/machine.h"
#include "console/pad.h"
#include "console/sif.h"
#include "support/test_support.h"

namespace {

using Pad = con::HostLink::Pad;

// Builds one entry for host.pads, which pairs a frame number with the controller's condition from
// that frame on. A set bit in buttons means pressed, the reverse of the record padRead fills in,
// and 128 is the centre of a stick axis.
Pad plugged(uint16_t buttons = 0, uint8_t lx = 128, uint8_t ly = 128)
{
    Pad p;
    p.connected = true;
    p.buttons = buttons;
    p.lx = lx;
    p.ly = ly;
    return p;
}

Pad unplugged()
{
    Pad p;
    p.connected = false;
    return p;
}

// The 16 spare bytes let the alignment cases pass area + 4 or area + 8 and still have 256 bytes
// behind the pointer.
alignas(64) unsigned char area[256 + 16];

// Runs body as the console's main thread; the host powers off after a generous frame limit,
// so a controller that never gets ready fails the test instead of hanging it.
void onConsole(testsupport::TestHost &host, const std::function<void()> &body,
               std::vector<const char *> without = {})
{
    // 0 counts as "not set", so a limit chosen by the test itself is kept.
    if (host.stop_after == 0)
        host.stop_after = 600;
    // A failed ASSERT inside body leaves just body, and this lambda still returns 0. A nonzero
    // result therefore means that the run was cut short, not that a check failed.
    int result = testsupport::run_on_console(host, [&] { body(); return 0; },
                                             con::Region::ntsc, without);
    EXPECT_EQ(result, 0) << "the console powered off before the test body ended";
}

// The game's order: both controller modules, the library, port 0 slot 0.
int openPort0()
{
    // The load results are not checked here: if a module or padInit is missing, padPortOpen
    // returns 0, and the callers check that.
    SifLoadModule("rom0:SIO2MAN", 0, nullptr);
    SifLoadModule("rom0:PADMAN", 0, nullptr);
    padInit(0);
    return padPortOpen(0, 0, area);
}

// Polls until ready; returns the number of polls that were not ready.
int waitReady()
{
    // The loop contains no wait. It ends because a poll that finds the controller not ready costs
    // console time, which brings on the vsyncs and command completions that change the state.
    int waits = 0;
    while (padGetState(0, 0) != PAD_STATE_STABLE)
        waits++;
    return waits;
}

padButtonStatus readRecord(unsigned char *bytes_delivered = nullptr)
{
    padButtonStatus rec;
    // The fill makes bytes that padRead leaves alone recognisable: 0xAA is neither 0 nor the
    // centred 128 that the tests expect.
    memset(&rec, 0xAA, sizeof rec);
    unsigned char n = padRead(0, 0, &rec);
    if (bytes_delivered)
        *bytes_delivered = n;
    return rec;
}

// The tests check the record by raw offset: the buttons are in bytes 2 and 3, and the stick's x
// and y in bytes 6 and 7.
const unsigned char *bytes(const padButtonStatus &rec)
{
    return reinterpret_cast<const unsigned char *>(&rec);
}

// Every test starts with a DualShock and leaves one behind, whatever it plugged in.
struct PadStates : ::testing::Test {
    testsupport::PadKindScope pad;
};

TEST_F(PadStates, DualShockAtPowerOnIsReadyAndSwitchesToAnalogueThroughExeccmd)
{
    testsupport::TestHost host;
    host.pads = {{0, plugged()}};
    onConsole(host, [] {
        ASSERT_EQ(openPort0(), 1);
        EXPECT_EQ(padGetPortMax(), 2);
        EXPECT_EQ(padGetSlotMax(0), 1);
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_STABLE);

        // Index -1 asks for the number of modes, while 0 and up pick an entry of the table. The
        // controller offers two and starts in the digital one.
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODETABLE, -1), 2);
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODETABLE, 0), PAD_TYPE_DIGITAL);
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODETABLE, 1), PAD_TYPE_DUALSHOCK);
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODECURID, 0), PAD_TYPE_DIGITAL);
        EXPECT_NE(padInfoMode(0, 0, PAD_MODECUREXID, 0), 0);

        EXPECT_EQ(padSetMainMode(0, 0, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK), 1);
        con::Time before = con::now();
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_EXECCMD);
        // A busy poll costs console time, so a polling loop cannot stall the clock.
        EXPECT_GT(con::now(), before);
        int waits = waitReady();
        // At least one poll must find the controller busy, which shows that the mode change takes
        // time and is not done inside padSetMainMode. The new mode is read after that wait.
        EXPECT_GE(waits, 1);
        EXPECT_LT(con::now() - before, con::Time(20'000'000)) << "a mode change takes a few ms";
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODECURID, 0), PAD_TYPE_DUALSHOCK);

        EXPECT_EQ(padInfoPressMode(0, 0), 1);
        EXPECT_EQ(padEnterPressMode(0, 0), 1);
        EXPECT_EQ(padInfoAct(0, 0, -1, 0), 2);
        // The first two entries assign actuators 0 and 1, and 0xff marks the other places as
        // unused. The casts are needed because 0xff does not fit a signed char in a braced list.
        const char align[6] = {0, 1, (char)0xff, (char)0xff, (char)0xff, (char)0xff};
        EXPECT_EQ(padSetActAlign(0, 0, align), 1);
        // A ready controller answers without taking time.
        con::Time t = con::now();
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_STABLE);
        EXPECT_EQ(con::now(), t);
    });
}

TEST_F(PadStates, RecordCarriesActiveLowButtonsAndTheStickOnlyInAnalogueMode)
{
    testsupport::TestHost host;
    host.pads = {{0, plugged(PAD_START | PAD_CROSS, 200, 10)}};
    onConsole(host, [] {
        ASSERT_EQ(openPort0(), 1);
        unsigned char n = 0;
        padButtonStatus rec = readRecord(&n);
        EXPECT_EQ(n, 32);
        EXPECT_EQ(bytes(rec)[0], 0);
        // Start 0x0008 and Cross 0x4000 down: 0xBFF7, low byte first.
        EXPECT_EQ(bytes(rec)[2], 0xF7);
        EXPECT_EQ(bytes(rec)[3], 0xBF);
        // Digital mode sends no stick: it reads centred.
        EXPECT_EQ(bytes(rec)[6], 128);
        EXPECT_EQ(bytes(rec)[7], 128);

        // The host's input stays the same. Once the switch to analogue is complete, the record
        // carries the stick values 200 and 10 in place of 128, while the button bytes do not
        // change.
        padSetMainMode(0, 0, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK);
        waitReady();
        rec = readRecord(&n);
        EXPECT_EQ(n, 32);
        EXPECT_EQ(bytes(rec)[2], 0xF7);
        EXPECT_EQ(bytes(rec)[3], 0xBF);
        EXPECT_EQ(bytes(rec)[6], 200);
        EXPECT_EQ(bytes(rec)[7], 10);
    });
}

TEST_F(PadStates, UnplugIsImmediateAndAReplugSearchesThenStartsDigital)
{
    testsupport::TestHost host;
    // Plugged from frame 0, gone at frame 3, back at frame 5 with its stick at 255. The frames in
    // between give the test time to see each state.
    host.pads = {{0, plugged()}, {3, unplugged()}, {5, plugged(0, 255, 255)}};
    onConsole(host, [] {
        ASSERT_EQ(openPort0(), 1);
        padSetMainMode(0, 0, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK);
        waitReady();
        while (con::frame() < 3)
            con::wait_vsync();
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONN);
        // Starts nonzero, so the 0 checked below must come from the read.
        unsigned char n = 1;
        readRecord(&n);
        EXPECT_EQ(n, 0) << "no data without a controller";

        while (con::frame() < 5)
            con::wait_vsync();
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_FINDPAD);
        readRecord(&n);
        EXPECT_EQ(n, 0) << "no data while the controller is being identified";
        waitReady();
        // Plugged in at frame 5 and identified over two vsyncs makes 7. One more frame is
        // tolerated.
        EXPECT_GE(con::frame(), 7u) << "a fresh controller is identified over two vsyncs";
        EXPECT_LE(con::frame(), 8u);
        // The lock does not survive the plug: the controller is back in digital mode.
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODECURID, 0), PAD_TYPE_DIGITAL);
        padButtonStatus rec = readRecord(&n);
        EXPECT_EQ(n, 32);
        // The host holds the stick at 255, so a centred 128 confirms that the controller really is
        // back in digital mode.
        EXPECT_EQ(bytes(rec)[6], 128);
    });
}

TEST_F(PadStates, PowerOnSearchHookHoldsFindpadForThatManyVsyncs)
{
    // Set before power-on, because it governs the search that the console starts with.
    con::pad_set_power_on_search(3);
    testsupport::TestHost host;
    host.pads = {{0, plugged()}};
    onConsole(host, [] {
        ASSERT_EQ(openPort0(), 1);
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_FINDPAD);
        waitReady();
        // The test does not call wait_vsync: the polls in waitReady alone carry the clock through
        // the three vsyncs.
        EXPECT_EQ(con::frame(), 3u);
    });
}

TEST_F(PadStates, DigitalControllerHasNoModesNoPressureNoActuators)
{
    pad.set(con::PadKind::digital);
    testsupport::TestHost host;
    host.pads = {{0, plugged(PAD_LEFT, 0, 255)}};
    onConsole(host, [] {
        ASSERT_EQ(openPort0(), 1);
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_STABLE);
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODETABLE, -1), 0);
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODECURID, 0), PAD_TYPE_DIGITAL);
        EXPECT_EQ(padInfoMode(0, 0, PAD_MODECUREXID, 0), 0);
        // A controller without modes answers 0 and stays stable, so a caller that waits for
        // readiness after a refusal does not hang.
        EXPECT_EQ(padSetMainMode(0, 0, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK), 0);
        EXPECT_EQ(padGetState(0, 0), PAD_STATE_STABLE) << "a refused command starts nothing";
        EXPECT_EQ(padInfoPressMode(0, 0), 0);
        EXPECT_EQ(padInfoAct(0, 0, -1, 0), 0);
        padButtonStatus rec = readRecord();
        // Left is 0x0080, so with active-low bits the buttons read 0xFF7F, low byte first. The
        // stick the host pushes to 0 and 255 still reads centred below.
        EXPECT_EQ(bytes(rec)[2], 0x7F);
        EXPECT_EQ(bytes(rec)[3], 0xFF);
        EXPECT_EQ(bytes(rec)[6], 128);
        EXPECT_EQ(bytes(rec)[7], 128);
    });
}

TEST_F(PadStates, NoControllerOpensButStaysDisconnected)
{
    pad.set(con::PadKind::none);
    testsupport::TestHost host;
    // The host reports a connected controller, but the kind set above takes precedence and the
    // port stays disconnected.
    host.pads = {{0, plugged()}};
    onConsole(host, [] {
        EXPECT_EQ(openPort0(), 1);
        for (int i = 0; i < 3; i++) {
            con::Time t = con::now();
            EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONN);
            // Polling an absent controller costs time too, so a loop that waits for one to appear
            // still lets frames pass.
            EXPECT_GT(con::now(), t);
            con::wait_vsync();
        }
        unsigned char n = 1;
        readRecord(&n);
        EXPECT_EQ(n, 0);
    });
}

TEST_F(PadStates, ActuatorHookChangesTheCount)
{
    // With no actuators the count is 0 and padSetActAlign refuses the same table that a DualShock
    // with two accepts.
    con::pad_set_actuators(0);
    testsupport::TestHost host;
    host.pads = {{0, plugged()}};
    onConsole(host, [] {
        ASSERT_EQ(openPort0(), 1);
        EXPECT_EQ(padInfoAct(0, 0, -1, 0), 0);
        const char align[6] = {0, 1, (char)0xff, (char)0xff, (char)0xff, (char)0xff};
        EXPECT_EQ(padSetActAlign(0, 0, align), 0);
    });
}

// One row of the open test: which set-up steps are done, which port, slot and byte offset into
// area are used, which modules fail to load, and what padPortOpen must return.
struct OpenCase {
    const char *name;
    bool sio2man, padman, init;
    int port, slot, misalign;
    std::vector<const char *> without;
    int expected;
};

TEST_F(PadStates, PortOpenNeedsItsModulesPadInitAnAlignedAreaAndPortZeroSlotZero)
{
    // The first row has everything right and each later row spoils one thing, so a wrong result
    // names its cause. In the PADMAN failure row the load is attempted but does not succeed, which
    // must count the same as not loading it.
    const OpenCase cases[] = {
        {"everything in place", true, true, true, 0, 0, 0, {}, 1},
        {"area off 16-byte alignment", true, true, true, 0, 0, 8, {}, 0},
        {"area only 4-byte aligned", true, true, true, 0, 0, 4, {}, 0},
        {"no padInit", true, true, false, 0, 0, 0, {}, 0},
        {"SIO2MAN never loaded", false, true, true, 0, 0, 0, {}, 0},
        {"PADMAN never loaded", true, false, true, 0, 0, 0, {}, 0},
        {"PADMAN fails to load", true, true, true, 0, 0, 0, {"rom0:PADMAN"}, 0},
        {"port out of range", true, true, true, 2, 0, 0, {}, 0},
        {"slot out of range", true, true, true, 0, 1, 0, {}, 0},
    };
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        pad.set(con::PadKind::dualshock);
        testsupport::TestHost host;
        host.pads = {{0, plugged()}};
        onConsole(
            host,
            [&] {
                if (c.sio2man)
                    SifLoadModule("rom0:SIO2MAN", 0, nullptr);
                if (c.padman)
                    SifLoadModule("rom0:PADMAN", 0, nullptr);
                if (c.init)
                    padInit(0);
                EXPECT_EQ(padPortOpen(c.port, c.slot, area + c.misalign), c.expected);
                if (c.expected == 0) {
                    // The host has a controller plugged in from frame 0, so a disconnected state
                    // here comes from the port not being open.
                    EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONN);
                }
            },
            c.without);
    }
}

TEST_F(PadStates, EveryStateHasItsNameAndAnUnknownOneStaysTerminated)
{
    const std::pair<int, const char *> names[] = {
        {PAD_STATE_DISCONN, "DISCONNECT"}, {PAD_STATE_FINDPAD, "FINDPAD"},
        {PAD_STATE_FINDCTP1, "FINDCTP1"},  {PAD_STATE_EXECCMD, "EXECCMD"},
        {PAD_STATE_STABLE, "STABLE"},      {PAD_STATE_ERROR, "ERROR"},
    };
    for (const auto &[state, name] : names) {
        char text[16];
        EXPECT_STREQ(reinterpret_cast<char *>(padStateInt2String(state, text)), name);
    }
    // An unknown number still yields a terminated name within the 16 bytes.
    char text[16];
    // Filled with a nonzero letter so that the terminator found below must have been written by
    // the call and not left over in the buffer.
    memset(text, 'x', sizeof text);
    padStateInt2String(99, text);
    EXPECT_NE(memchr(text, 0, sizeof text), nullptr);
}

}  // namespace
