// The cover posters of resources, kept in the picture folder of their files base.
#include "processors/PictureFolders.h"

#include "errorMessage/ErrorCodes.h"
#include "processors/Resources.h"

namespace processors {

utils::Result<std::string> Resources::SaveResourcePhoto(const datatype::ReqParam_Resource& req) const {
    return SaveNewPicture(kCoverPosterPictures, req.resource.filesBases_id, req.photoBase64,
                          errorMessage::Err_Resources_Save_Photo_Failed);
}

utils::Error Resources::DeleteResourcePhoto(const std::string& filesBasesId, const std::string& photoName) const {
    return RemovePicture(kCoverPosterPictures, filesBasesId, photoName, errorMessage::Err_Resources_Delete_Photo_Failed);
}

}  // namespace processors
