#include "processors/VideoHls.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>

#include "processors/ResourcesDramaSeries.h"
#include "processorsFFmpeg/FileStamp.h"
#include "processorsFFmpeg/HlsM3u8.h"
#include "processorsFFmpeg/HlsPlaylist.h"
#include "processorsFFmpeg/HlsSegment.h"
#include "processorsFFmpeg/MediaWork.h"
#include "utils/RegularFile.h"

namespace processors {

namespace {

using Built = utils::Result<std::string>;

// Playlists being built right now, by path: a second request for the same path waits for the
// first build instead of probing the video again.
Built buildOnce(const std::string& path, const std::function<Built()>& build) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_future<Built>> building;
    std::promise<Built> promise;
    std::shared_future<Built> running;
    {
        std::lock_guard lock(mutex);
        auto it = building.find(path);
        if (it != building.end()) {
            running = it->second;
        } else {
            building.emplace(path, promise.get_future().share());
        }
    }
    if (running.valid()) return running.get();
    Built result = build();
    promise.set_value(result);
    std::lock_guard lock(mutex);
    building.erase(path);
    return result;
}

// Larger than any real playlist (a few hundred bytes per segment).
constexpr std::size_t kMaxPlaylistBytes = 16u << 20;

// Only a regular file inside the video's folder is a stored playlist; it is opened without
// blocking and read within the bound. Anything else in its place (a FIFO, a device, a link
// leading out of the folder) fails the request.
utils::Result<std::string> readPlaylist(const std::string& path) {
    auto bytes = utils::readRegularFile(path, kMaxPlaylistBytes);
    if (!bytes) return utils::Error::plain("读取m3u8文件失败: " + bytes.error().text());
    return bytes;
}

}  // namespace

utils::Result<std::string> VideoHls::GetVideoM3u8(const std::string& dramaSeriesId, const std::string& peer,
                                                   const std::function<bool()>& wanted) const {
    auto episode = ResourcesDramaSeries{}.Info(dramaSeriesId);
    if (!episode) return episode.error();
    const std::string path = episode->src + ".m3u8";
    if (const auto stored = processorsFFmpeg::FileStamp::of(path)) {
        auto text = readPlaylist(path);
        if (!text || !processorsFFmpeg::PlaylistOutdated(*text, stored->mtimeNs,
                                                         processorsFFmpeg::FileStamp::of(episode->src)))
            return text;
    } else if (errno != ENOENT) {
        return utils::Error::plain("检查文件状态时出错: stat " + path + ": " + std::strerror(errno));
    }
    auto built = buildOnce(path, [&]() -> Built {
        auto turn = processorsFFmpeg::MediaWork::server().take(peer);
        if (!turn) return processorsFFmpeg::mediaBusy();
        return processorsFFmpeg::M3U8{}.CreateM3u8File(dramaSeriesId, episode->src, path, wanted);
    });
    if (built.error().is(processorsFFmpeg::mediaBusy())) return built.error();
    if (!built) return utils::Error::plain("创建m3u8文件失败: " + built.error().text());
    return built;
}

utils::Error VideoHls::PlayVideoM3u8(http::Context& c, const std::string& dramaSeriesId, double start,
                                     double duration) const {
    auto episode = ResourcesDramaSeries{}.Info(dramaSeriesId);
    if (!episode) return episode.error();
    auto command = processorsFFmpeg::M3U8{}.PlayVideoM3u8(episode->src, start, duration,
                                                         std::make_shared<platform::CancelToken>());
    if (!command) return command.error();
    // its ffmpeg's memory counts from before it starts
    auto turn = processorsFFmpeg::admitMediaWork(c, command->memory);
    if (!turn) return {};
    if (auto err = processorsFFmpeg::StreamSegment(c, command->command)) return err;
    processorsFFmpeg::holdWhileStreaming(c, std::move(*turn));
    return {};
}

}  // namespace processors
