// trovix_desktop: shows a running server's web client in a frameless window of its own.
#include <iostream>
#include <string_view>
#include <vector>

#include "DesktopWindow.h"
#include "UrlArgs.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const std::string error = desktop::runDesktopWindow(desktop::parseURLFromArgs(args));
    if (!error.empty()) std::cerr << "Error: " << error << std::endl;
    return 0;
}
