// SPDX-License-Identifier: MIT
// Writes the audio server's module image audsrv.irx: magic, version, name, payload, CRC-32.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tool_io.h"

namespace {

// Shifting out the low byte first fixes the byte order whatever the host's, so 0x01020304 is
// stored as 04 03 02 01.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

int main(int argc, char **argv)
{
    // An argument such as --help prints the usage instead of becoming a file name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_irx OUTPUT_FILE\n");
        return 2;
    }
    const std::string name = "audsrv";
    const std::string payload = "voltwing audio server 1.0 voices=24";
    std::vector<uint8_t> img;
    const char magic[8] = {'V', 'W', 'I', 'R', 'X', 0x1a, 0, 0};
    img.insert(img.end(), magic, magic + 8);
    put32(img, 1);                                  // version
    // The length goes before the text because no terminator is stored.
    put32(img, uint32_t(name.size()));
    img.insert(img.end(), name.begin(), name.end());
    put32(img, uint32_t(payload.size()));
    img.insert(img.end(), payload.begin(), payload.end());
    // The checksum is computed before put32 appends it, so it covers everything from the magic to
    // the payload but not itself.
    put32(img, uint32_t(crc32(0L, img.data(), uInt(img.size()))));
    // 24 is the 8-byte magic plus four 4-byte fields; with a 6-byte name and 35-byte payload the
    // image is 65 bytes. Adding a field means changing this sum.
    if (img.size() != 24 + name.size() + payload.size()) {
        std::fprintf(stderr, "make_irx: internal size error\n");
        return 1;
    }
    return tools::write_file(argv[1], img) ? 0 : 1;
}
