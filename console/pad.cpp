// SPDX-License-Identifier: MIT
// The controller library stand-in: port 0 follows the host's controller through the states,
// modes, pressure mode and actuators of the kind plugged in at power-on.
#include "console/control/pad.h"
#include "console/control/sif.h"
#include "console/pad.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/machine.h"
#include "console/sif.h"

namespace {

constexpr int PORT_MAX = 2;
constexpr int SLOT_MAX = 1;
constexpr int PAD_AREA_SIZE = 256;

// How long a freshly plugged controller looks for its type before it is ready.
constexpr uint64_t FIND_VSYNCS = 2;
// How long a mode change keeps the controller busy.
constexpr con::Time MODE_CHANGE_NS = 4'000'000;
// A poll that finds the controller not ready takes this much console time, so a thread that
// polls in a loop lets time (and the controller) move on.
constexpr con::Time BUSY_POLL_NS = 1'000'000;

// What a kind of controller offers. Set before power-on; padInit does not touch it.
struct Traits {
    bool present = true;      // false: nothing is plugged into port 0, whatever the host says
    int modes[4] = {PAD_TYPE_DIGITAL, PAD_TYPE_DUALSHOCK};
    int mode_count = 2;
    int plug_mode = PAD_TYPE_DIGITAL;   // the mode a controller starts in when plugged in
    bool extended = true;     // has an extended (analogue) mode
    bool pressure = true;     // pressure-sensitive buttons
    int actuators = 2;
    uint64_t power_on_find = 0;   // vsyncs in FINDPAD for a controller found at padInit
};

Traits traits_for(con::PadKind kind)
{
    Traits t;
    switch (kind) {
    case con::PadKind::dualshock:
        break;
    case con::PadKind::digital:
        // A digital controller answers no mode queries: its table is empty.
        t.mode_count = 0;
        t.extended = false;
        t.pressure = false;
        t.actuators = 0;
        break;
    case con::PadKind::none:
        t.present = false;
        t.mode_count = 0;
        t.extended = false;
        t.pressure = false;
        t.actuators = 0;
        break;
    }
    return t;
}

// The library's own state for port 0, slot 0. Cleared by padInit.
struct PortState {
    bool open = false;
    bool connected = false;       // as last seen
    uint64_t ready_frame = 0;     // FINDPAD until this vsync
    int mode = PAD_TYPE_DIGITAL;  // current mode id
    int pending_mode = 0;         // mode a running command switches to (0: none)
    con::Time busy_until = 0;     // EXECCMD until this console time
    bool press_mode = false;
    unsigned char act_align[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

struct Library {
    Traits traits;
    bool initialised = false;
    PortState pads[PORT_MAX];
};

Library lib;

bool valid(int port, int slot)
{
    return port >= 0 && port < PORT_MAX && slot >= 0 && slot < SLOT_MAX;
}

// A controller has just been found in the port: it starts in its plug-in mode.
void plug_in(PortState &p, uint64_t ready_frame)
{
    p.connected = true;
    p.ready_frame = ready_frame;
    p.mode = lib.traits.plug_mode;
    p.pending_mode = 0;
    p.busy_until = 0;
    p.press_mode = false;
}

// Brings the port's state up to date with the host's controller and console time. Reads the
// host at most once.
int update(int port, int slot, con::HostLink::Pad *seen = nullptr)
{
    if (!lib.initialised || !valid(port, slot))
        return PAD_STATE_DISCONN;
    PortState &p = lib.pads[port];
    if (!p.open)
        return PAD_STATE_DISCONN;
    // Only port 0 has a controller, and only when the kind is not "none".
    if (port != 0 || !lib.traits.present)
        return PAD_STATE_DISCONN;

    con::HostLink::Pad pad = con::host().pad(con::frame());
    if (seen)
        *seen = pad;
    if (!pad.connected) {
        // Pulling the plug ends any command and forgets the mode.
        p.connected = false;
        p.pending_mode = 0;
        return PAD_STATE_DISCONN;
    }
    if (!p.connected)
        plug_in(p, con::frame() + FIND_VSYNCS);
    if (con::frame() < p.ready_frame)
        return PAD_STATE_FINDPAD;
    if (p.pending_mode) {
        if (con::now() < p.busy_until)
            return PAD_STATE_EXECCMD;
        p.mode = p.pending_mode;
        p.pending_mode = 0;
    }
    return PAD_STATE_STABLE;
}

// Whether a command may be sent: a controller is there and ready.
bool ready(int port, int slot)
{
    return update(port, slot) == PAD_STATE_STABLE;
}

// A DualShock in digital mode sends no stick bytes; the record then holds the stick centred.
bool analogue(const PortState &p)
{
    return p.mode == PAD_TYPE_DUALSHOCK;
}

}  // namespace

int padInit(int mode)
{
    (void)mode;
    for (PortState &p : lib.pads)
        p = PortState{};
    lib.initialised = true;
    return 1;
}

int padEnd(void)
{
    lib.initialised = false;
    for (PortState &p : lib.pads)
        p = PortState{};
    return 1;
}

int padGetPortMax(void)
{
    return PORT_MAX;
}

int padGetSlotMax(int port)
{
    return port >= 0 && port < PORT_MAX ? SLOT_MAX : 0;
}

int padPortOpen(int port, int slot, void *pad_area)
{
    if (!lib.initialised || !valid(port, slot) || pad_area == nullptr)
        return 0;
    // The library moves controller frames into this area by DMA, which needs 16-byte alignment.
    if (reinterpret_cast<uintptr_t>(pad_area) % 16 != 0)
        return 0;
    // The controller manager runs on the I/O processor; without its modules there is no one
    // to talk to.
    if (!con::module_loaded("rom0:SIO2MAN") || !con::module_loaded("rom0:PADMAN"))
        return 0;
    PortState &p = lib.pads[port];
    if (p.open)
        return 0;
    p = PortState{};
    p.open = true;
    // The area is the library's from now on. Only cleared here: a port left open by an
    // earlier power-on (a test that skips padInit) must not write through a stale pointer.
    memset(pad_area, 0, PAD_AREA_SIZE);
    // A controller already in the port when the library starts has been found by the time
    // anyone asks (unless a test asks for a search at power-on).
    if (port == 0 && lib.traits.present) {
        con::HostLink::Pad pad = con::host().pad(con::frame());
        if (pad.connected)
            plug_in(p, con::frame() + lib.traits.power_on_find);
    }
    return 1;
}

int padPortClose(int port, int slot)
{
    if (!lib.initialised || !valid(port, slot) || !lib.pads[port].open)
        return 0;
    lib.pads[port] = PortState{};
    return 1;
}

int padGetState(int port, int slot)
{
    int state = update(port, slot);
    if (state != PAD_STATE_STABLE && state != PAD_STATE_FINDCTP1)
        con::delay(BUSY_POLL_NS);
    return state;
}

unsigned char *padStateInt2String(int state, char text[16])
{
    const char *name;
    switch (state) {
    case PAD_STATE_DISCONN: name = "DISCONNECT"; break;
    case PAD_STATE_FINDPAD: name = "FINDPAD"; break;
    case PAD_STATE_FINDCTP1: name = "FINDCTP1"; break;
    case PAD_STATE_EXECCMD: name = "EXECCMD"; break;
    case PAD_STATE_STABLE: name = "STABLE"; break;
    case PAD_STATE_ERROR: name = "ERROR"; break;
    default: name = "UNKNOWN"; break;
    }
    snprintf(text, 16, "%s", name);
    return reinterpret_cast<unsigned char *>(text);
}

int padInfoMode(int port, int slot, int info_mode, int index)
{
    int state = update(port, slot);
    if (state == PAD_STATE_DISCONN || state == PAD_STATE_FINDPAD)
        return 0;
    const PortState &p = lib.pads[port];
    const Traits &t = lib.traits;
    switch (info_mode) {
    case PAD_MODECURID:
        return p.mode;
    case PAD_MODECUREXID:
        return t.extended ? PAD_TYPE_DUALSHOCK : 0;
    case PAD_MODECUROFFS:
        for (int i = 0; i < t.mode_count; i++)
            if (t.modes[i] == p.mode)
                return i;
        return 0;
    case PAD_MODETABLE:
        if (index == -1)
            return t.mode_count;
        if (index >= 0 && index < t.mode_count)
            return t.modes[index];
        return 0;
    default:
        return 0;
    }
}

// The lock is accepted and not kept: no host controller has an analogue button that could
// switch the mode back.
int padSetMainMode(int port, int slot, int mode, int lock)
{
    (void)lock;
    if (!ready(port, slot))
        return 0;
    const Traits &t = lib.traits;
    int target;
    if (mode == PAD_MMODE_DUALSHOCK)
        target = PAD_TYPE_DUALSHOCK;
    else if (mode == PAD_MMODE_DIGITAL)
        target = PAD_TYPE_DIGITAL;
    else
        return 0;
    bool offered = false;
    for (int i = 0; i < t.mode_count; i++)
        offered = offered || t.modes[i] == target;
    if (!offered)
        return 0;
    PortState &p = lib.pads[port];
    p.pending_mode = target;
    p.busy_until = con::now() + MODE_CHANGE_NS;
    return 1;
}

int padInfoPressMode(int port, int slot)
{
    if (!ready(port, slot))
        return 0;
    return lib.traits.pressure ? 1 : 0;
}

int padEnterPressMode(int port, int slot)
{
    if (!ready(port, slot) || !lib.traits.pressure)
        return 0;
    lib.pads[port].press_mode = true;
    return 1;
}

int padExitPressMode(int port, int slot)
{
    if (!ready(port, slot) || !lib.traits.pressure)
        return 0;
    lib.pads[port].press_mode = false;
    return 1;
}

int padInfoAct(int port, int slot, int actuator, int cmd)
{
    (void)cmd;
    if (!ready(port, slot))
        return 0;
    if (actuator == -1)
        return lib.traits.actuators;
    // Per-actuator properties are not modelled: the game asks only for the count.
    return 0;
}

int padSetActAlign(int port, int slot, const char act_align[6])
{
    if (!ready(port, slot) || lib.traits.actuators == 0 || act_align == nullptr)
        return 0;
    memcpy(lib.pads[port].act_align, act_align, 6);
    return 1;
}

int padSetActDirect(int port, int slot, const char act_align[6])
{
    if (!ready(port, slot) || lib.traits.actuators == 0 || act_align == nullptr)
        return 0;
    return 1;
}

unsigned char padRead(int port, int slot, padButtonStatus *data)
{
    if (data == nullptr)
        return 0;
    con::HostLink::Pad pad;
    int state = update(port, slot, &pad);
    if (state != PAD_STATE_STABLE && state != PAD_STATE_EXECCMD)
        return 0;
    const PortState &p = lib.pads[port];

    unsigned char rec[sizeof(padButtonStatus)];
    memset(rec, 0, sizeof rec);
    int halfwords = analogue(p) ? (p.press_mode ? 9 : 3) : 1;
    rec[0] = 0;   // 0: data delivered
    rec[1] = (unsigned char)(((analogue(p) ? 7 : 4) << 4) | halfwords);
    // The controller sends its button word active low, low byte first.
    uint16_t word = (uint16_t)~pad.buttons;
    rec[2] = (unsigned char)(word & 0xFF);
    rec[3] = (unsigned char)(word >> 8);
    rec[4] = 128;
    rec[5] = 128;
    rec[6] = analogue(p) ? pad.lx : 128;
    rec[7] = analogue(p) ? pad.ly : 128;
    if (analogue(p) && p.press_mode) {
        // Pressure bytes in the controller's order; a held button reads fully pressed.
        static const uint16_t order[12] = {PAD_RIGHT, PAD_LEFT,  PAD_UP,    PAD_DOWN,
                                           PAD_TRIANGLE, PAD_CIRCLE, PAD_CROSS, PAD_SQUARE,
                                           PAD_L1,    PAD_R1,    PAD_L2,    PAD_R2};
        for (int i = 0; i < 12; i++)
            rec[8 + i] = (pad.buttons & order[i]) ? 0xFF : 0;
    }
    memcpy(data, rec, sizeof rec);
    return (unsigned char)sizeof rec;
}

namespace con {

void pad_set_kind(PadKind kind)
{
    lib = Library{};
    lib.traits = traits_for(kind);
}

void pad_set_actuators(int count)
{
    lib.traits.actuators = count < 0 ? 0 : count;
}

void pad_set_power_on_search(int vsyncs)
{
    lib.traits.power_on_find = vsyncs < 0 ? 0 : (uint64_t)vsyncs;
}

void pad_set_modes(const int *ids, int count, bool extended)
{
    constexpr int max = sizeof(lib.traits.modes) / sizeof(lib.traits.modes[0]);
    if (ids == nullptr || count < 0)
        count = 0;
    if (count > max)
        count = max;
    for (int i = 0; i < max; i++)
        lib.traits.modes[i] = i < count ? ids[i] : 0;
    lib.traits.mode_count = count;
    lib.traits.extended = extended;
}

}  // namespace con
