// Plain helpers of the request and response types; kept free of Beast/Asio so that every user
// of Context.h links them cheaply.
#include <algorithm>

#include "http/Context.h"
#include "http/HeaderParams.h"
#include "http/UrlCoding.h"

namespace http {
// Bytes compare as unsigned char once ASCII capitals are lowered, so the order does not depend on
// whether the platform's char is signed. Names that differ only in ASCII case are equivalent keys:
// "etag" finds "ETag".
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(asciiLower(x)) < static_cast<unsigned char>(asciiLower(y));
    });
}

std::string Request::header(std::string_view name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string{} : it->second;
}

// Goes through the items of all Cookie headers in turn and returns at the first with this name, so
// a later duplicate is not seen.
std::optional<std::string> Request::cookie(std::string_view name) const {
    auto [begin, end] = headers.equal_range(std::string_view("Cookie"));
    for (auto it = begin; it != end; ++it) {
        for (std::string_view item : splitList(it->second, ';')) {
            std::size_t eq = item.find('=');
            // Without "=", eq is npos and the whole item is the name: `flag` gives a present but
            // empty value, not nullopt.
            if (trimBlanks(item.substr(0, eq)) != name) continue;
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : trimBlanks(item.substr(eq + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // Values are query-escaped by the setter; a value that is not stays as sent.
            auto decoded = percentDecode(value, true);
            return decoded ? *decoded : std::string(value);
        }
    }
    return std::nullopt;
}

// The query string is parsed anew on each call; a handler that needs many values pays for that
// each time.
std::optional<std::string> Request::query(std::string_view name) const {
    for (auto& [key, value] : parseQuery(rawQuery))
        if (key == name) return value;
    return std::nullopt;
}

std::string Request::param(std::string_view name) const {
    for (auto& [key, value] : pathParams)
        if (key == name) return value;
    return {};
}

// The pointer leads into formParts and dangles once that vector is changed or the request is gone.
const FormPart* Request::formPart(std::string_view name) const {
    for (const FormPart& part : formParts)
        if (part.name == name) return &part;
    return nullptr;
}

void Response::setHeader(std::string name, std::string value) {
    // Removes all values of the name in whatever case, and must run before the name is moved from.
    headers.erase(name);
    headers.emplace(std::move(name), std::move(value));
}

void Response::addHeader(std::string name, std::string value) {
    headers.emplace(std::move(name), std::move(value));
}

void Response::text(int statusCode, std::string contentType, std::string content) {
    status = statusCode;
    if (!contentType.empty()) setHeader("Content-Type", std::move(contentType));
    body = std::move(content);
    // The body counts only when neither file nor stream is set, so what an earlier call left there
    // has to go.
    file.reset();
    stream.reset();
    markWritten();
}

void Response::redirect(int statusCode, std::string location) {
    status = statusCode;
    setHeader("Location", std::move(location));
    body.clear();
    file.reset();
    stream.reset();
    markWritten();
}

void Response::sendFile(std::filesystem::path path, std::shared_ptr<OpenedFile> opened) {
    // A fresh FileBody: `conditional` is true again and a slice set by an earlier sendFileRange is
    // forgotten. The status stays as it was.
    file.emplace();
    file->path = std::move(path);
    file->opened = std::move(opened);
    stream.reset();
    markWritten();
}

void Response::sendFileRange(int statusCode, std::filesystem::path path, std::uint64_t offset,
                             std::uint64_t length, std::shared_ptr<OpenedFile> opened) {
    status = statusCode;
    file.emplace();
    file->path = std::move(path);
    file->opened = std::move(opened);
    file->conditional = false;
    file->offset = offset;
    file->length = length;
    stream.reset();
    markWritten();
}

void Response::sendStream(int statusCode, std::string contentType, std::shared_ptr<StreamSource> source) {
    status = statusCode;
    if (!contentType.empty()) setHeader("Content-Type", std::move(contentType));
    file.reset();
    stream = std::move(source);
    markWritten();
}

void Response::streamHead(int statusCode, std::string contentType) {
    sendStream(statusCode, std::move(contentType), nullptr);
    // With a null source the answer looks like one with a plain body; this flag tells the two
    // apart.
    streamHead_ = true;
}

void Response::sandboxContent() {
    setHeader("Content-Security-Policy", "sandbox");
    setHeader("X-Content-Type-Options", "nosniff");
}

// Gives null for an unknown key. Map nodes do not move, so the pointer survives later set() calls
// for other keys, while one for the same key changes the value it points to.
const std::any* Context::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

}  // namespace http
