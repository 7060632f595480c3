#pragma once
// The addresses the tray menu opens, made from the server address "host:port".
#include <string>
#include <string_view>

namespace tray {

// The web client in a browser: the first "0.0.0.0" becomes "localhost", "http://" in front.
std::string webUiUrl(std::string_view serverAddr);

// The desktop window's address: the first "0.0.0.0" becomes "127.0.0.1"; "http://" is put in
// front unless the address already starts with "http://" or "https://".
std::string appUrl(std::string_view serverAddr);

}  // namespace tray
