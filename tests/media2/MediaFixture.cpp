/*
 * Sets up what the media tests run on: catalogue rows, files on disk and text in other charsets. A
 * resource is created through processors::Resources, after a files base row has been written when
 * the caller names none, and the ids of its episodes are read from what that call gives back.
 * Failed setup steps throw, so a test stops there and not at a later, misleading assertion. Two
 * failures stay quiet: readFile gives an empty string for a file it cannot open, and the TempDir
 * destructor ignores errors.
 */
#include "MediaFixture.h"

#include <iconv.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/Database.h"
#include "core/Id.h"
#include "db/Session.h"
#include "models/Entities.h"
#include "processors/Resources.h"

namespace mediatest {

models::Resources addResourceWithEpisodes(const std::string& title, const std::vector<std::string>& srcs,
                                          const std::string& filesBasesId) {
    datatype::ReqParam_Resource req;
    req.resource.filesBases_id = filesBasesId;
    if (filesBasesId.empty()) {
        // resources are written only into a files base that exists
        models::FilesBases base;
        base.name = "files base of " + title;
        base.id = core::GenerateUniqueID();
        db::Session s = core::DBS();
        if (auto err = s.create(base)) throw std::runtime_error("create files base: " + err.text());
        req.resource.filesBases_id = base.id;
    }
    req.resource.mode = "movies";
    req.resource.title = title;
    for (const auto& s : srcs) req.dramaSeries.push_back({"", s});
    auto created = processors::Resources{}.CreateResource(req);
    if (!created) throw std::runtime_error("create resource: " + created.error().text());
    return *created;
}

std::string addEpisode(const std::string& src) { return addResourceWithEpisodes("episode", {src}).dramaSeries->at(0).id; }

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string encode(const std::string& utf8, const std::string& charset) {
    iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open " + charset);
    // Four output bytes for each input byte are enough even for UTF-32, where one ASCII byte
    // becomes four; the 16 spare bytes leave room for a byte-order mark.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* dst = out.data();
    const auto r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv to " + charset);
    out.resize(out.size() - outLeft);
    return out;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trovix-media-XXXXXX").string();
    // mkdtemp replaces the X characters inside tmpl itself, so path may be set only after the
    // call.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

}  // namespace mediatest
