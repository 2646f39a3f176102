// SPDX-License-Identifier: MIT
// The I/O processor link: ROM modules, modules switched off at power-on, and module images.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/control/sif.h"
#include "console/machine.h"
#include "console/sif.h"
#include "support/test_support.h"

using testsupport::run_on_console;
using testsupport::TestHost;

namespace {

using Bytes = std::vector<unsigned char>;

// Appends v lowest byte first, so 0x01020304 goes in as 04 03 02 01 on a host of either byte
// order.
void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A module image as docs/module-image.md lays it out.
Bytes image(const std::string &name, const std::string &payload)
{
    // Eight fixed bytes, then the version at offset 8, the name's length at 12 and the name at 16.
    // With the 7-letter "testsrv" the payload size falls at 23 and the payload at 27; the edits in
    // the image test count on these offsets.
    Bytes b = {'V', 'W', 'I', 'R', 'X', 0x1a, 0, 0};
    put32(b, 1);
    put32(b, uint32_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    put32(b, uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    // The checksum is computed before its own four bytes are appended, so it covers everything
    // ahead of them.
    put32(b, uint32_t(crc32(0, b.data(), uInt(b.size()))));
    return b;
}

// Recomputes the trailing checksum after a test has edited the image.
void reseal(Bytes &b)
{
    // Drops the old checksum first so that the new one covers the same range as in image(). The
    // image must hold at least four bytes, or the subtraction wraps.
    b.resize(b.size() - 4);
    put32(b, uint32_t(crc32(0, b.data(), uInt(b.size()))));
}

// Holds the payload of the latest start only; no test clears it between images.
std::string started_payload;
int starts = 0;

int test_service_start(const unsigned char *payload, size_t size)
{
    started_payload.assign((const char *)payload, size);
    ++starts;
    return 42;
}

}  // namespace

TEST(SifRom, LoadsTheRomModulesAndRefusesOthersAndSwitchedOffOnes)
{
    TestHost host;
    run_on_console(host, [] {
        SifInitRpc(0);
        EXPECT_GT(SifLoadModule("rom0:SIO2MAN", 0, nullptr), 0);
        EXPECT_GT(SifLoadModule("rom0:LIBSD", 0, nullptr), 0);
        EXPECT_TRUE(con::module_loaded("rom0:SIO2MAN"));
        EXPECT_LT(SifLoadModule("rom0:PADMAN", 0, nullptr), 0);    // switched off
        EXPECT_FALSE(con::module_loaded("rom0:PADMAN"));
        EXPECT_LT(SifLoadModule("rom0:XPADMAN", 0, nullptr), 0);   // not in this ROM
        EXPECT_LT(SifLoadModule("host:audsrv.irx", 0, nullptr), 0);
        EXPECT_LT(SifLoadModule(nullptr, 0, nullptr), 0);
        return 0;
    }, con::Region::ntsc, {"rom0:PADMAN"});

    // The next power-on starts with nothing loaded and nothing switched off.
    run_on_console(host, [] {
        EXPECT_FALSE(con::module_loaded("rom0:SIO2MAN"));
        // The same module was refused in the run above, so loading here shows that the
        // switched-off list ended with that run.
        EXPECT_GT(SifLoadModule("rom0:PADMAN", 0, nullptr), 0);
        return 0;
    });
}

TEST(SifImage, ValidImageStartsItsServiceAndRefusalsLeaveItUntouched)
{
    // Registered before any image is tried, so the damaged images that still name testsrv cannot
    // be refused merely for an unknown service.
    con::register_module("testsrv", test_service_start);
    const Bytes good = image("testsrv", "payload bytes");

    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> bad;
    // Each edit works on a fresh copy of the good image, so damage never adds up. With seal set
    // the checksum is made right again, which leaves the edited field as the only ground for
    // refusal.
    auto edit = [&](const char *what, auto change, bool seal) {
        Bytes b = good;
        change(b);
        if (seal)
            reseal(b);
        bad.push_back({what, b});
    };
    edit("bad magic", [](Bytes &b) { b[0] = 'X'; }, true);
    edit("version 2", [](Bytes &b) { b[8] = 2; }, true);
    edit("bad checksum", [](Bytes &b) { b[20] ^= 1; }, false);
    // Takes the 44-byte image to 39: the checksum and the last payload byte are gone.
    edit("truncated", [](Bytes &b) { b.resize(b.size() - 5); }, false);
    // Offset 23 is the low byte of the payload size, 13 in the good image.
    edit("payload size too large", [](Bytes &b) { b[16 + 7] = 200; }, true);
    edit("payload size too small", [](Bytes &b) { b[16 + 7] = 3; }, true);
    // A 30-byte name from offset 16 would end at 46, beyond the 44 bytes there are.
    edit("name length past the end", [](Bytes &b) { b[12] = 30; }, true);
    edit("name length 0", [](Bytes &b) { b[12] = 0; }, true);
    edit("name length 33", [](Bytes &b) { b[12] = 33; }, true);
    edit("name length huge", [](Bytes &b) { b[15] = 0x80; }, true);
    edit("unprintable name", [](Bytes &b) { b[17] = 0x07; }, true);
    edit("trailing byte", [](Bytes &b) { b.push_back(0); }, false);
    bad.push_back({"unknown service", image("nosuchsrv", "x")});
    bad.push_back({"header only", Bytes(good.begin(), good.begin() + 16)});
    bad.push_back({"payload over 1 MiB", image("testsrv", std::string((1u << 20) + 1, 'p'))});

    TestHost host;
    run_on_console(host, [&] {
        for (Case &c : bad) {
            starts = 0;
            // A value the service never returns, so a refusal that wrote to result would show.
            int result = -7;
            EXPECT_LT(SifExecModuleBuffer(c.bytes.data(), u32(c.bytes.size()), 0, nullptr, &result), 0)
                << c.what;
            EXPECT_EQ(result, -7) << c.what;
            EXPECT_EQ(starts, 0) << c.what;
        }
        // Must come before the good image below, which loads testsrv.
        EXPECT_FALSE(con::module_loaded("testsrv"));
        EXPECT_LT(SifExecModuleBuffer(nullptr, 100, 0, nullptr, nullptr), 0);

        Bytes ok = good;
        int result = 0;
        EXPECT_GT(SifExecModuleBuffer(ok.data(), u32(ok.size()), 0, nullptr, &result), 0);
        EXPECT_EQ(result, 42);
        EXPECT_EQ(started_payload, "payload bytes");
        EXPECT_TRUE(con::module_loaded("testsrv"));

        // The largest payload allowed, and an empty one.
        Bytes big = image("testsrv", std::string(1u << 20, 'q'));
        EXPECT_GT(SifExecModuleBuffer(big.data(), u32(big.size()), 0, nullptr, &result), 0);
        EXPECT_EQ(started_payload.size(), 1u << 20);
        Bytes empty = image("testsrv", "");
        EXPECT_GT(SifExecModuleBuffer(empty.data(), u32(empty.size()), 0, nullptr, &result), 0);
        // The string held 1 MiB of q until now, so finding it empty proves that the service was
        // started again.
        EXPECT_EQ(started_payload, "");
        return 0;
    });
}
