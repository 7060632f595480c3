#include "processorsFFmpeg/ProbeMemo.h"

namespace processorsFFmpeg {

ProbeMemo& ProbeMemo::shared() {
    static ProbeMemo memo;
    return memo;
}

std::optional<ProbeMemo::Key> ProbeMemo::keyOf(const std::string& video, const std::string& ffprobe) {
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

void ProbeMemo::remember(Key key, const VideoFormatInfo& info) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.insert_or_assign(std::move(key), info);
}

}  // namespace processorsFFmpeg
