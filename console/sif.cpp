// SPDX-License-Identifier: MIT
// The I/O processor link: RPC set-up, the ROM's modules and module images loaded from memory.
#include "console/control/sif.h"
#include "console/sif.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "console/machine.h"

namespace {

// Keeps one process-wide registry of start routines and loaded module names, and loads modules
// into it by two routes. SifLoadModule accepts a name from the fixed ROM list and only records it;
// SifExecModuleBuffer validates an image in memory, then runs the start routine registered under
// the image's name. register_module must therefore have run before an image of that name can load.
// Both routes record the name for module_loaded and draw ids from one counter, which restarts at
// each power-on.
constexpr int MAX_SERVICES = 16;
constexpr int MAX_LOADED = 32;
constexpr size_t NAME_MAX_LEN = 32;
constexpr uint32_t PAYLOAD_MAX = 1u << 20;
constexpr unsigned char MAGIC[8] = {'V', 'W', 'I', 'R', 'X', 0x1a, 0, 0};
constexpr uint32_t IMAGE_VERSION = 1;

// What the console's ROM holds that the game loads by name.
const char *const ROM_MODULES[] = {"rom0:SIO2MAN", "rom0:PADMAN", "rom0:LIBSD"};

struct Service {
    char name[NAME_MAX_LEN + 1];
    con::ModuleStart start;
};

// Services register their start routines once per process (they are part of the machine,
// like the ROM); what has been loaded belongs to one power-on.
struct Registry {
    Service services[MAX_SERVICES] = {};
    int n_services = 0;
    // Wider than a service name because ROM paths are stored here too. At most 3 ROM names and 16
    // service names can be recorded, so 32 entries suffice.
    char loaded[MAX_LOADED][NAME_MAX_LEN + 16] = {};
    int n_loaded = 0;
    int next_id = 0;
};

// A fresh power-on starts with no module loaded.
void power_on(void *ctx)
{
    Registry &r = *static_cast<Registry *>(ctx);
    r.n_loaded = 0;
    r.next_id = 0;
}

// A function-local static is built on first use, so static constructors in other files can
// register modules before main. The power-on hook is installed once, along with it.
Registry &R()
{
    static Registry r;
    static const bool registered = (con::on_power_on(power_on, &r), true);
    (void)registered;
    return r;
}

// Assembles the value byte by byte, so p needs no alignment: 01 02 00 00 gives 0x0201, or 513.
uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void mark_loaded(const char *name)
{
    Registry &r = R();
    for (int i = 0; i < r.n_loaded; ++i)
        if (strcmp(r.loaded[i], name) == 0)
            return;
    if (r.n_loaded < MAX_LOADED)
        snprintf(r.loaded[r.n_loaded++], sizeof(r.loaded[0]), "%s", name);
}

int refuse(const char *why)
{
    fprintf(stderr, "sif: module image refused: %s\n", why);
    return -1;
}

}  // namespace

namespace con {

// Registering a name again replaces its start routine in place and takes no new slot. A null
// argument or a name over 32 characters is ignored silently.
void register_module(const char *name, ModuleStart start)
{
    Registry &r = R();
    if (!name || !start || strlen(name) > NAME_MAX_LEN)
        return;
    for (int i = 0; i < r.n_services; ++i) {
        if (strcmp(r.services[i].name, name) == 0) {
            r.services[i].start = start;
            return;
        }
    }
    if (r.n_services == MAX_SERVICES) {
        fprintf(stderr, "sif: too many module services (%d)\n", MAX_SERVICES);
        return;
    }
    Service &s = r.services[r.n_services++];
    snprintf(s.name, sizeof(s.name), "%s", name);
    s.start = start;
}

bool module_loaded(const char *name)
{
    Registry &r = R();
    if (!name)
        return false;
    for (int i = 0; i < r.n_loaded; ++i)
        if (strcmp(r.loaded[i], name) == 0)
            return true;
    return false;
}

std::span<const char *const> rom_modules() { return ROM_MODULES; }

}  // namespace con

void SifInitRpc(int mode) { (void)mode; }

int SifLoadModule(const char *path, int arg_len, const char *args)
{
    (void)arg_len;
    (void)args;
    if (!path)
        return -1;
    bool in_rom = false;
    for (const char *m : con::rom_modules())
        in_rom = in_rom || strcmp(m, path) == 0;
    if (!in_rom) {
        fprintf(stderr, "sif: no module %s in the ROM\n", path);
        return -1;
    }
    if (con::module_disabled(path)) {
        fprintf(stderr, "sif: %s fails to load (switched off at power-on)\n", path);
        return -1;
    }
    // Loading the same path again returns a new id but adds no second entry.
    mark_loaded(path);
    return ++R().next_id;
}

// Layout: magic at 0, version at 8, name length n at 12, name at 16, payload length at 16 + n,
// payload at 20 + n, then a CRC-32. With n = 6 and a 4-byte payload, these last three sit at 22,
// 26 and 30, and the image is 34 bytes. A refused image leaves *start_result untouched.
int SifExecModuleBuffer(void *data, u32 size, u32 arg_len, const char *args, int *start_result)
{
    (void)arg_len;
    (void)args;
    const auto *p = static_cast<const unsigned char *>(data);
    if (!p)
        return refuse("no data");
    // Every field is checked against the size before it is read.
    if (size < 24)
        return refuse("shorter than a header");
    if (memcmp(p, MAGIC, sizeof(MAGIC)) != 0)
        return refuse("not a module image (bad magic)");
    if (le32(p + 8) != IMAGE_VERSION)
        return refuse("unknown version");
    uint32_t n = le32(p + 12);
    if (n < 1 || n > NAME_MAX_LEN)
        return refuse("bad name length");
    if (size < 24 + n)
        return refuse("truncated");
    char name[NAME_MAX_LEN + 1];
    // Rejecting zero bytes here means the later strcmp compares all n characters.
    for (uint32_t i = 0; i < n; ++i) {
        if (p[16 + i] < 0x20 || p[16 + i] > 0x7e)
            return refuse("name is not printable");
        name[i] = char(p[16 + i]);
    }
    name[n] = 0;
    uint32_t payload = le32(p + 16 + n);
    if (payload > PAYLOAD_MAX)
        return refuse("payload larger than 1 MiB");
    // Demands an exact match, so trailing bytes are refused as well as missing ones.
    if (uint64_t(size) != 24ull + n + payload)
        return refuse("size does not match its fields");
    uint32_t body = 20 + n + payload;
    // The checksum covers everything before it, header and name included.
    uint32_t crc = uint32_t(crc32(0L, p, body));
    if (crc != le32(p + body))
        return refuse("bad checksum");

    Registry &r = R();
    for (int i = 0; i < r.n_services; ++i) {
        if (strcmp(r.services[i].name, name) != 0)
            continue;
        // The routine gets a pointer into the caller's buffer, not a copy. Whatever it answers,
        // the module counts as loaded and gets an id, so callers must check *start_result
        // separately.
        int result = r.services[i].start(p + 20 + n, payload);
        if (start_result)
            *start_result = result;
        mark_loaded(name);
        return ++r.next_id;
    }
    fprintf(stderr, "sif: module image %s names no service of this console\n", name);
    return -1;
}
