// trovix_launcher: starts trovix_server from its own folder in tray mode with the desktop window
// opened ("-t -o"), in the launcher's working folder and environment, and ends at once.
#include <filesystem>
#include <iostream>

#include "platform/Detached.h"

int main() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cout << "无法获取可执行文件路径: " << ec.message() << "\n" << std::flush;
        return 0;
    }
    const std::string server = self.parent_path().string() + "/trovix_server";
    if (auto err = platform::startDetached({server, {"-t", "-o"}, nullptr})) {
        std::cout << "无法启动应用程序: " << err.text() << "\n" << std::flush;
    }
    return 0;
}
