/*
 * Finds each character's letter by binary search in the sorted segment table and joins the letters
 * found into a keyword.
 */
#include "utils/Pinyin.h"

#include <algorithm>

#include "utils/PinyinTable.h"
#include "utils/Utf8.h"

namespace utils {

char PinyinInitial(char32_t cp) {
    using pinyin::kSegments;
    const auto* end = kSegments + pinyin::kSegmentCount;
    // The last segment starting at or before cp.
    const auto* seg = std::upper_bound(kSegments, end, cp,
                                       [](char32_t v, const pinyin::Segment& s) { return v < s.first; });
    // With segments starting at 100 and 200, 150 finds the one at 200 and steps back; 50 finds the
    // first and has none before it.
    if (seg == kSegments) return 0;
    --seg;
    // The code point lies in a gap after the segment.
    if (cp - seg->first >= seg->length) return 0;
    const char c = seg->letters[cp - seg->first];
    return c == '.' ? 0 : c;
}

std::string PinyinInitials(std::string_view s) {
    std::string out;
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t cp = utf8::next(s, pos);
        if (cp < 0x2E80 || cp == utf8::kInvalid) continue;  // nothing below the CJK blocks
        if (const char c = PinyinInitial(cp)) out += c;
    }
    return out;
}

}  // namespace utils
