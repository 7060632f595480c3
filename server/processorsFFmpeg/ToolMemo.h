#pragma once
// The media tool lookup's results, remembered while nothing they depend on has changed, so that a
// request does not search PATH (a stat per folder) and check the tool on every call.
//
// Before a lookup runs, the folders that can decide it are watched with inotify: the working
// directory, its "ffmpeg" folder and every PATH folder (the nearest existing parent of one that
// does not exist). An entry created, removed, renamed or changed in its attributes in one of
// them forgets everything remembered; the kernel queues the event before the change returns, so
// a tool placed, replaced or removed is seen by the next lookup. A found tool's file is watched
// too (rewritten in place, its attributes changed), with the folders of the links that lead to it.
// A remembered path also needs the same PATH and the same working directory.
// When inotify or a watch is not available, every call runs the lookup.
#include <functional>
#include <optional>
#include <string>

#include "processorsFFmpeg/FileStamp.h"

#include "utils/Error.h"

namespace processorsFFmpeg {

// The path `lookup` gives for `tool`: remembered from an earlier success while it holds,
// otherwise from `lookup()` (run without any lock held), remembered when it succeeds.
utils::Result<std::string> RememberedLookup(const std::string& tool,
                                            const std::function<utils::Result<std::string>()>& lookup);

// The path remembered for `tool` while it holds, with no lookup when it does not: for callers
// that must not wait for a tool check.
std::optional<std::string> RememberedPath(const std::string& tool);

// The stamp of the file `path` as the last lookup of `tool` found it unchanged; none when that
// lookup did not give `path` from the memo. No system call: a caller that has just looked the
// tool up learns its stamp without a stat of its own.
std::optional<FileStamp> RememberedStamp(const std::string& tool, const std::string& path);

}  // namespace processorsFFmpeg
