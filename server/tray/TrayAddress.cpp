/*
 * Turns the server's listen address into addresses a client can open, by plain text substitution.
 */
#include "tray/TrayAddress.h"

namespace tray {
namespace {

std::string replaceFirst(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    if (auto at = out.find(from); at != std::string::npos) out.replace(at, from.size(), to);
    return out;
}

}  // namespace

std::string webUiUrl(std::string_view serverAddr) {
    return "http://" + replaceFirst(serverAddr, "0.0.0.0", "localhost");
}

std::string appUrl(std::string_view serverAddr) {
    std::string url = replaceFirst(serverAddr, "0.0.0.0", "127.0.0.1");
    if (!url.starts_with("http://") && !url.starts_with("https://")) url = "http://" + url;
    return url;
}

}  // namespace tray
