// The declared schema of the twelve catalogue tables.
#include "models/Entities.h"

namespace models {

namespace {

// The id column shared by the tables. It sets the last flag of the definition, which col leaves
// false, and carries no default.
db::ColumnDef key(std::string name = "id") { return {std::move(name), "char(20)", "", true}; }
// An empty def stands for a column declared without a default.
db::ColumnDef col(std::string name, std::string type, std::string def = "") {
    return {std::move(name), std::move(type), std::move(def), false};
}

}  // namespace

// The definition is a local static: it is built on the first call, and the returned reference
// stays valid until the program ends. The Schema functions below work the same way. The last
// braces hold the indexes, none here.
const db::TableDef& FilesBases::Schema() {
    static const db::TableDef t{"filesBases",
                                {key(), col("name", "varchar(200)"), col("sort", "int"),
                                 col("addTime", "datetime"), col("status", "tinyint(1)")},
                                {}};
    return t;
}

// The key is the id of the files base itself, not an id of its own, so a base has at most one
// setting row. LoadFilesBasesSetting looks the row up by this column.
const db::TableDef& FilesBasesSetting::Schema() {
    static const db::TableDef t{"filesBasesSetting",
                                {key("filesBases_id"), col("config_json_data", "text"),
                                 col("nfo_json_data", "text"), col("simple_json_data", "text"),
                                 col("scan_disk_json_data", "text")},
                                {}};
    return t;
}

// Links a files base to a performer base, many to many. main is 0 unless set.
const db::TableDef& FilesRelatedPerformerBases::Schema() {
    static const db::TableDef t{"filesRelatedPerformerBases",
                                {key(), col("filesBases_id", "char(20)"),
                                 col("performerBases_id", "char(20)"), col("main", "tinyint(1)", "0")},
                                {}};
    return t;
}

// Has the same columns as filesBases, but here status defaults to 1.
const db::TableDef& PerformerBases::Schema() {
    static const db::TableDef t{"performerBases",
                                {key(), col("name", "varchar(200)"), col("sort", "int"),
                                 col("addTime", "datetime"), col("status", "tinyint(1)", "1")},
                                {}};
    return t;
}

// Holds directors as well as performers, told apart by the two career flags; a new row counts as a
// performer only, unless told otherwise. The index on cup serves the subquery of the cup filter,
// which looks performers up by that column alone.
const db::TableDef& Performer::Schema() {
    static const db::TableDef t{
        "performer",
        {key(), col("performerBases_id", "char(20)"), col("name", "varchar(200)"),
         col("aliasName", "varchar(500)"), col("keyWords", "varchar(500)"),
         col("birthday", "varchar(10)"), col("nationality", "varchar(200)"),
         col("careerPerformer", "tinyint(1)", "1"), col("careerDirector", "tinyint(1)", "0"),
         col("photo", "varchar(100)"), col("introduction", "text"), col("cup", "varchar(10)"),
         col("bust", "varchar(10)"), col("waist", "varchar(10)"), col("hip", "varchar(10)"),
         col("stars", "int"), col("retreatStatus", "tinyint(1)", "0"), col("addTime", "datetime"),
         col("status", "tinyint(1)", "1")},
        {{"idx_performer_performerBasesID", {"performerBases_id"}}, {"idx_performer_cup", {"cup"}}}};
    return t;
}

// hot and lastPlayTime have no default, so they can be NULL for a resource that was never played.
// AddPlay therefore counts from COALESCE(hot, 0), and the history order puts NULL times last.
// issuingDate is compared with texts such as "2010-01-01" in the year filter, so its values need
// that form.
const db::TableDef& Resources::Schema() {
    static const db::TableDef t{
        "resources",
        {key(), col("filesBases_id", "char(20)"), col("title", "varchar(200)"),
         col("keyWords", "varchar(500)"), col("issueNumber", "varchar(200)"), col("mode", "varchar(20)"),
         col("coverPoster", "varchar(100)"), col("coverPosterMode", "int", "0"),
         col("coverPosterWidth", "int"), col("coverPosterHeight", "int"), col("issuingDate", "date"),
         col("country", "varchar(50)"), col("definition", "varchar(50)"), col("stars", "int"),
         col("hot", "int"), col("lastPlayTime", "datetime"), col("lastPlayFile", "varchar(500)"),
         col("abstract", "text"), col("addTime", "datetime"), col("status", "tinyint(1)", "1")},
        // The second index serves the default list order (newest first within one files base)
        // without sorting the whole files base for every page. The third lets the tag, performer
        // and cup filters, which probe resources by id from a link table, check the files base
        // and take the default sort key without reading the rows; having both equalities, it also
        // keeps SQLite from scanning the whole files base when no statistics were gathered. The
        // fourth lets a text search count from titles alone and walks the title orders.
        {{"idx_resources_filesBasesID", {"filesBases_id"}},
         {"idx_resources_filesBasesID_addTime", {"filesBases_id", "addTime", "id"}},
         {"idx_resources_id_filesBasesID_addTime", {"id", "filesBases_id", "addTime"}},
         {"idx_resources_filesBasesID_title", {"filesBases_id", "title"}}}};
    return t;
}

// The index serves the reads and deletes that go by resource. The path search has none to use, as
// its pattern starts with "%".
const db::TableDef& ResourcesDramaSeries::Schema() {
    static const db::TableDef t{
        "resourcesDramaSeries",
        {key(), col("resources_id", "char(20)"), col("type", "varchar(50)"), col("src", "text"),
         col("sort", "int", "0"), col("m3u8BuilderTime", "datetime"),
         col("m3u8BuilderStatus", "tinyint(1)", "0")},
        {{"idx_ResourcesDramaSeries_resourcesID", {"resources_id"}}}};
    return t;
}

namespace {
// Builds the common shape of the three link tables. The names resources_id and sort must stay the
// same in all of them, since ResourceLinksModel uses them for each record type; only the second id
// column and the indexes vary.
db::TableDef linkTable(std::string name, std::string foreign, std::vector<db::IndexDef> indexes) {
    return {std::move(name),
            {key(), col("resources_id", "char(20)"), col(std::move(foreign), "char(20)"),
             col("sort", "int", "0")},
            std::move(indexes)};
}
}  // namespace

// The two indexes serve the two directions of the performer filter: the pair answers the EXISTS
// checks for a given resource, and the single column finds the resources of a given performer.
const db::TableDef& ResourcesPerformers::Schema() {
    static const db::TableDef t = linkTable(
        "resourcesPerformers", "performer_id",
        {{"idx_ResourcesPerformers_resourcesID", {"resources_id", "performer_id"}},
         {"idx_ResourcesPerformers_performerID", {"performer_id"}}});
    return t;
}

// The second id is called performer_id here too, because directors are stored in performer.
const db::TableDef& ResourcesDirectors::Schema() {
    static const db::TableDef t = linkTable(
        "resourcesDirectors", "performer_id",
        {{"idx_resources_directors_resourcesID", {"resources_id", "performer_id"}},
         {"idx_resources_directors_performerID", {"performer_id"}}});
    return t;
}

// Here the pair starts with tag_id, so the resource ids of a tag can be read from the index alone.
// The other index serves loading the tags of given resources.
const db::TableDef& ResourcesTags::Schema() {
    static const db::TableDef t = linkTable(
        "resourcesTags", "tag_id",
        {{"idx_ResourcesTags_ResourcesID", {"resources_id"}},
         {"idx_ResourcesTags_tagID", {"tag_id", "resources_id"}}});
    return t;
}

// Tag classes belong to one files base through filesBases_id, hence the index on it.
const db::TableDef& TagClass::Schema() {
    static const db::TableDef t{
        "tagClass",
        {key(), col("filesBases_id", "char(20)"), col("name", "varchar(200)"),
         col("leftShow", "tinyint(1)", "1"), col("hot", "int", "0"), col("sort", "int", "0"),
         col("addTime", "datetime"), col("status", "tinyint(1)", "1")},
        {{"idx_tagClass_filesBasesID", {"filesBases_id"}}}};
    return t;
}

// A tag names only its class and reaches the files base through it. LoadResourceTags orders by
// this table's sort, which is 0 unless set, so tags left at the default have no fixed order among
// themselves.
const db::TableDef& Tag::Schema() {
    static const db::TableDef t{
        "tag",
        {key(), col("tagClass_id", "char(20)"), col("name", "varchar(200)"),
         col("keyWords", "varchar(500)"), col("hot", "int", "0"), col("sort", "int", "0"),
         col("addTime", "datetime"), col("status", "tinyint(1)", "1")},
        {{"idx_tag_tagClassID", {"tagClass_id"}}}};
    return t;
}

}  // namespace models
