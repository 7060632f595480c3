/*
 * Turns a picture kind and a folder id into a folder below the configured file path, and stores or
 * deletes pictures there. The caller passes in the error that wraps a failure, so covers and
 * performer photos share this code and still report their own codes.
 */
#include "processors/PictureFolders.h"

#include "core/Config.h"
#include "core/Id.h"

namespace processors {

utils::Result<utils::ImageFolder> PictureFolder(const std::string& kind, const std::string& folderId) {
    return utils::ImageFolder::Of(core::GetConfig()->system.filePath, kind, folderId);
}

utils::Result<std::string> SaveNewPicture(const std::string& kind, const std::string& folderId,
                                          const std::string& dataUrl, const errorMessage::ErrorData& failed) {
    if (dataUrl.empty() || folderId.empty()) return std::string();
    auto folder = PictureFolder(kind, folderId);
    if (!folder) return failed.WithError(folder.error());
    // Each save gets a new name, so the picture in use is not overwritten and UpdateResource can
    // keep the old cover until its transaction has succeeded.
    std::string name = core::GenerateUniqueID() + ".jpg";
    if (auto err = folder->save(name, dataUrl)) return failed.WithError(err);
    return name;
}

utils::Error RemovePicture(const std::string& kind, const std::string& folderId, const std::string& name,
                           const errorMessage::ErrorData& failed) {
    if (name.empty()) return {};
    auto folder = PictureFolder(kind, folderId);
    if (!folder) return failed.WithError(folder.error());
    if (auto err = folder->remove(name)) return failed.WithError(err);
    return {};
}

}  // namespace processors
