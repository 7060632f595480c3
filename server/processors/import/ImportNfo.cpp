// NFO metadata of the per-file import: values looked up by element paths in the document's map
// form fill the resource request; tags and performers are found or created at once.
#include "processors/import/ImportNfo.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/Log.h"
#include "processors/import/ImportData.h"
#include "processors/Performer.h"
#include "processors/Tag.h"
#include "utils/File.h"
#include "utils/Image.h"
#include "utils/RegularFile.h"
#include "utils/XmlMap.h"

namespace processors {

namespace {

using Texts = std::vector<std::string>;

// The first path of `roots` whose value is a map; the whole document when `roots` is empty.
const boost::json::object* findRoot(const boost::json::object& doc, const Texts& roots, boost::json::value& holder) {
    if (roots.empty()) return &doc;
    for (const auto& path : roots) {
        holder = utils::XML_getXMLValueByPath(doc, path);
        if (holder.is_object()) return &holder.as_object();
    }
    return nullptr;
}

// The first non-empty text among the paths; lists, maps and blanks count as absent.
void fillFirstText(const boost::json::object& root, const Texts& paths, std::string& field) {
    for (const auto& path : paths) {
        boost::json::value v = utils::XML_getXMLValueByPath(root, path);
        if (v.is_string() && !v.as_string().empty()) {
            field = std::string(v.as_string());
            return;
        }
    }
}

// The texts of the first path that yields any, without empty ones: a tag or performer without a
// name is never created.
Texts firstTexts(const boost::json::object& root, const Texts& paths) {
    for (const auto& path : paths) {
        Texts values = utils::XML_getXMLValuesByPath(root, path);
        if (values.empty()) continue;
        std::erase(values, std::string());
        return values;
    }
    return {};
}

// Appends `id` unless the list holds it: one genre named twice links the tag once.
void appendOnce(Texts& ids, const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

bool isStorablePicture(std::string_view dataUrl) {
    static constexpr std::array<std::string_view, 4> kPrefixes{
        "data:image/png;", "data:image/jpeg;", "data:image/gif;", "data:image/webp;"};
    for (auto prefix : kPrefixes) {
        if (dataUrl.starts_with(prefix)) return true;
    }
    return false;
}

// The first readable picture among the values of the thumb paths, as a data URL, or "".
std::string performerPhoto(const boost::json::object& root, const Texts& paths, const std::string& nfoFolder) {
    for (const auto& path : paths) {
        for (const auto& value : utils::XML_getXMLValuesByPath(root, path)) {
            auto photo = getPerformerImage(value, nfoFolder);
            if (photo) return std::move(*photo);
            core::LogErr(photo.error());
        }
    }
    return "";
}

}  // namespace

utils::Result<std::string> getPerformerImage(const std::string& value, const std::string& nfoFolder) {
    if (value.find("://") != std::string::npos) {
        return utils::Error::plain("本地图片文件不存在: " + value);
    }
    const std::string rel = utils::CleanPath(value.starts_with('/') ? value.substr(1) : value);
    const std::string path = utils::CleanPath(nfoFolder + "/" + rel);
    if (rel == ".." || rel.starts_with("../") || !utils::FileExists(path)) {
        return utils::Error::plain("本地图片文件不存在: " + path);
    }
    auto bytes = utils::readRegularFileBeneath(nfoFolder, rel, kMaxPictureBytes);
    if (!bytes) return utils::Error::plain("读取本地图片文件失败: " + bytes.error().text());
    auto url = utils::ImageBytesToBase64(*bytes);
    if (!url) return utils::Error::plain("转换图片为base64失败: " + url.error().text());
    if (!isStorablePicture(*url)) return utils::Error::plain("读取本地图片文件失败: " + path + ": not a picture");
    return url;
}

utils::Error ImportData::nfo(const std::string& filesBasesId, const std::string& nfoPath,
                             datatype::ReqParam_Resource& req, const datatype::Config_ScanDisk_Nfo& config) const {
    if (!config.nfoStatus || !utils::FileExists(nfoPath)) return {};
    auto text = utils::readRegularFile(nfoPath, kMaxNfoBytes);
    if (!text) {
        core::LogErr(text.error());
        return text.error();
    }
    auto doc = utils::XML_parseXMLToMap(*text);
    if (!doc) return doc.error();
    boost::json::value holder;
    const boost::json::object* root = findRoot(*doc, datatype::textsOf(config.roots), holder);
    if (root == nullptr) return {};

    fillFirstText(*root, datatype::textsOf(config.titles), req.resource.title);
    fillFirstText(*root, datatype::textsOf(config.issueNumbers), req.resource.issueNumber);
    fillFirstText(*root, datatype::textsOf(config.issuingDates), req.resource.issuingDate);
    fillFirstText(*root, datatype::textsOf(config.abstracts), req.resource.abstract);

    Tag tags;
    for (const auto& name : firstTexts(*root, datatype::textsOf(config.tags))) {
        if (auto tag = tags.TagInfoByNameNotFoundCreate(filesBasesId, name)) appendOnce(req.tags, tag->id);
    }

    const std::string photo =
        performerPhoto(*root, datatype::textsOf(config.performerThumbs), utils::GetDirPathFromFilePath(nfoPath));
    Performer performers;
    for (const auto& name : firstTexts(*root, datatype::textsOf(config.performerNames))) {
        if (auto p = performers.PerformerInfoByNameNotFoundCreate(filesBasesId, name, photo)) {
            appendOnce(req.performers, p->id);
        }
    }
    return {};
}

}  // namespace processors
