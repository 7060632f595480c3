/*
 * Holds the ordered start-up steps that bring the database to the declared schema and give it its
 * first rows. DB_Init calls AutoDatabase, which hands the list to db::RunMigrations. The order
 * matters: the cover mode cleanup precedes the schema step, the initial rows need the tables that
 * step provides, and the keyword steps read and rewrite rows of those tables.
 */
#include "models/Migrations.h"

#include "core/Id.h"
#include "core/Log.h"
#include "db/Db.h"
#include "models/Entities.h"
#include "models/FilesBasesModel.h"
#include "utils/Pinyin.h"

namespace models {

namespace {

// Every migration step reports its own failure before handing it back.
utils::Error logged(utils::Error e, std::source_location where = std::source_location::current()) {
    // The default argument is evaluated at the call, so the log gets the place that called
    // logged() and not this helper. An empty error passes through without an entry.
    if (e) core::LogErr(e, where);
    return e;
}

utils::Error coverPosterModeConvert(db::Session& s) {
    auto exists = db::TableExists(s, Resources::TableName());
    if (!exists) return logged(exists.error());
    // This step comes before "initApp", so on a new database the table is not there yet and there
    // is nothing to convert.
    if (!*exists) return {};
    const db::Dialect& d = s.dialect();
    // With stored values 2, '1x' and 'wide', the first two stay as they are and 'wide' becomes
    // '0'.
    const std::string c = d.quote("coverPosterMode");
    // Integers and texts beginning or ending with a digit are kept; anything else becomes '0'.
    auto r = s.exec(db::Bound{"UPDATE " + d.quote(Resources::TableName()) + " SET " + c + " = CASE WHEN " +
                                  d.isIntegerValue(c) + " THEN " + c + " WHEN " + d.hasDigitAtEdge(c) +
                                  " THEN " + c + " ELSE '0' END",
                              {}});
    return r ? utils::Error{} : logged(r.error());
}

// The id of the first base of kind Base in sort order; an enabled "Default" base is created when
// there is none.
template <class Base>
utils::Result<std::string> firstOrDefaultBase(db::Session& s, const datatype::CustomTime& now) {
    // The query does not look at status, so a switched-off base also counts and keeps a default
    // one from being created.
    auto bases = s.find<Base>(db::tableOf<Base>().order(s.dialect().quote("sort")));
    if (!bases) return logged(bases.error());
    if (!bases->empty()) return bases->front().id;
    Base base;
    base.id = core::GenerateUniqueID();
    base.name = "Default";
    base.addTime = now;
    base.status = true;
    if (auto e = s.create(base)) return logged(e);
    return base.id;
}

// Looks for existing rows before each insert, so a second run over complete data adds nothing. The
// files base and performer base must come first because the link row needs both ids.
utils::Error initData(db::Session& s) {
    const datatype::CustomTime now = core::TimeNow();

    auto filesBases = firstOrDefaultBase<FilesBases>(s, now);
    // Returned without logged() because firstOrDefaultBase has already logged it.
    if (!filesBases) return filesBases.error();
    const std::string filesBasesId = *filesBases;

    auto setting = FilesBasesSettingModel::InfoByFilesBasesID(s, filesBasesId);
    if (!setting) {
        // A missing setting row is the expected case and leads to its creation. Another error
        // means that the lookup itself failed and must not be taken for a missing row.
        if (!db::IsRecordNotFound(setting.error())) return logged(setting.error());
        if (auto e = FilesBasesSettingModel::CreateNull(s, filesBasesId)) return logged(e);
    }

    auto performerBases = firstOrDefaultBase<PerformerBases>(s, now);
    if (!performerBases) return performerBases.error();
    const std::string performerBasesId = *performerBases;

    auto relations = FilesRelatedPerformerBasesModel::ListByFilesBasesID(s, filesBasesId);
    if (!relations) return logged(relations.error());
    // One existing link is enough, whichever performer base it names; the link to the first
    // performer base is not added then.
    if (relations->empty()) {
        FilesRelatedPerformerBases rel;
        rel.id = core::GenerateUniqueID();
        rel.filesBases_id = filesBasesId;
        rel.performerBases_id = performerBasesId;
        rel.main = true;
        if (auto e = s.create(rel)) return logged(e);
    }
    return {};
}

// Rewrites keyWords of every row of T from the initials of its named texts.
template <class T, class Keywords>
utils::Error updateKeywords(db::Session& s, Keywords keywords) {
    // Loads the whole table into memory and sends one update per row, limited to keyWords. The
    // first failure ends the loop, leaving the remaining rows unprocessed.
    auto rows = s.find<T>(db::tableOf<T>());
    if (!rows) return logged(rows.error());
    for (auto& row : *rows) {
        row.keyWords = keywords(row);
        if (auto e = s.update(row, {"keyWords"})) return logged(e);
    }
    return {};
}

}  // namespace

const std::vector<const db::TableDef*>& allTables() {
    // Built on the first call and shared by later ones. It stores addresses, so Schema() must
    // return references to objects that outlive this list.
    static const std::vector<const db::TableDef*> tables{
        &FilesBases::Schema(),          &FilesBasesSetting::Schema(),   &FilesRelatedPerformerBases::Schema(),
        &Performer::Schema(),           &PerformerBases::Schema(),      &Resources::Schema(),
        &ResourcesDirectors::Schema(),  &ResourcesDramaSeries::Schema(), &ResourcesPerformers::Schema(),
        &ResourcesTags::Schema(),       &Tag::Schema(),                 &TagClass::Schema()};
    return tables;
}

utils::Error autoMigrate(db::Session& s) {
    for (const db::TableDef* t : allTables())
        if (auto e = db::AutoMigrate(s, *t)) return logged(e);
    return {};
}

std::vector<db::Migration> migrationList() {
    return {
        {"coverPosterModeConvert", coverPosterModeConvert},
        {"initApp", autoMigrate},
        {"initData", initData},
        {"update_performer_keywords",
         [](db::Session& s) {
             // The two parts are joined without a separator: initials "ab" and "cd" are stored as
             // "abcd".
             return updateKeywords<Performer>(
                 s, [](const Performer& p) { return utils::PinyinInitials(p.name) + utils::PinyinInitials(p.aliasName); });
         }},
        {"update_resources_keywords",
         [](db::Session& s) {
             return updateKeywords<Resources>(s, [](const Resources& r) { return utils::PinyinInitials(r.title); });
         }},
        {"update_tag_keywords",
         [](db::Session& s) {
             return updateKeywords<Tag>(s, [](const Tag& t) { return utils::PinyinInitials(t.name); });
         }},
    };
}

utils::Error AutoDatabase(db::Session& s) {
    return logged(db::RunMigrations(s, migrationList()));
}

utils::Error DB_Init(db::Session& s) { return AutoDatabase(s); }

}  // namespace models
