/*
 * Finds the desktop's default application for MP4 videos through GIO and starts a player on an
 * address, either through that application's desktop entry or as a plain program. The lookups
 * return a variant with the result at index 0 and an error text at index 1, while the launch
 * functions return an empty string on success.
 */
#include "DefaultPlayer.h"

#include <unistd.h>

namespace videocaller {
namespace {

// Takes over the error: the message is copied before the GError that owns it is freed.
std::string takeMessage(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace

std::variant<std::string, std::string> playerFromCommandLine(std::string_view commandLine) {
    const std::string command(commandLine);
    int argc = 0;
    char** argv = nullptr;
    if (!g_shell_parse_argv(command.c_str(), &argc, &argv, nullptr) || argc == 0 ||
        argv[0][0] == '\0') {
        // argv is still null when the parsing failed, which g_strfreev accepts.
        g_strfreev(argv);
        // Both alternatives are std::string, so the index has to say which one is meant.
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

std::variant<DefaultPlayer, std::string> GetDefaultMediaPlayer() {
    // The shared pointer takes over the reference GIO returns. Its deleter also runs for a null
    // pointer, hence the check.
    std::shared_ptr<GAppInfo> app(g_app_info_get_default_for_type("video/mp4", FALSE),
                                  [](GAppInfo* a) { if (a) g_object_unref(a); });
    if (!app) return "no default application for video/mp4";
    const char* command = g_app_info_get_commandline(app.get());
    if (!command || !*command) return "无法获取命令行";
    auto program = playerFromCommandLine(command);
    if (program.index() == 1) return std::get<1>(program);
    return DefaultPlayer{std::get<0>(program), app};
}

std::string launchDefaultPlayer(const DefaultPlayer& player, const std::string& address) {
    // A one-element list on the stack is enough, as the call takes ownership of neither the list
    // nor the text.
    GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    if (g_app_info_launch_uris(player.app.get(), &uris, nullptr, &error)) return {};
    return takeMessage(error);
}

std::string launchPlayer(const std::string& program, const std::string& address) {
    // The arguments go to the program without a shell, so spaces in either stay intact. The flags
    // ask for no PATH search, so `program` should be a full path.
    const char* argv[] = {program.c_str(), address.c_str(), nullptr};
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD the player is started through an intermediate child
    // that GLib reaps, so it lives on by itself.
    const auto flags = GSpawnFlags(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                                   G_SPAWN_STDERR_TO_DEV_NULL);
    if (g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags,
                      [](gpointer) { setsid(); }, nullptr, nullptr, &error)) {
        return {};
    }
    return takeMessage(error);
}

}  // namespace videocaller
