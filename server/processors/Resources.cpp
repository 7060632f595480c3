/*
 * Reads, writes and deletes resources together with their link sets, episodes and cover pictures.
 * The rows of one write change in a single transaction, but a picture on disk cannot be rolled
 * back with them. Creating and updating therefore store the new cover first, remove it again if
 * the transaction fails, and an old cover goes only after the transaction has succeeded. Writes
 * that answer with a resource read it again through Info, so the caller gets the stored state and
 * not its own request.
 */
#include "processors/Resources.h"

#include "core/Database.h"
#include "core/Id.h"
#include "db/Errors.h"
#include "errorMessage/ErrorCodes.h"
#include "models/ResourceLinksModel.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "models/ResourcesModel.h"
#include "processors/FilesBases.h"
#include "processors/ResourceLinks.h"
#include "processors/ResourcesDramaSeries.h"
#include "processors/Tag.h"
#include "utils/Pinyin.h"

namespace processors {

namespace {

// The files base a request names must exist before its picture folder is touched (an unknown
// id, or one like "..", would otherwise make a stray folder).
utils::Error requireFilesBase(const std::string& id) {
    auto base = db::NotFoundAs(FilesBases{}.InfoById(id), utils::Error::plain("文件库不存在"));
    return base ? utils::Error{} : base.error();
}

// The request's own fields as a row; id, cover and play columns are the caller's.
models::Resources rowFromRequest(const datatype::ReqParam_ResourceBase& in) {
    models::Resources r;
    r.filesBases_id = in.filesBases_id;
    r.title = in.title;
    // Derived from the title on every create and edit. updateResourceRow has to write keyWords
    // together with title, or the row would keep the initials of its former title.
    r.keyWords = utils::PinyinInitials(in.title);
    r.issueNumber = in.issueNumber;
    r.mode = in.mode;
    r.coverPosterMode = in.coverPosterMode;
    r.coverPosterWidth = in.coverPosterWidth;
    r.coverPosterHeight = in.coverPosterHeight;
    // Text that is no date stores no date.
    if (auto date = datatype::CustomDate::parse(in.issuingDate)) r.issuingDate = *date;
    r.country = in.country;
    r.definition = in.definition;
    r.stars = in.stars;
    r.abstract = in.abstract;
    return r;
}

// A read of one resource with "record not found" (or a row without an id) as code 2000.
utils::Result<models::Resources> resourceOr2000(utils::Result<models::Resources> r) {
    r = db::NotFoundAs(std::move(r), errorMessage::Err_Resources_Not_Found);
    if (r && r->id.empty()) return errorMessage::Err_Resources_Not_Found;
    return r;
}

// The stored row alone, for a write that only needs to know it exists and where its cover lies.
utils::Result<models::Resources> storedRow(const std::string& id) {
    db::Session s = core::DBS();
    return resourceOr2000(models::ResourcesModel::Row(s, id));
}

}  // namespace

// ---- reads ----

utils::Result<models::Resources> Resources::Info(const std::string& id) const {
    db::Session s = core::DBS();
    return resourceOr2000(models::ResourcesModel::Info(s, id));
}

utils::Result<datatype::ResDataList<models::Resources>> Resources::DataList(
    const datatype::ReqParam_ResourcesList& req) const {
    db::Session s = core::DBS();
    auto page = models::ResourcesModel::DataList(s, req);
    if (!page) return page.error();
    return datatype::ResDataList<models::Resources>{std::move(page->rows), page->total};
}

utils::Result<std::vector<models::Resources>> Resources::DataListAll(std::int64_t page, std::int64_t limit) const {
    db::Session s = core::DBS();
    return models::ResourcesModel::DataListAll(s, page, limit);
}

utils::Result<std::vector<models::Resources>> Resources::DataListByIds(const std::vector<std::string>& ids) const {
    db::Session s = core::DBS();
    return models::ResourcesModel::DataListByIds(s, ids);
}

// ---- writes ----

utils::Error Resources::insertResource(db::Session& tx, const std::string& id, const datatype::ReqParam_Resource& req,
                                       const std::string& coverPoster) const {
    models::Resources row = rowFromRequest(req.resource);
    row.id = id;
    row.coverPoster = coverPoster;
    // A new resource has no plays yet; UpdateResourcePlay raises the count later.
    row.hot = 0;
    row.addTime = core::TimeNow();
    row.status = true;
    return models::ResourcesModel::Create(tx, row);
}

utils::Error Resources::updateResourceRow(db::Session& tx, const datatype::ReqParam_Resource& req,
                                          const std::string& newCoverPoster) const {
    models::Resources row = rowFromRequest(req.resource);
    row.id = req.resource.id;
    // Only the columns named here are written. hot, addTime and status are not set by
    // rowFromRequest, so naming them would overwrite the stored values with defaults. A field
    // added to rowFromRequest must be added here too, or edits to it are not saved.
    std::vector<std::string_view> columns{"filesBases_id", "title", "keyWords", "issueNumber", "mode",
                                          "coverPosterMode", "coverPosterWidth", "coverPosterHeight",
                                          "issuingDate", "country", "definition", "stars", "abstract"};
    // An empty name means that the request brought no new picture. The column is then left out, so
    // the stored cover name stays instead of being blanked.
    if (!newCoverPoster.empty()) {
        row.coverPoster = newCoverPoster;
        columns.push_back("coverPoster");
    }
    return models::ResourcesModel::Update(tx, row, columns);
}

// Performers, directors, tags, then episodes, in a savepoint of the caller's transaction.
utils::Error Resources::setRelations(db::Session& tx, const std::string& id,
                                     const datatype::ReqParam_Resource& req) const {
    return tx.transaction([&](db::Session& sp) {
        // Empty lists do not all mean the same here: without performers, directors or tags the
        // stored links of that set are deleted, while an empty episode list leaves the stored
        // episodes as they are.
        return utils::FirstError(
            [&] { return ResourcesPerformers::SetResourcesPerformers(sp, id, req.performers); },
            [&] { return ResourcesDirectors::SetResourcesDirectors(sp, id, req.directors); },
            [&] { return ResourcesTags::SetResourcesTag(sp, id, req.tags); },
            [&] { return ResourcesDramaSeries{}.SetResourcesDramaSeries(sp, id, req.dramaSeries); });
    });
}

utils::Result<models::Resources> Resources::CreateResource(const datatype::ReqParam_Resource& req) const {
    if (auto err = requireFilesBase(req.resource.filesBases_id)) return err;
    // The id is made before anything is written because the resource row, its links and its
    // episodes all carry it.
    const std::string id = core::GenerateUniqueID();
    // Saving the picture before the transaction begins means that a failed save leaves the
    // database untouched, and that no transaction is held open while the file is written.
    auto cover = SaveResourcePhoto(req);
    if (!cover) return cover.error();
    db::Session s = core::DBS();
    auto err = s.transaction([&](db::Session& tx) -> utils::Error {
        if (auto e = insertResource(tx, id, req, *cover)) return e;
        return setRelations(tx, id, req);
    });
    // If the request had no picture, *cover is "" and the removal below does nothing, so no extra
    // check is needed.
    if (err) {
        (void)DeleteResourcePhoto(req.resource.filesBases_id, *cover);  // no orphan picture
        return err;
    }
    return Info(id);
}

utils::Result<models::Resources> Resources::UpdateResource(const datatype::ReqParam_Resource& req) const {
    if (req.resource.id.empty()) return errorMessage::Err_Resources_ID_Empty;
    // The stored row names the cover to replace; an unknown id writes nothing.
    auto stored = storedRow(req.resource.id);
    if (!stored) return stored.error();
    if (auto err = requireFilesBase(req.resource.filesBases_id)) return err;
    auto cover = SaveResourcePhoto(req);
    if (!cover) return cover.error();
    db::Session s = core::DBS();
    auto err = s.transaction([&](db::Session& tx) -> utils::Error {
        if (auto e = updateResourceRow(tx, req, *cover)) return e;
        return setRelations(tx, req.resource.id, req);
    });
    if (err) {
        (void)DeleteResourcePhoto(req.resource.filesBases_id, *cover);  // no orphan picture
        return err;
    }
    // The old cover is looked up under the stored files base, since the request may have moved the
    // resource: going from base A to base B with a new picture, the new file is in B and the old
    // one is removed from A. This waits for the transaction, because a rolled-back edit still
    // refers to the old file. Without a new picture the old one stays in use.
    if (!cover->empty()) (void)DeleteResourcePhoto(stored->filesBases_id, stored->coverPoster);  // failure ignored
    return Info(req.resource.id);
}

utils::Result<models::Resources> Resources::UpdateResourceTag(const std::string& resourceId,
                                                              const std::vector<std::string>& tags) const {
    // The tag setter does not look at the resource itself, so without this check an unknown id
    // could get tag links that belong to no resource.
    if (auto stored = storedRow(resourceId); !stored) return stored.error();
    db::Session s = core::DBS();
    auto err = s.transaction(
        [&](db::Session& tx) { return ResourcesTags::SetResourcesTag(tx, resourceId, tags); });
    if (err) return err;
    return Info(resourceId);
}

utils::Error Resources::DeleteResource(const std::string& resourceId) const {
    // Read before the delete, because the files base and the name of the cover are known only from
    // this row.
    auto stored = storedRow(resourceId);
    if (!stored) return stored.error();
    db::Session s = core::DBS();
    auto err = s.transaction([&](db::Session& tx) {
        // The links and episodes go before the row they refer to. A failure at any step rolls back
        // the whole delete, so no resource is left with half of its links.
        return utils::FirstError(
            [&] { return models::ResourceLinksModel<models::ResourcesDirectors>::DeleteByResourcesID(tx, resourceId); },
            [&] { return models::ResourceLinksModel<models::ResourcesPerformers>::DeleteByResourcesID(tx, resourceId); },
            [&] { return models::ResourceLinksModel<models::ResourcesTags>::DeleteByResourcesID(tx, resourceId); },
            [&] { return models::ResourcesDramaSeriesModel::DeleteByResourcesID(tx, resourceId); },
            [&] { return models::ResourcesModel::DeleteById(tx, resourceId); });
    });
    // The cover is still on disk at this point, so a resource whose delete was rolled back keeps
    // its picture.
    if (err) return err;
    (void)DeleteResourcePhoto(stored->filesBases_id, stored->coverPoster);  // failure ignored
    return {};
}

utils::Error Resources::UpdateResourcePlay(const models::Resources& resource, const std::string& lastPlayFile) const {
    std::vector<std::string> tagIds;
    // The tags come from the object passed in and are not read again, so the caller should load it
    // through Info, as PlayUpdate does. When the list is not loaded or empty, no tag is counted
    // and only the resource's own play is recorded.
    if (resource.tags) {
        for (const auto& tag : *resource.tags) tagIds.push_back(tag.id);
    }
    db::Session s = core::DBS();
    return s.transaction([&](db::Session& tx) -> utils::Error {
        if (auto e = models::ResourcesModel::AddPlay(tx, resource.id, core::TimeNow(), lastPlayFile)) return e;
        return Tag{}.UpdateHot(tx, tagIds);
    });
}

}  // namespace processors
