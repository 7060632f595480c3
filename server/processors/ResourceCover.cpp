#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Config.h"
#include "core/Id.h"
#include "errorMessage/ErrorData.h"
#include "processors/Resources.h"
#include "utils/File.h"
#include "utils/Image.h"

namespace processors {

namespace {

// The cover folder of a files base. The id must be one path element so that no request can
// place or remove a file outside the picture folder.
utils::Result<std::string> coverFolder(const std::string& filesBasesId) {
    if (!utils::IsSinglePathElement(filesBasesId)) {
        return utils::Error::plain("invalid files base id for a picture folder: \"" + filesBasesId + "\"");
    }
    return utils::CleanPath(core::GetConfig()->system.filePath + "/resCoverPoster/" + filesBasesId);
}

}  // namespace

utils::Result<std::string> Resources::SaveResourcePhoto(const datatype::ReqParam_Resource& req) const {
    if (req.photoBase64.empty() || req.resource.filesBases_id.empty()) return std::string();
    auto folder = coverFolder(req.resource.filesBases_id);
    if (!folder) return errorMessage::Err_Resources_Save_Photo_Failed.WithError(folder.error());
    std::string name = core::GenerateUniqueID() + ".jpg";
    if (auto err = utils::SaveBase64AsImage(req.photoBase64, *folder + "/" + name)) {
        return errorMessage::Err_Resources_Save_Photo_Failed.WithError(err);
    }
    return name;
}

utils::Error Resources::DeleteResourcePhoto(const std::string& filesBasesId, const std::string& photoName) const {
    if (photoName.empty()) return {};
    auto folder = coverFolder(filesBasesId);
    if (!folder) return errorMessage::Err_Resources_Delete_Photo_Failed.WithError(folder.error());
    if (!utils::IsSinglePathElement(photoName)) {
        return errorMessage::Err_Resources_Delete_Photo_Failed.WithError(
            utils::Error::plain("invalid picture name: \"" + photoName + "\""));
    }
    std::string path = *folder + "/" + photoName;
    // unlink never removes a folder.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return errorMessage::Err_Resources_Delete_Photo_Failed.WithError(
            utils::Error::plain("remove " + path + ": " + std::strerror(errno)));
    }
    return {};
}

}  // namespace processors
