/*
 * Declares plain records whose BOOST_DESCRIBE_STRUCT lists make their members visible to
 * compile-time reflection. Records refer to one another through string ids: settings, tag classes
 * and resources name their files base, tags name their tag class, episodes name their resource,
 * and link rows join the many-to-many pairs. A member added to a struct must also be added to its
 * describe list, or code that walks the description does not see it. Types that declare no
 * Schema() of their own are read shapes over a table that another record defines.
 */
#pragma once
// The catalogue's entity records: each is at once the row of its table (member name = column
// name), the value the services pass around and the JSON object of the API (member name = JSON
// key, in member order). Members listed in `jsonOmit` are never sent or read as JSON.
// Relation members (lists of records; `std::nullopt` = not loaded, empty = loaded, none) are
// skipped by the row mapping and filled by the loaders of models/Relations.h.
// Every record names its table with TableName(); tables have their schema in Schema().
#include <array>
#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatype/CustomTime.h"
#include "db/Schema.h"

namespace models {

// Ties one files base to one performer base. A files base can have several of these rows, which is
// why FilesBases holds them in a vector.
struct FilesRelatedPerformerBases {
    std::string id;
    std::string filesBases_id;
    std::string performerBases_id;
    // The link row created with the initial data sets this to true; a row built without setting it
    // stays false.
    bool main = false;

