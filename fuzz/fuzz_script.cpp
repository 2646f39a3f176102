// SPDX-License-Identifier: MIT
// Fuzzes the controller-script parser, and checks that an accepted script replays as it reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    host::Script script;
    std::string error;
    if (!host::parse_script(text, script, error)) {
        // A refusal names its line (only an oversized script is refused as a whole).
        if (error.rfind("line ", 0) != 0 && size <= host::SCRIPT_MAX_BYTES) {
            fprintf(stderr, "refusal without a line number: %s\n", error.c_str());
            abort();
        }
        return 0;
    }
    std::vector<host::ScriptEntry> &entries = script.entries;
    if (script.has_end && !entries.empty() && script.end < entries.back().frame) {
        fprintf(stderr, "accepted an end mark before the last line\n");
        abort();
    }
    // Frames increase, and each entry written back as a line parses to the same state.
    std::string again = script.has_mode ? host::format_mode_line(script.mode) + "\n" : "";
    for (size_t i = 0; i < entries.size(); i++) {
        if (i > 0 && entries[i].frame <= entries[i - 1].frame) {
            fprintf(stderr, "accepted frames out of order\n");
            abort();
        }
        again += host::format_script_line(entries[i].frame, entries[i].pad) + "\n";
    }
    if (script.has_end)
        again += host::format_end_line(script.end) + "\n";
    host::Script reread_script;
    if (!host::parse_script(again, reread_script, error) ||
        reread_script.entries.size() != entries.size() || reread_script.has_end != script.has_end ||
        reread_script.end != script.end || reread_script.has_mode != script.has_mode ||
        reread_script.mode != script.mode) {
        fprintf(stderr, "a written script does not read back: %s\n", error.c_str());
        abort();
    }
    const std::vector<host::ScriptEntry> &reread = reread_script.entries;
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
