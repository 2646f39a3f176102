// SPDX-License-Identifier: MIT
// Fuzzes the summary record the window's settings keep, and checks that an accepted one writes back as it reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/core/lesson/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    host::LessonSummary summary;
    std::string why;
    if (!host::decode_summary(text, summary, why)) {
        if (why.empty()) {
            fprintf(stderr, "a refusal without a reason\n");
            abort();
        }
        return 0;
    }
    if (summary.repaired.size() > host::LESSON_VALUES_MAX) {
        fprintf(stderr, "accepted %zu values\n", summary.repaired.size());
        abort();
    }
    for (const host::LessonSummary::Resistor &r : summary.repaired)
        if (!host::lesson_label_ok(r.label) || r.bands[0] > 11 || r.bands[1] > 11 ||
            r.bands[2] > 11 || r.times == 0) {
            fprintf(stderr, "accepted a value the card cannot show\n");
            abort();
        }
    // Written back whole (no length limit), it reads back to the same record.
    const std::string again = host::encode_summary(summary, ~size_t(0));
    host::LessonSummary reread;
    if (!host::decode_summary(again, reread, why) ||
        host::encode_summary(reread, ~size_t(0)) != again) {
        fprintf(stderr, "a written record does not read back: %s\n", again.c_str());
        abort();
    }
    // Cut to a settings line, it is still a record.
    const std::string kept = host::encode_summary(summary);
    if (kept.size() > host::LESSON_RECORD_MAX && kept.size() > again.size()) {
        fprintf(stderr, "a kept record is longer than a settings line\n");
        abort();
    }
    if (!host::decode_summary(kept, reread, why)) {
        fprintf(stderr, "a kept record does not read back: %s\n", kept.c_str());
        abort();
    }
    return 0;
}
