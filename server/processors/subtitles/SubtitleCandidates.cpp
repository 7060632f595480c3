/*
 * Turns a video path into an ordered list of neighbouring subtitle paths by string work alone,
 * then opens them in turn until one passes. Client-supplied language and format are checked before
 * they become part of a path, and the size limit is applied to the opened descriptor.
 */
#include "processors/subtitles/SubtitleCandidates.h"

#include <sys/stat.h>

#include <cstdint>

#include "utils/Beneath.h"
#include "utils/RegularFile.h"

namespace processors::subtitle {

namespace {

constexpr const char* kExtensions[] = {".srt", ".ass", ".ssa", ".vtt"};

bool namesNoFile(const std::string& part) {
    // The explicit length 3 keeps the NUL in the searched set; without it the string would end
    // before that character.
    return part.find_first_of(std::string("/\\\0", 3)) != std::string::npos || part.find("..") != std::string::npos;
}

// A teletext stream (".ts" in any letter case) goes to ffmpeg and is never read whole.
bool isTeletext(const std::string& path) {
    return path.size() >= 3 && path[path.size() - 3] == '.' && (path[path.size() - 2] | 0x20) == 't' &&
           (path[path.size() - 1] | 0x20) == 's';
}

bool isCandidate(const std::string& path) {
    utils::FdCloser fd(utils::openRegularFile(path));
    struct stat st {};
    // The descriptor is tested first, so fstat runs only on a file that opened.
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return false;
    return isTeletext(path) || static_cast<std::uint64_t>(st.st_size) <= kMaxSubtitleBytes;
}

}  // namespace

std::vector<std::string> SubtitleCandidates(const std::string& videoSrc, const std::string& lang,
                                            const std::string& format) {
    const auto slash = videoSrc.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? videoSrc : videoSrc.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : videoSrc.substr(0, slash + 1);
    // The dot is sought in the name only, so "/a.b/film" stays whole while "/v/ep.1.mkv" gives
    // "/v/ep.1".
    const auto dot = name.rfind('.');
    const std::string base = folder + (dot == std::string::npos ? name : name.substr(0, dot));

    std::vector<std::string> out;
    auto addAll = [&](const std::string& stem) {
        if (!format.empty()) {
            // A refused format adds nothing and does not fall back to the known extensions, so the
            // list ends up empty.
            if (!namesNoFile(format)) out.push_back(stem + "." + format);
            return;
        }
        for (const char* ext : kExtensions) out.push_back(stem + ext);
    };
    if (!lang.empty() && !namesNoFile(lang)) addAll(base + "." + lang);
    addAll(base);
    return out;
}

utils::Result<std::string> FindLocalizedSubtitleFile(const std::string& videoSrc, const std::string& lang,
                                                     const std::string& format) {
    for (const auto& path : SubtitleCandidates(videoSrc, lang, format)) {
        if (isCandidate(path)) return path;
    }
    return utils::Error::plain("no subtitle file found");
}

}  // namespace processors::subtitle
