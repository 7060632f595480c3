#pragma once
// The generated pinyin-initial table (server/utils/PinyinTable.cpp, made by scripts/gen-pinyin.py).
#include <cstddef>

namespace utils::pinyin {

// Code points first … first+length-1; letters[i] is the initial of first+i, '.' when unknown.
struct Segment {
    char32_t first;
    unsigned length;
    const char* letters;
};

extern const Segment kSegments[];  // ascending by first code point
extern const std::size_t kSegmentCount;

}  // namespace utils::pinyin
