/*
 * Writes a fixed list of files to a temporary folder and reads such a folder back into a sorted
 * in-memory file system. The list is also what tests compare answers with, so a changed entry
 * changes both sides. The folder must exist while LoadedFs is constructed, but not afterwards,
 * since the contents are copied into storage_.
 */
#include "hosting/Fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace hostingtest {

namespace {
std::string binaryBytes() {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // Covers all 256 byte values, then 0 to 43 once more.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
    bytes += std::string("\0\"\\\?\?=\x7f", 7);
    return bytes;
}
}  // namespace

const std::vector<FixtureFile>& fixtureFiles() {
    static const std::vector<FixtureFile> files = {
        {"index.html", "<!doctype html><html lang=\"\" class=\"dark\"><title>Trovix</title>"
                       "<script type=\"module\" crossorigin src=\"/assets/index-Ab12.js\"></script></html>"},
        {"assets/index-Ab12.js", "console.log(\"入口\");\n"},
        {"assets/index-Cd34.css", "body{color:#fff}"},
        {"assets/icon32-Ef56.png", binaryBytes()},
        {"icon32.png", binaryBytes()},
        {"favicon.ico", std::string("\0\0\1\0\2\0", 6)},
        {"emptyPhoto.jpg", "\xff\xd8\xff\xe0jpeg"},
        {"photo.jpeg", "\xff\xd8\xff\xe1jpeg"},
        {"anim.gif", "GIF89a"},
        {"logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
        {"SHOUT.PNG", "capital extension"},
        {"video_caller.zip", "PK\3\4"},
        {"LICENSE", "no extension"},
        {"empty.txt", ""},
    };
    return files;
}

FixtureFolder::FixtureFolder() {
    // mkdtemp overwrites the X characters in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "trovix-hosting-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    for (const auto& f : fixtureFiles()) {
        auto target = path_ / f.path;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << f.content;
    }
}

FixtureFolder::~FixtureFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

LoadedFs::LoadedFs(const std::filesystem::path& folder, const std::string& folderName) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        // An empty file inserts nothing and sets the stream's fail bit, but str() still gives an
        // empty string, and the next file gets a new stream.
        content << in.rdbuf();
        auto relative = std::filesystem::relative(entry.path(), folder).generic_string();
        storage_.emplace_back(folderName + "/" + relative, content.str());
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable. Filling
    // files_ comes after it, when the strings in storage_ no longer move.
    std::sort(storage_.begin(), storage_.end());
    for (const auto& [path, content] : storage_) files_.push_back({path, content});
    fs_ = routers::EmbeddedFs(files_);
}

}  // namespace hostingtest
