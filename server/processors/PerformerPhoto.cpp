// The performer photo files: "<filePath>/performerFace/<performer base id>/<name>.jpg".
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/Config.h"
#include "core/Id.h"
#include "errorMessage/ErrorData.h"
#include "processors/Performer.h"
#include "utils/File.h"
#include "utils/Image.h"

namespace processors {

namespace {

// The photo folder of a performer base. The id must be one path element so that no request can
// place or remove a file outside the picture folder.
utils::Result<std::string> photoFolder(const std::string& performerBasesId) {
    if (!utils::IsSinglePathElement(performerBasesId)) {
        return utils::Error::plain("invalid performer base id for a picture folder: \"" + performerBasesId + "\"");
    }
    return utils::CleanPath(core::GetConfig()->system.filePath + "/performerFace/" + performerBasesId);
}

}  // namespace

utils::Result<std::string> Performer::SavePerformerPhoto(const datatype::ReqParam_PerformerData& par) const {
    const std::string& baseId = par.performer.performerBases_id;
    if (par.photoBase64.empty() || baseId.empty()) return std::string();
    auto folder = photoFolder(baseId);
    if (!folder) return errorMessage::Err_performer_Save_Photo_Failed.WithError(folder.error());
    std::string name = core::GenerateUniqueID() + ".jpg";
    if (auto err = utils::SaveBase64AsImage(par.photoBase64, *folder + "/" + name)) {
        return errorMessage::Err_performer_Save_Photo_Failed.WithError(err);
    }
    return name;
}

utils::Error Performer::DeletePerformerPhoto(const std::string& performerBasesID, const std::string& photoName) const {
    if (photoName.empty()) return {};
    auto folder = photoFolder(performerBasesID);
    if (!folder) return errorMessage::Err_performer_Delete_Photo_Failed.WithError(folder.error());
    if (!utils::IsSinglePathElement(photoName)) {
        return errorMessage::Err_performer_Delete_Photo_Failed.WithError(
            utils::Error::plain("invalid picture name: \"" + photoName + "\""));
    }
    const std::string path = *folder + "/" + photoName;
    // unlink never removes a folder.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return errorMessage::Err_performer_Delete_Photo_Failed.WithError(
            utils::Error::plain("remove " + path + ": " + std::strerror(errno)));
    }
    return {};
}

utils::Error Performer::MovePerformerPhoto(const std::string& fromBasesID, const std::string& toBasesID,
                                           const std::string& photoName) const {
    if (photoName.empty()) return {};
    if (!utils::IsSinglePathElement(photoName)) {
        return utils::Error::plain("invalid picture name: \"" + photoName + "\"");
    }
    auto from = photoFolder(fromBasesID);
    if (!from) return from.error();
    auto to = photoFolder(toBasesID);
    if (!to) return to.error();
    std::error_code ec;
    if (std::filesystem::create_directories(*to, ec)) {
        std::filesystem::permissions(*to, std::filesystem::perms(0755), std::filesystem::perm_options::replace, ec);
    }
    if (!ec) std::filesystem::rename(*from + "/" + photoName, *to + "/" + photoName, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return utils::Error::plain("move " + *from + "/" + photoName + ": " + ec.message());
    }
    return {};
}

}  // namespace processors
