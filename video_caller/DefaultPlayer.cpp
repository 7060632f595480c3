#include "DefaultPlayer.h"

#include <gio/gio.h>

namespace videocaller {

std::variant<std::string, std::string> playerFromCommandLine(std::string_view commandLine) {
    const std::string command(commandLine);
    int argc = 0;
    char** argv = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr) || argc == 0 ||
        argv[0][0] == '\0') {
        g_strfreev(argv);
        return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                      "无法解析命令行: " + command);
    }
    std::string program = argv[0];
    g_strfreev(argv);
    // A program that is not on PATH stays as written: the caller reports it as missing.
    if (gchar* found = g_find_program_in_path(program.c_str())) {
        program = found;
        g_free(found);
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>, program);
}

std::variant<std::string, std::string> GetDefaultMediaPlayer() {
    using Result = std::variant<std::string, std::string>;
    GAppInfo* app = g_app_info_get_default_for_type("video/mp4", FALSE);
    if (!app) return Result(std::in_place_index<1>, "no default application for video/mp4");
    const char* command = g_app_info_get_commandline(app);
    Result result = command && *command
                        ? playerFromCommandLine(command)
                        : Result(std::in_place_index<1>, "无法获取命令行");
    g_object_unref(app);
    return result;
}

}  // namespace videocaller
