/*
 * Opens an episode's file or its folder with the default program of the machine the server runs
 * on, and records plays. The opening methods ask the server switch first, then load the row, take
 * a source path from it and pass that to the platform opener; the two that start from a resource
 * also look for the path on disk. PlayUpdate does not ask the switch, as it only writes to the
 * database.
 */
#include "processors/Play.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/Config.h"
#include "platform/Opener.h"
#include "processors/Resources.h"
#include "processors/ResourcesDramaSeries.h"

namespace processors {
namespace {

// The result points into `resource` and is valid only while that object lives and its episode list
// is unchanged. It is null when the list is not loaded or empty, or when the id is not in it.
const models::ResourcesDramaSeries* findEpisode(const models::Resources& resource, const std::string& dramaSeriesId) {
    if (!resource.dramaSeries || resource.dramaSeries->empty()) return nullptr;
    if (dramaSeriesId.empty()) return &resource.dramaSeries->front();
    for (const auto& episode : *resource.dramaSeries)
        if (episode.id == dramaSeriesId) return &episode;
    return nullptr;
}

// The folder part of a path: up to its last separator.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "/a/b.mkv" gives "/a", "b.mkv" gives ".", and "/b.mkv" gives "/": with the separator at
    // position 0 one character is kept, since an empty path would name no folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

utils::Error Play::AllowServerOpenFile() const {
    if (core::GetConfig()->general.notAllowServerOpenFile)
        return errorMessage::Err_Current_Server_Has_Been_Set_To_Disallow_This_Peration;
    return {};
}

utils::Result<std::string> Play::getPlaySource(const models::Resources& resource,
                                               const std::string& dramaSeriesId) const {
    const auto* episode = findEpisode(resource, dramaSeriesId);
    if (!episode || episode->src.empty()) return errorMessage::Err_Resources_Play_DramaSeries_Not_Found;
    return episode->src;
}

utils::Error Play::checkPlaySourceExists(const std::string& playSrc) const {
    struct stat st {};
    // ENOTDIR means that a part of the path meant as a folder is a file. Other failures, such as a
    // denied folder (EACCES), do not prove the file is missing, so they pass and the outcome is
    // left to the opener.
    if (::stat(playSrc.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return errorMessage::Err_Resources_Play_Src_Error;
    return {};
}

utils::Error Play::PlayOpenResource(const std::string& resourceId, const std::string& dramaSeriesId) const {
    if (auto err = AllowServerOpenFile()) return err;
    auto resource = Resources{}.Info(resourceId);
    if (!resource) return resource.error();
    auto src = getPlaySource(*resource, dramaSeriesId);
    if (!src) return src.error();
    if (auto err = checkPlaySourceExists(*src)) return err;
    return platform::openWithDefaultApp(*src);
}

utils::Error Play::PlayOpenDramaSeries(const std::string& dramaSeriesId) const {
    if (auto err = AllowServerOpenFile()) return err;
    auto episode = ResourcesDramaSeries{}.Info(dramaSeriesId);
    if (!episode) return episode.error();
    return platform::openWithDefaultApp(episode->src);
}

utils::Error Play::PlayOpenResourceFolder(const std::string& resourceId) const {
    if (auto err = AllowServerOpenFile()) return err;
    auto resource = Resources{}.Info(resourceId);
    if (!resource) return resource.error();
    // Without an episode id the first episode decides which folder opens, even when others lie
    // elsewhere.
    auto src = getPlaySource(*resource, "");
    if (!src) return src.error();
    if (auto err = checkPlaySourceExists(*src)) return err;
    return platform::openWithDefaultApp(folderOf(*src));
}

utils::Error Play::PlayUpdate(const std::string& resourceId, const std::string& dramaSeriesId) const {
    auto resource = Resources{}.Info(resourceId);
    if (!resource) return resource.error();
    std::string file;
    if (!dramaSeriesId.empty()) {
        // An id that matches no episode leaves `file` empty and the play is still recorded, while
        // a request without an id fails when the resource has no episodes.
        if (const auto* episode = findEpisode(*resource, dramaSeriesId)) file = episode->src;
    } else {
        const auto* first = findEpisode(*resource, "");
        if (!first) return utils::Error::plain("没有找到播放剧集");
        file = first->src;
    }
    return Resources{}.UpdateResourcePlay(*resource, file);
}

}  // namespace processors