    static std::string_view TableName() { return "filesRelatedPerformerBases"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(FilesRelatedPerformerBases, (), (id, filesBases_id, performerBases_id, main))

struct FilesBases {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    datatype::CustomTime addTime;
    bool status = false;
    // Filled by LoadFilesRelatedPerformerBases, which the read functions of FilesBasesModel call
    // after fetching the rows.
    std::optional<std::vector<FilesRelatedPerformerBases>> filesRelatedPerformerBases;

    static std::string_view TableName() { return "filesBases"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(FilesBases, (), (id, name, sort, addTime, status, filesRelatedPerformerBases))

struct FilesBasesSetting {
    // Takes the place of an id of its own: the setting row is looked up by this column, and
    // FilesBasesSettingModel::Update puts the id into the record before writing.
    std::string filesBases_id;
    std::string config_json_data;
    std::string nfo_json_data;
    std::string simple_json_data;
    std::string scan_disk_json_data;

    // The names must match the member names exactly, so renaming a member means changing its entry
    // here too. The elements are const char*, so a check against them has to compare the text and
    // not the pointers.
    static constexpr std::array jsonOmit{"nfo_json_data", "simple_json_data", "scan_disk_json_data"};
    static std::string_view TableName() { return "filesBasesSetting"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(FilesBasesSetting, (),
                      (filesBases_id, config_json_data, nfo_json_data, simple_json_data, scan_disk_json_data))

// A files base with its relation rows and its setting row (read shape of "filesBases").
struct FilesBasesDetails : FilesBases {
    // Held by value, so a files base without a setting row shows empty texts here, not an absent
    // value.
    FilesBasesSetting filesBasesSetting;
};
// Naming FilesBases as the base lets a walk over inherited members reach id, name and the rest.
// TableName() and Schema() are inherited as well, so the record stands for "filesBases".
BOOST_DESCRIBE_STRUCT(FilesBasesDetails, (FilesBases), (filesBasesSetting))

struct PerformerBases {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    datatype::CustomTime addTime;
    bool status = false;

    // FilesBases has no such list, so its addTime does appear in JSON while this one does not.
    static constexpr std::array jsonOmit{"addTime"};
    static std::string_view TableName() { return "performerBases"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(PerformerBases, (), (id, name, sort, addTime, status))

struct Performer {
    std::string id;
    std::string performerBases_id;
    std::string name;
    std::string aliasName;
    // Derived text: the keyword migration writes the pinyin initials of name followed by those of
    // aliasName. It has to be rewritten when either of them changes, because the list search
    // matches against it.
    std::string keyWords;
    std::string birthday;
    std::string nationality;
    bool careerPerformer = false;
    bool careerDirector = false;
    std::string photo;
    std::string introduction;
    // An empty text means no value; the list filter "noCup" selects exactly those rows.
    std::string cup;
    std::string bust;
    std::string waist;
    std::string hip;
    std::int64_t stars = 0;
    bool retreatStatus = false;
    datatype::CustomTime addTime;
    // False puts the performer in the recycle bin: PerformerModel::RecycleBin lists these rows,
    // while DataList requires status = 1.
    bool status = false;

    static constexpr std::array jsonOmit{"addTime"};
    static std::string_view TableName() { return "performer"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(Performer, (),
                      (id, performerBases_id, name, aliasName, keyWords, birthday, nationality,
                       careerPerformer, careerDirector, photo, introduction, cup, bust, waist, hip,
                       stars, retreatStatus, addTime, status))

// The picker's read shape of "performer": these four columns only.
struct PerformerBasic {
    std::string id;
    std::string name;
    std::string aliasName;
    std::string keyWords;

    // Conditions may still use columns that the struct lacks, as PerformerModel::BasicList does
    // with performerBases_id, status and the two career flags.
    static std::string_view TableName() { return "performer"; }
};
BOOST_DESCRIBE_STRUCT(PerformerBasic, (), (id, name, aliasName, keyWords))

struct TagClass {
    std::string id;
    std::string filesBases_id;
    std::string name;
    bool leftShow = false;
    std::int64_t hot = 0;
    std::int64_t sort = 0;
    datatype::CustomTime addTime;
    bool status = false;

    static constexpr std::array jsonOmit{"addTime"};
    static std::string_view TableName() { return "tagClass"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(TagClass, (), (id, filesBases_id, name, leftShow, hot, sort, addTime, status))

struct Tag {
    std::string id;
    // A tag has no filesBases_id, so its files base is found through its tag class.
    std::string tagClass_id;
    std::string name;
    // Derived from name: update_tag_keywords stores its pinyin initials here.
    std::string keyWords;
    std::int64_t hot = 0;
    std::int64_t sort = 0;
    datatype::CustomTime addTime;
    bool status = false;

    static constexpr std::array jsonOmit{"addTime"};
    static std::string_view TableName() { return "tag"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(Tag, (), (id, tagClass_id, name, keyWords, hot, sort, addTime, status))

struct ResourcesDramaSeries {
    std::string id;
    // Episodes name their resource directly, so unlike tags and performers they need no link table
    // and belong to one resource.
    std::string resources_id;
    std::string type;
    std::string src;
    std::int64_t sort = 0;
    datatype::CustomTime m3u8BuilderTime;
    bool m3u8BuilderStatus = false;

    static std::string_view TableName() { return "resourcesDramaSeries"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(ResourcesDramaSeries, (),
                      (id, resources_id, type, src, sort, m3u8BuilderTime, m3u8BuilderStatus))

// One episode with its resource's title (read shape of the episode path search).
struct DramaSeriesWithResource {
    std::string id;
    std::string resources_id;
    std::string src;
    // Belongs to Resources, not to ResourcesDramaSeries, so a query for this type has to take it
    // from the resource that resources_id names.
    std::string title;

    static std::string_view TableName() { return "resourcesDramaSeries"; }
};
BOOST_DESCRIBE_STRUCT(DramaSeriesWithResource, (), (id, resources_id, src, title))

struct Resources {
    std::string id;
    std::string filesBases_id;
    std::string title;
    // Derived from title: update_resources_keywords stores its pinyin initials here.
    std::string keyWords;
    std::string issueNumber;
    std::string mode;
    std::string coverPoster;
    // The first migration rewrites stored values of this column that have no digit at either end
    // to '0', before the schema step handles the table.
    std::int64_t coverPosterMode = 0;
    std::int64_t coverPosterWidth = 0;
    std::int64_t coverPosterHeight = 0;
    datatype::CustomDate issuingDate;
    std::string country;
    std::string definition;
    std::int64_t stars = 0;
    std::int64_t hot = 0;
    datatype::CustomTime lastPlayTime;
    std::string lastPlayFile;
    std::string abstract;
    datatype::CustomTime addTime;
    bool status = false;
    std::optional<std::vector<Tag>> tags;
    std::optional<std::vector<Performer>> performers;
    // Same record type as performers; the link table tells the two apart, resourcesDirectors here
    // and resourcesPerformers there.
    std::optional<std::vector<Performer>> directors;
    std::optional<std::vector<ResourcesDramaSeries>> dramaSeries;

    static std::string_view TableName() { return "resources"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(Resources, (),
                      (id, filesBases_id, title, keyWords, issueNumber, mode, coverPoster,
                       coverPosterMode, coverPosterWidth, coverPosterHeight, issuingDate, country,
                       definition, stars, hot, lastPlayTime, lastPlayFile, abstract, addTime, status,
                       tags, performers, directors, dramaSeries))

// The three link tables of a resource share one shape: own id, resource, linked row, position.
struct ResourcesPerformers {
    std::string id;
    std::string resources_id;
    std::string performer_id;
    std::int64_t sort = 0;

    static std::string_view TableName() { return "resourcesPerformers"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(ResourcesPerformers, (), (id, resources_id, performer_id, sort))

struct ResourcesDirectors {
    std::string id;
    std::string resources_id;
    // Names a row of "performer", since directors have no table of their own.
    std::string performer_id;
    std::int64_t sort = 0;

    static std::string_view TableName() { return "resourcesDirectors"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(ResourcesDirectors, (), (id, resources_id, performer_id, sort))

struct ResourcesTags {
    std::string id;
    std::string resources_id;
    std::string tag_id;
    std::int64_t sort = 0;

    static std::string_view TableName() { return "resourcesTags"; }
    static const db::TableDef& Schema();
};
BOOST_DESCRIBE_STRUCT(ResourcesTags, (), (id, resources_id, tag_id, sort))

}  // namespace models
