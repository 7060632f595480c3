#pragma once
// A small built-client folder made at test time, and an in-memory embedded file system over it.
#include <filesystem>
#include <string>
#include <vector>

#include "routers/EmbeddedFolder.h"

namespace hostingtest {

struct FixtureFile {
    std::string path;  // relative to the folder, "/" separated
    std::string content;
};

// The fixture's files: an index page, hashed assets, pictures with every extension of the
// content-type table, one in capitals, and files whose extensions are not in the table.
const std::vector<FixtureFile>& fixtureFiles();

// Writes the fixture into a fresh temporary folder and removes it again on destruction.
class FixtureFolder {
public:
    FixtureFolder();
    ~FixtureFolder();
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Loads a folder into memory as the embedded folder `folderName` (what the generated source
// holds for web/dist).
class LoadedFs {
public:
    LoadedFs(const std::filesystem::path& folder, const std::string& folderName);
    const routers::EmbeddedFs& fs() const { return fs_; }

private:
    std::vector<std::pair<std::string, std::string>> storage_;
    std::vector<routers::EmbeddedFile> files_;
    routers::EmbeddedFs fs_{{}};
};

}  // namespace hostingtest
