// Fuzzes the controller-script parser, and checks that an accepted script replays as it reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<host::ScriptEntry> entries;
    std::string error;
    if (!host::parse_script(text, entries, error)) {
        // A refusal names its line (only an oversized script is refused as a whole).
        if (error.rfind("line ", 0) != 0 && size <= host::SCRIPT_MAX_BYTES) {
            fprintf(stderr, "refusal without a line number: %s\n", error.c_str());
            abort();
        }
        return 0;
    }
    // Frames increase, and each entry written back as a line parses to the same state.
    std::string again;
    for (size_t i = 0; i < entries.size(); i++) {
        if (i > 0 && entries[i].frame <= entries[i - 1].frame) {
            fprintf(stderr, "accepted frames out of order\n");
            abort();
        }
        again += host::format_script_line(entries[i].frame, entries[i].pad) + "\n";
    }
    std::vector<host::ScriptEntry> reread;
    if (!host::parse_script(again, reread, error) || reread.size() != entries.size()) {
        fprintf(stderr, "a written script does not read back: %s\n", error.c_str());
        abort();
    }
    for (size_t i = 0; i < entries.size(); i++)
        if (reread[i].frame != entries[i].frame || !host::same_pad(reread[i].pad, entries[i].pad)) {
            fprintf(stderr, "line %zu reads back differently\n", i + 1);
            abort();
        }
    host::ScriptPlayer player(std::move(entries));
    (void)player.at(0);
    (void)player.at(~uint64_t(0));
    return 0;
}
