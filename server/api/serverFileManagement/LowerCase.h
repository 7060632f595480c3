#pragma once
// Names turned to lower case the way the listing sorts them and the search matches them: every
// letter by its simple lower-case mapping (the generated LowerCaseTable.cpp), not only A–Z, so
// "É" sorts and matches with "é".
#include <cstddef>
#include <string>
#include <string_view>

namespace serverFileManagement {

namespace lowercase {

struct Mapping {
    char32_t from;
    char32_t to;
};

extern const Mapping kMappings[];  // ascending by `from`
extern const std::size_t kMappingCount;

}  // namespace lowercase

// `s` with every code point lowered; bytes that are not UTF-8 are kept as they are.
std::string lowerCase(std::string_view s);

}  // namespace serverFileManagement
