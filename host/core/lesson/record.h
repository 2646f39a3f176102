// SPDX-License-Identifier: MIT
// The one-line record that keeps a session's summary in the window's settings, and its reader.
#pragma once

#include <cstddef>
#include <string>

#include "host/core/lesson/summary.h"

namespace host {

// One line of text that keeps a summary, at most `max_chars` long (the values repaired last
// are left out to fit), and its reader: false with why for anything that is not one, and
// `out` left as it was.
constexpr size_t LESSON_RECORD_MAX = 480;
std::string encode_summary(const LessonSummary &summary, size_t max_chars = LESSON_RECORD_MAX);
bool decode_summary(const std::string &text, LessonSummary &out, std::string &why);
// A value's label the record can hold: the game's short printable texts, none of its separators.
bool lesson_label_ok(const std::string &label);

}  // namespace host
