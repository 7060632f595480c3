/*
 * Serves repeated probes from a mutex-guarded map keyed by both paths and both file stamps, so a
 * changed file simply misses and nothing has to be invalidated.
 */
#include "processorsFFmpeg/ProbeMemo.h"

#include "processorsFFmpeg/ToolMemo.h"

namespace processorsFFmpeg {

ProbeMemo& ProbeMemo::shared() {
    static ProbeMemo memo;
    return memo;
}

std::optional<ProbeMemo::Key> ProbeMemo::keyOf(const std::string& video, const std::string& ffprobe) {
    // Stamps taken ahead of the probe keep a file that changes during it from being matched later:
    // the result lies under the old stamp.
    auto videoStamp = FileStamp::of(video);
    auto toolStamp = FileStamp::of(ffprobe);
    if (!videoStamp || !toolStamp) return std::nullopt;
    return Key{video, *videoStamp, ffprobe, *toolStamp};
}

std::optional<VideoFormatInfo> ProbeMemo::find(const Key& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::optional<VideoFormatInfo> ProbeMemo::findStamped(const std::string& video, const FileStamp& videoStamp,
                                                      const std::string& ffprobe) {
    auto toolStamp = RememberedStamp("ffprobe", ffprobe);
    if (!toolStamp) return std::nullopt;
    return find(Key{video, videoStamp, ffprobe, *toolStamp});
}

void ProbeMemo::remember(Key key, const VideoFormatInfo& info) {
    std::lock_guard lock(mutex_);
    // At 1024 entries the whole map goes before the insert, even when the key is already present.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.insert_or_assign(std::move(key), info);
}

}  // namespace processorsFFmpeg
