/*
 * Finds a MIME type in two independent ways: from a file name's extension through a table, or from
 * the first bytes of the content. Sniffing runs from the most specific test to the least: fixed
 * signatures, the MP4 box, HTML and XML openings, then binary bytes, JSON and plain text. The
 * first hit decides, so the order of the tests and of the signature table is part of the result.
 * The extension lookup can come back empty, whereas sniffing always names a type.
 */
#include "http/ContentType.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace http {
namespace {

// Keys are lower case and include the dot, the form contentTypeByExtension builds before its
// lookup. The table is built once, on the first call.
const std::unordered_map<std::string, std::string>& extensionTable() {
    static const std::unordered_map<std::string, std::string> table{
        {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".json", "application/json"},
        {".map", "application/json"}, {".txt", "text/plain; charset=utf-8"},
        {".xml", "text/xml; charset=utf-8"}, {".csv", "text/csv; charset=utf-8"},
        {".vtt", "text/vtt; charset=utf-8"}, {".srt", "application/x-subrip"},
        {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"},
        {".gif", "image/gif"}, {".webp", "image/webp"}, {".avif", "image/avif"},
        {".bmp", "image/bmp"}, {".svg", "image/svg+xml"}, {".ico", "image/vnd.microsoft.icon"},
        {".mp4", "video/mp4"}, {".m4v", "video/x-m4v"}, {".webm", "video/webm"},
        {".mkv", "video/x-matroska"}, {".avi", "video/x-msvideo"}, {".mov", "video/quicktime"},
        {".wmv", "video/x-ms-wmv"}, {".flv", "video/x-flv"}, {".ts", "video/mp2t"},
        {".m3u8", "application/vnd.apple.mpegurl"}, {".mp3", "audio/mpeg"},
        {".m4a", "audio/mp4"}, {".aac", "audio/aac"}, {".flac", "audio/flac"},
        {".wav", "audio/wav"}, {".ogg", "audio/ogg"}, {".opus", "audio/ogg"},
        {".pdf", "application/pdf"}, {".zip", "application/zip"},
        {".gz", "application/gzip"}, {".7z", "application/x-7z-compressed"},
        {".rar", "application/vnd.rar"}, {".tar", "application/x-tar"},
        {".wasm", "application/wasm"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
        {".ttf", "font/ttf"}, {".otf", "font/otf"}, {".eot", "application/vnd.ms-fontobject"},
    };
    return table;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Only s is folded to upper case, so a prefix containing lower-case letters could never match.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool isWhitespace(unsigned char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Bytes that never occur in text (the "binary data bytes" of the MIME sniffing rules).
bool isBinaryByte(unsigned char c) {
    // Tab, line feed, form feed, carriage return and escape (0x1B) are the control codes left out
    // here. Bytes from 0x80 up pass too, so UTF-8 text is not taken for binary.
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

struct Signature {
    std::string_view magic;
    // When present, it must be as long as magic, because matches indexes both with the same
    // position.
    std::string_view mask;  // empty: all bits count
    const char* type;
};

bool matches(std::string_view data, const Signature& sig) {
    if (data.size() < sig.magic.size()) return false;
    for (std::size_t i = 0; i < sig.magic.size(); ++i) {
        unsigned char m = sig.mask.empty() ? 0xFF : static_cast<unsigned char>(sig.mask[i]);
        // The mask is applied to the data alone, so magic must hold 0 wherever the mask does. In a
        // RIFF file, bytes 4 to 7 become 0 and equal the zeros in the magic, whatever they held.
        if ((static_cast<unsigned char>(data[i]) & m) != static_cast<unsigned char>(sig.magic[i])) return false;
    }
    return true;
}

using namespace std::string_view_literals;

// The sv suffix keeps zero bytes inside the literals; built from a plain char pointer, a view
// would end at the first one. Keep the array size equal to the number of entries: a spare element
// would have an empty magic, match any input and return a null type.
const std::array<Signature, 24> kSignatures{{
    {"%PDF-"sv, {}, "application/pdf"},
    {"%!PS-Adobe-"sv, {}, "application/postscript"},
    {"\xFE\xFF"sv, {}, "text/plain; charset=utf-16be"},
    {"\xFF\xFE"sv, {}, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF"sv, {}, "text/plain; charset=utf-8"},
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    {"BM"sv, {}, "image/bmp"},
    {"GIF87a"sv, {}, "image/gif"},
    {"GIF89a"sv, {}, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    {"RIFF\x00\x00\x00\x00AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"},
    {"\x1A\x45\xDF\xA3"sv, {}, "video/webm"},
    {"OggS\x00"sv, {}, "application/ogg"},
    {"ID3"sv, {}, "audio/mpeg"},
    {"fLaC"sv, {}, "audio/flac"},
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
    {"PK\x03\x04"sv, {}, "application/zip"},
    {"Rar!\x1A\x07"sv, {}, "application/x-rar-compressed"},
    {"\x00\x61\x73\x6D"sv, {}, "application/wasm"},
    {"wOFF"sv, {}, "font/woff"},
}};

// ISO base media files: a "ftyp" box whose major or compatible brands start with "mp4".
bool isMp4(std::string_view d) {
    // The shortest useful input holds the size (4 bytes), "ftyp" (4) and the major brand (4).
    if (d.size() < 12) return false;
    // The size is big-endian and counts the whole box: 00 00 00 18 gives 24.
    std::size_t boxSize = (static_cast<unsigned char>(d[0]) << 24) | (static_cast<unsigned char>(d[1]) << 16) |
                          (static_cast<unsigned char>(d[2]) << 8) | static_cast<unsigned char>(d[3]);
    // The box must lie completely within the bytes given, so the loop below can read up to
    // boxSize.
    if (d.size() < boxSize || boxSize % 4 != 0 || d.substr(4, 4) != "ftyp") return false;
    // Brands are four bytes each. With a box of 24, offsets 8, 16 and 20 are compared; a size of 0
    // skips the loop and gives false.
    for (std::size_t i = 8; i + 3 <= boxSize; i += 4) {
        if (i == 12) continue;  // the minor version is not a brand
        if (d.substr(i, 3) == "mp4") return true;
    }
    return false;
}

// A text that opens like a JSON object or array ("[Script Info]" does not).
bool looksLikeJson(std::string_view t) {
    if (t.empty() || (t.front() != '{' && t.front() != '[')) return false;
    char open = t.front();
    t.remove_prefix(1);
    while (!t.empty() && isWhitespace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    // A lone bracket, with or without whitespace after it, counts as JSON.
    if (t.empty()) return true;
    char c = t.front();
    // An object can only continue with a quoted key or its end.
    if (open == '{') return c == '"' || c == '}';
    // An array may continue with its end or the first character of any JSON value: "[1" passes,
    // "[S" fails.
    return c == ']' || c == '{' || c == '[' || c == '"' || c == '-' || c == 't' || c == 'f' ||
           c == 'n' || (c >= '0' && c <= '9');
}

bool isHtml(std::string_view d) {
    static constexpr std::array<std::string_view, 17> tags{
        "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT",
        "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--"};
    for (std::string_view tag : tags) {
        // The byte after the tag must exist, so input that ends right at the tag is no match. That
        // byte also separates tags sharing a beginning: "<body>" fails "<B" because of the "o" and
        // matches later at "<BODY".
        if (!startsWithNoCase(d, tag) || d.size() == tag.size()) continue;
        char next = d[tag.size()];
        if (next == ' ' || next == '>') return true;
    }
    return false;
}

}  // namespace

// Only the last extension counts, so "a.tar.gz" is looked up as ".gz". An unknown or absent one
// gives an empty string.
std::string contentTypeByExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = extensionTable().find(ext);
    return it == extensionTable().end() ? std::string{} : it->second;
}

std::string sniffContentType(std::string_view head) {
    head = head.substr(0, std::min(head.size(), kSniffBytes));
    for (const Signature& sig : kSignatures)
        if (matches(head, sig)) return sig.type;
    if (isMp4(head)) return "video/mp4";

    // Leading whitespace is skipped for the text tests only; signatures and the MP4 box must start
    // at the first byte.
    std::string_view text = head;
    while (!text.empty() && isWhitespace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (isHtml(text)) return "text/html; charset=utf-8";
    if (startsWith(text, "<?xml")) return "text/xml; charset=utf-8";

    // This has to follow the signatures, since many binary formats, and UTF-16 text with its byte
    // order mark, contain such bytes. It scans head, not only the trimmed text.
    if (std::any_of(head.begin(), head.end(), [](char c) { return isBinaryByte(static_cast<unsigned char>(c)); }))
        return "application/octet-stream";
    if (looksLikeJson(text)) return "application/json";
    // Empty input fails every test above and ends here as well.
    return "text/plain; charset=utf-8";
}

}  // namespace http
