/*
 * Answers performer lists and lookups from the database and handles each performer's photo file
 * along with its row. A write stores the new photo first, then the row, and touches the old photo
 * last, so a failed row write leaves the stored row with the picture it already names. The
 * import's find-or-create runs through InfoByName and Create, while Update first reads the stored
 * row, whose photo name and base decide what happens to the old file.
 */
#include "processors/Performer.h"

#include <algorithm>
#include <unordered_map>

#include "core/Database.h"
#include "core/Id.h"
#include "errorMessage/ErrorCodes.h"
#include "models/PerformerModel.h"
#include "db/Errors.h"
#include "processors/FilesBases.h"
#include "processors/PerformerBases.h"
#include "utils/Pinyin.h"

namespace processors {

namespace {

// The performer base a request names must exist before its photo folder is touched (an unknown
// id, or one like "..", would otherwise make a stray folder).
utils::Error requirePerformerBase(const std::string& id) {
    auto base = db::NotFoundAs(PerformerBases{}.InfoById(id), utils::Error::plain("演员库不存在"));
    return base ? utils::Error{} : base.error();
}

// The columns a request writes, taken from the request (keyWords computed from name and alias).
models::Performer recordFromRequest(const datatype::ReqParam_Performer& p) {
    // The id, addTime and photo are left unset here, since they do not come straight from the
    // request: Create makes new ones, and Update takes them from the stored row or the newly saved
    // picture.
    models::Performer rec;
    rec.performerBases_id = p.performerBases_id;
    rec.name = p.name;
    rec.aliasName = p.aliasName;
    rec.keyWords = utils::PinyinInitials(p.name + p.aliasName);
    rec.birthday = p.birthday;
    rec.nationality = p.nationality;
    rec.careerPerformer = p.careerPerformer;
    rec.careerDirector = p.careerDirector;
    rec.introduction = p.introduction;
    rec.cup = p.cup;
    rec.bust = p.bust;
    rec.waist = p.waist;
    rec.hip = p.hip;
    rec.stars = p.stars;
    rec.retreatStatus = p.retreatStatus;
    rec.status = p.status;
    return rec;
}

}  // namespace

utils::Result<std::vector<models::PerformerBasic>> Performer::BasicList(const std::vector<std::string>& performerBasesIds,
                                                                        bool careerPerformer, bool careerDirector) const {
    db::Session s = core::DBS();
    return models::PerformerModel::BasicList(s, performerBasesIds, careerPerformer, careerDirector);
}

utils::Result<datatype::ResDataList<models::Performer>> Performer::DataList(const PerformerPageRequest& req) const {
    // The values are matched to the filter's fields by position, and all four are strings, so a
    // changed field order would still compile and search the wrong columns.
    models::PerformerFilter filter{req.performerBasesId, req.search, req.star, req.cup};
    auto offset = req.Offset(PerformerPageRequest::LowPage::First);
    if (!offset) return offset.error();
    db::Session s = core::DBS();
    auto page = models::PerformerModel::DataList(s, filter, req.fetchCount, *offset, req.limit);
    if (!page) return page.error();
    datatype::ResDataList<models::Performer> out;
    out.dataList = std::move(page->rows);
    out.total = page->total;
    return out;
}

utils::Result<std::vector<models::Performer>> Performer::ListTopPreferredPerformers(
    const std::vector<std::string>& preferredIds, const std::string& mainPerformerBasesId, bool shieldNoPerformerPhoto,
    std::int64_t limit) const {
    db::Session s = core::DBS();
    auto preferred = models::PerformerModel::ListByIds(s, preferredIds);
    if (!preferred) return preferred.error();
    // An id listed more than once counts at its last position.
    std::unordered_map<std::string, std::size_t> position;
    // Later positions overwrite earlier ones: for the ids a, b, a the map ends with a = 2 and b =
    // 1, so b is listed before a.
    for (std::size_t i = 0; i < preferredIds.size(); ++i) position[preferredIds[i]] = i;
    std::sort(preferred->begin(), preferred->end(), [&](const models::Performer& a, const models::Performer& b) {
        return position[a.id] < position[b.id];
    });
    // Counts the rows found, not the ids asked for, so an id without a row leaves its place to a
    // newest performer: with a limit of 10 and 3 ids of which 2 exist, 8 newest are fetched.
    const auto k = static_cast<std::int64_t>(preferred->size());
    if (limit - k > 0) {
        auto newest = models::PerformerModel::ListTopNewest(s, mainPerformerBasesId, shieldNoPerformerPhoto, limit - k);
        if (!newest) return newest.error();
        preferred->insert(preferred->end(), newest->begin(), newest->end());
    }
    return preferred;
}

utils::Result<std::vector<models::Performer>> Performer::RecycleBin(const std::string& performerBasesId) const {
    db::Session s = core::DBS();
    return models::PerformerModel::RecycleBin(s, performerBasesId);
}

utils::Result<models::Performer> Performer::InfoByName(const std::string& performerBasesID, const std::string& name,
                                                       bool searchAliasName) const {
    db::Session s = core::DBS();
    return db::NotFoundAs(models::PerformerModel::InfoByName(s, performerBasesID, name, searchAliasName),
                          errorMessage::Err_performer_Not_Found);
}

utils::Result<models::Performer> Performer::PerformerInfoByNameNotFoundCreate(const std::string& filesBasesId,
                                                                              const std::string& name,
                                                                              const std::string& photoBase64) const {
    auto baseId = FilesBases{}.GetMainPerformerBasesId(filesBasesId);
    if (!baseId) return baseId.error();
    auto found = InfoByName(*baseId, name, true);
    // Only the not-found answer leads on to creating. Any other error goes back unchanged, because
    // treating a failed lookup as "no such performer" could add a second row for a name that is
    // already there.
    if (found || !found.error().is(errorMessage::Err_performer_Not_Found)) return found;
    datatype::ReqParam_PerformerData par;
    par.performer.performerBases_id = *baseId;
    par.performer.name = name;
    par.performer.careerPerformer = true;
    par.photoBase64 = photoBase64;
    return Create(par);
}

utils::Result<models::Performer> Performer::Create(const datatype::ReqParam_PerformerData& par) const {
    // The picture is saved first because the row carries its file name. A request without a
    // picture gives an empty name, which is not an error, and the row is then created with no
    // photo.
    auto photo = SavePerformerPhoto(par);
    if (!photo) return photo.error();
    models::Performer rec = recordFromRequest(par.performer);
    rec.id = core::GenerateUniqueID();
    rec.photo = *photo;
    rec.addTime = core::TimeNow();
    db::Session s = core::DBS();
    if (auto err = models::PerformerModel::Create(s, rec)) {
        (void)DeletePerformerPhoto(rec.performerBases_id, rec.photo);  // no unreferenced picture
        return err;
    }
    return rec;
}

utils::Result<models::Performer> Performer::Update(const datatype::ReqParam_PerformerData& par) const {
    db::Session s = core::DBS();
    // The stored row tells which photo a new one replaces (never a name the request sends).
    auto stored = db::NotFoundAs(models::PerformerModel::InfoById(s, par.performer.id), errorMessage::Err_performer_Not_Found);
    // Leaving here, before anything is saved, means an unknown id neither writes a picture nor
    // changes a row.
    if (!stored) return stored.error();
    if (auto err = requirePerformerBase(par.performer.performerBases_id)) return err;
    auto photo = SavePerformerPhoto(par);
    if (!photo) return photo.error();

    models::Performer rec = recordFromRequest(par.performer);
    rec.id = par.performer.id;
    // addTime is not among the columns written below; it is copied only so that the returned
    // record shows the stored time.
    rec.addTime = stored->addTime;
    // Only the columns named here reach the database. A field added to recordFromRequest needs its
    // name in this list too, or edits to it would show in the answer but not be stored.
    std::vector<std::string_view> columns{"performerBases_id", "name", "aliasName", "keyWords", "birthday",
                                          "nationality", "careerDirector", "careerPerformer", "introduction",
                                          "cup", "bust", "waist", "hip", "stars", "retreatStatus", "status"};
    // Without a new picture the stored name goes into the answer, and the photo column stays out
    // of the update, so the row keeps what it has.
    rec.photo = photo->empty() ? stored->photo : *photo;
    if (!photo->empty()) columns.push_back("photo");
    if (auto err = models::PerformerModel::Update(s, rec, columns)) {
        (void)DeletePerformerPhoto(rec.performerBases_id, *photo);  // no unreferenced picture
        return err;
    }
    // Runs only once the row is written, since the old file must stay while the row may still name
    // it. Take a performer moving from base A to base B with photo p1: with a new photo p2,
    // already saved under B, p1 is deleted from A; without one, p1 is moved from A to B. If the
    // base is unchanged and no picture was sent, no file is touched.
    if (!photo->empty()) {
        (void)DeletePerformerPhoto(stored->performerBases_id, stored->photo);  // failure ignored
    } else if (stored->performerBases_id != rec.performerBases_id) {
        (void)MovePerformerPhoto(stored->performerBases_id, rec.performerBases_id, stored->photo);  // failure ignored
    }
    return rec;
}

utils::Error Performer::UpdatePerformerStatus(const std::string& id, bool status) const {
    models::Performer rec;
    rec.id = id;
    rec.status = status;
    db::Session s = core::DBS();
    // Naming the single column matters, because the other fields of `rec` hold defaults that would
    // otherwise overwrite the performer's data.
    return models::PerformerModel::Update(s, rec, {"status"});
}

}  // namespace processors
