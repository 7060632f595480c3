// The cover posters of resources: "<filePath>/resCoverPoster/<files base id>/<name>.jpg".
#include "core/Config.h"
#include "core/Id.h"
#include "errorMessage/ErrorData.h"
#include "processors/Resources.h"
#include "utils/ImageFolder.h"

namespace processors {

namespace {

utils::Result<utils::ImageFolder> coverFolder(const std::string& filesBasesId) {
    return utils::ImageFolder::Of(core::GetConfig()->system.filePath, "resCoverPoster", filesBasesId);
}

}  // namespace

utils::Result<std::string> Resources::SaveResourcePhoto(const datatype::ReqParam_Resource& req) const {
    if (req.photoBase64.empty() || req.resource.filesBases_id.empty()) return std::string();
    auto folder = coverFolder(req.resource.filesBases_id);
    if (!folder) return errorMessage::Err_Resources_Save_Photo_Failed.WithError(folder.error());
    std::string name = core::GenerateUniqueID() + ".jpg";
    if (auto err = folder->save(name, req.photoBase64)) return errorMessage::Err_Resources_Save_Photo_Failed.WithError(err);
    return name;
}

utils::Error Resources::DeleteResourcePhoto(const std::string& filesBasesId, const std::string& photoName) const {
    if (photoName.empty()) return {};
    auto folder = coverFolder(filesBasesId);
    if (!folder) return errorMessage::Err_Resources_Delete_Photo_Failed.WithError(folder.error());
    if (auto err = folder->remove(photoName)) return errorMessage::Err_Resources_Delete_Photo_Failed.WithError(err);
    return {};
}

}  // namespace processors
