# Run with `cmake -P`: writes OUTPUT, a C++ source holding the bytes of ICON as kAppIconPng.
file(READ "${ICON}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from the web client's icon by EmbedIcon.cmake.
#include \"AppIcon.h\"

namespace desktop {
namespace {
const char bytes[] = {
  ${bytes}
};
}  // namespace
const std::string_view kAppIconPng(bytes, sizeof bytes);
}  // namespace desktop
")
