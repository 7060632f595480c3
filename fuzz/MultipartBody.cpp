// A multipart/form-data body, split into pieces at places taken from the input itself: the
// reader must give the same parts wherever the body is split, keep plain fields within their
// bound and leave no temporary file behind.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzEntry.h"
#include "http/MultipartReader.h"

namespace fuzz {
namespace {

constexpr std::size_t kFieldBytes = 4096;

const std::filesystem::path& tempDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("trovix-fuzz-multipart-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(tempDir(), ec);
        });
        return d;
    }();
    return dir;
}

struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<std::pair<std::string, std::uint64_t>> parts;  // name, size of value or file
};

Outcome read(std::string_view body, std::size_t step) {
    Outcome out;
    http::MultipartReader reader("XyZ", tempDir(), kFieldBytes, 50);
    for (std::size_t at = 0; at < body.size(); at += step) reader.feed(body.substr(at, step));
    out.ok = reader.finish();
    out.error = reader.error();
    std::size_t fieldBytes = 0;
    for (const http::FormPart& p : reader.parts()) {
        out.parts.emplace_back(p.name, p.fileName.empty() ? p.value.size() : p.size);
        if (p.fileName.empty()) fieldBytes += p.value.size();
        else FUZZ_CHECK(std::filesystem::file_size(p.tempFile) == p.size);
    }
    FUZZ_CHECK(fieldBytes <= kFieldBytes);
    return out;
}

}  // namespace

int multipartBody(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t step = 1 + data[0] % 64;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    Outcome whole = read(body, body.size() + 1);
    Outcome pieces = read(body, step);
    FUZZ_CHECK(whole.ok == pieces.ok);
    FUZZ_CHECK(whole.error == pieces.error);
    FUZZ_CHECK(whole.parts == pieces.parts);
    FUZZ_CHECK(std::filesystem::is_empty(tempDir()));  // the readers removed their files
    return 0;
}

}  // namespace fuzz

TROVIX_FUZZ_ENTRY(fuzz::multipartBody)
