/*
 * Builds a download name in both header forms in one pass over its bytes, each byte handled on its
 * own.
 */
#include "api/serverFileManagement/ContentDisposition.h"

namespace serverFileManagement {

std::string attachmentDisposition(std::string_view name) {
    std::string quoted;
    std::string encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : name) {
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u != 0x7F) {
            if (ch == '"' || ch == '\\') quoted += '\\';
            quoted += ch;
        }
        // RFC 5987 attr-char: letters, digits and !#$&+-.^_`|~ stay; everything else is encoded.
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
            std::string_view("!#$&+-.^_`|~").find(ch) != std::string_view::npos) {
            encoded += ch;
        } else {
            encoded += '%';
            // The byte 0xE4 becomes %E4: 0xE4 >> 4 is 14 and 0xE4 & 15 is 4. Going through the
            // unsigned copy keeps both indexes within 0 to 15.
            encoded += kHex[u >> 4];
            encoded += kHex[u & 15];
        }
    }
    return "attachment; filename=\"" + quoted + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace serverFileManagement
