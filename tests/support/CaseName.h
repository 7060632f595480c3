#pragma once
// Texts in the names of table-driven test cases (what --gtest_list_tests and ctest show), which
// must stay on one line and be the same in every build.
#include <string>
#include <string_view>

namespace testsupport {

// `text` in double quotes, with quotes, backslashes, control characters, line separators and
// bytes that are not UTF-8 written as escapes: "a\r\nb", "bad\xFF".
std::string quoted(std::string_view text);

}  // namespace testsupport
