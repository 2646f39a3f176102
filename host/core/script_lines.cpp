// SPDX-License-Identifier: MIT
// Splitting a controller script into its lines' words, and the numbers those words may hold.
#include "host/core/script_lines.h"

#include <algorithm>

#include "host/core/files/shown.h"

namespace host {

bool parse_uint(const std::string &s, uint64_t max, uint64_t &out)
{
    // An empty word would otherwise pass as 0. The largest uint64_t has 20 digits, so longer words
    // are refused, even when zeros pad them.
    if (s.empty() || s.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        uint64_t d = uint64_t(c - '0');
        // Compared before multiplying: with max 255 and v at 25, a 5 passes (250 / 10 is 25) and a
        // 6 is refused (249 / 10 is 24).
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    // Written only on success, so a refused word leaves the caller's value as it was.
    out = v;
    return true;
}

bool parse_frame(const std::string &word, uint64_t &frame)
{
    return parse_uint(word, SCRIPT_FRAME_MAX, frame);
}

bool parse_int(const std::string &s, int64_t lo, int64_t hi, int64_t &out)
{
    const bool minus = !s.empty() && s[0] == '-';
    uint64_t magnitude = 0;
    // The sign picks the limit: for -32768 to 32767, "-32768" passes but "32768" is refused.
    const uint64_t most = minus ? uint64_t(-(lo < 0 ? lo : 0)) : uint64_t(hi < 0 ? 0 : hi);
    if (!parse_uint(minus ? s.substr(1) : s, most, magnitude))
        return false;
    const int64_t v = minus ? -int64_t(magnitude) : int64_t(magnitude);
    // Still needed when the range leaves out zero: with 5 to 10, "3" passes the limit above.
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

std::string printable(const std::string &word) { return shown(word, 24); }

bool for_each_script_line(
    const std::string &text,
    const std::function<bool(int, const std::vector<std::string> &, std::string &)> &line_fn,
    std::string &error)
{
    size_t pos = 0;
    int number = 0;
    std::vector<std::string> words;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // Looked for within the line only: a search of the rest of the text would go over a
        // script without comments once a line.
        const auto hash = std::find(text.begin() + pos, text.begin() + end, '#');
        const size_t stop = size_t(hash - text.begin());
        // Counted before blank and comment lines are skipped, so a refusal gives the line's place
        // in the whole text.
        ++number;
        words.clear();
        for (size_t i = pos; i < stop;) {
            while (i < stop && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
                ++i;
            size_t j = i;
            while (j < stop && text[j] != ' ' && text[j] != '\t' && text[j] != '\r')
                ++j;
            if (j > i)
                words.emplace_back(text, i, j - i);
            i = j;
        }
        pos = end + 1;
        if (words.empty())
            continue;
        std::string why;
        // Lines before the refused one have already been handed to line_fn, and nothing here
        // undoes them.
        if (!line_fn(number, words, why)) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace host
