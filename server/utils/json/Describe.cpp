/*
 * Provides the text helpers behind type names in messages and the case-blind matching of JSON
 * keys.
 */
#include "utils/json/Describe.h"

#include <boost/core/demangle.hpp>

namespace utils::json::detail {

std::string shortTypeName(std::string_view qualified) {
    // The scope is searched only before the template arguments: "a::Page<b::Row>" gives
    // "Page<b::Row>", not "Row>". Without a '<', min turns npos into the full length.
    const std::size_t templateStart = std::min(qualified.find('<'), qualified.size());
    const std::size_t lastScope = qualified.substr(0, templateStart).rfind("::");
    return std::string(lastScope == std::string_view::npos ? qualified : qualified.substr(lastScope + 2));
}

std::string demangledName(const char* mangled) {
    return boost::core::demangle(mangled);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds only A to Z, independent of the locale; other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace utils::json::detail
