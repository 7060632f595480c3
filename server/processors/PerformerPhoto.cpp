// The performer photos, kept in the picture folder of their performer base.
#include "processors/Performer.h"

#include "errorMessage/ErrorCodes.h"
#include "processors/PictureFolders.h"

namespace processors {

// An empty photo or an empty performerBases_id gives "" as a success, so callers have to read ""
// as "no photo was stored" and not as a file name.
utils::Result<std::string> Performer::SavePerformerPhoto(const datatype::ReqParam_PerformerData& par) const {
    return SaveNewPicture(kPerformerPhotoPictures, par.performer.performerBases_id, par.photoBase64,
                          errorMessage::Err_performer_Save_Photo_Failed);
}

utils::Error Performer::DeletePerformerPhoto(const std::string& performerBasesID, const std::string& photoName) const {
    return RemovePicture(kPerformerPhotoPictures, performerBasesID, photoName,
                         errorMessage::Err_performer_Delete_Photo_Failed);
}

// Both folders are worked out before the move, so a failure on either side leaves the photo where
// it was. Errors go back as they come, without the performer error code that saving and deleting
// put around the cause.
utils::Error Performer::MovePerformerPhoto(const std::string& fromBasesID, const std::string& toBasesID,
                                           const std::string& photoName) const {
    if (photoName.empty()) return {};
    auto from = PictureFolder(kPerformerPhotoPictures, fromBasesID);
    if (!from) return from.error();
    auto to = PictureFolder(kPerformerPhotoPictures, toBasesID);
    if (!to) return to.error();
    return from->moveTo(photoName, *to);
}

}  // namespace processors
