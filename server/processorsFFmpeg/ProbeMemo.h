#pragma once
// Successful probes, remembered by the video and by the ffprobe whose facts they are (the resident
// probe helper gives ffprobe's facts), each with its file stamp: a probe holds while neither file
// changes. Bounded: emptied when full.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "processorsFFmpeg/FileStamp.h"
#include "processorsFFmpeg/VideoInfo.h"

namespace processorsFFmpeg {

class ProbeMemo {
public:
    using Key = std::tuple<std::string, FileStamp, std::string, FileStamp>;

    static ProbeMemo& shared();

    // The key of `video` probed through `ffprobe`, taken before the probe; none when either
    // file cannot be stat'ed.
    static std::optional<Key> keyOf(const std::string& video, const std::string& ffprobe);

    std::optional<VideoFormatInfo> find(const Key& key);
    // The probe of `video`, whose stamp the caller took from the file it holds open, through the
    // `ffprobe` that the tool lookup has just given: no stat of either file.
    std::optional<VideoFormatInfo> findStamped(const std::string& video, const FileStamp& videoStamp,
                                               const std::string& ffprobe);
    void remember(Key key, const VideoFormatInfo& info);

private:
    static constexpr std::size_t kMaxEntries = 1024;
    std::mutex mutex_;
    std::map<Key, VideoFormatInfo> entries_;
};

}  // namespace processorsFFmpeg
