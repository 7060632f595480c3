# Run with `cmake -P`: writes OUTPUT, a C++ source holding the title-bar page and its script as
# raw string literals.
file(READ "${PAGE_DIR}/index.html" html)
file(READ "${PAGE_DIR}/app.js" script)
foreach(text html script)
  string(FIND "${${text}}" ")trovix\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "EmbedPage.cmake: the page holds the raw-string delimiter")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "// Generated from desktop/page/ by EmbedPage.cmake.
#include \"PageAssets.h\"

namespace desktop {
const std::string_view kPageHtml = R\"trovix(${html})trovix\";
const std::string_view kPageScript = R\"trovix(${script})trovix\";
}  // namespace desktop
")
