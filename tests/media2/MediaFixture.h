#pragma once
// Shared pieces of the media tests: a catalogue row for a file on disk, fixture files in a
// temporary folder, and charset encoding through iconv.
#include <filesystem>
#include <string>
#include <vector>

#include "models/Entities.h"

namespace mediatest {

// A new resource (in a new files base id) whose episodes have these sources; gives the
// resource as the service reads it back (episodes in order).
models::Resources addResourceWithEpisodes(const std::string& title, const std::vector<std::string>& srcs,
                                          const std::string& filesBasesId = "");
// The id of a new episode with this source.
std::string addEpisode(const std::string& src);

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

// UTF-8 text in another charset ("GBK", "BIG5", "UTF-16LE", ...), through iconv(3).
std::string encode(const std::string& utf8, const std::string& charset);

// A fresh temporary folder, removed by the destructor.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace mediatest
