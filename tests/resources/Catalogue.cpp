/*
 * Builds catalogue rows for the resource tests through a caller's session, without going through
 * the processors. Each adder makes a new id, writes its row or rows and returns the id, which
 * callers pass on to link further rows. A failed insert throws, so a test stops at its set-up
 * instead of failing later on missing data.
 */
#include "Catalogue.h"

#include <stdexcept>

#include "core/Id.h"

namespace restest {

namespace {

void must(const utils::Error& e, const char* what) {
    if (e) throw std::runtime_error(std::string(what) + ": " + e.text());
}

// Empty text gives a default time, and text that cannot be parsed throws.
datatype::CustomTime timeOf(const std::string& text) {
    if (text.empty()) return {};
    auto t = datatype::CustomTime::parse(text);
    if (!t) throw std::runtime_error("bad time " + text);
    return *t;
}

}  // namespace

std::string addResource(db::Session& s, const ResourceSpec& spec) {
    models::Resources r;
    r.id = core::GenerateUniqueID();
    r.filesBases_id = spec.filesBasesId;
    r.title = spec.title;
    r.mode = "movies";
    r.country = spec.country;
    r.definition = spec.definition;
    r.stars = spec.stars;
    if (!spec.issuingDate.empty()) r.issuingDate = *datatype::CustomDate::parse(spec.issuingDate);
    r.hot = spec.hot;
    r.lastPlayTime = timeOf(spec.lastPlayTime);
    r.issueNumber = spec.issueNumber;
    r.addTime = timeOf(spec.addTime);
    r.status = true;
    // The resource goes in ahead of the link rows that carry its id.
    must(s.create(r), "insert resource");
    std::vector<models::ResourcesPerformers> performers;
    // The spec's text goes into the link as given; no performer is looked up here.
    for (const auto& p : spec.performers) performers.push_back({core::GenerateUniqueID(), r.id, p, 0});
    std::vector<models::ResourcesTags> tags;
    for (const auto& t : spec.tags) tags.push_back({core::GenerateUniqueID(), r.id, t, 0});
    // createMany is called only when there is something to insert.
    if (!performers.empty()) must(s.createMany(performers), "insert performer links");
    if (!tags.empty()) must(s.createMany(tags), "insert tag links");
    return r.id;
}

// Fields not named here keep the defaults of ResourceSpec, such as 0 stars and no dates.
std::string addResource(db::Session& s, const std::string& filesBasesId, const std::string& title,
                        const std::string& addTime) {
    ResourceSpec spec;
    spec.filesBasesId = filesBasesId;
    spec.title = title;
    spec.addTime = addTime;
    return addResource(s, spec);
}

std::string addPerformer(db::Session& s, const std::string& name, const std::string& cup) {
    models::Performer p;
    p.id = core::GenerateUniqueID();
    p.performerBases_id = "pb";
    p.name = name;
    p.cup = cup;
    p.status = true;
    must(s.create(p), "insert performer");
    return p.id;
}

std::string addTag(db::Session& s, const std::string& filesBasesId, const std::string& name, std::int64_t sort) {
    // Each call makes a class of its own, so two tags added here never share one.
    models::TagClass c;
    c.id = core::GenerateUniqueID();
    c.filesBases_id = filesBasesId;
    c.name = "class of " + name;
    must(s.create(c), "insert tag class");
    models::Tag t;
    t.id = core::GenerateUniqueID();
    t.tagClass_id = c.id;
    t.name = name;
    t.sort = sort;
    must(s.create(t), "insert tag");
    return t.id;
}

std::string addEpisode(db::Session& s, const std::string& resourceId, const std::string& src, std::int64_t sort) {
    models::ResourcesDramaSeries e;
    e.id = core::GenerateUniqueID();
    // The resource is not checked, which lets a test store an episode whose resource does not
    // exist.
    e.resources_id = resourceId;
    e.src = src;
    e.sort = sort;
    must(s.create(e), "insert episode");
    return e.id;
}

std::vector<std::string> idsOf(const std::vector<models::Resources>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
}

}  // namespace restest
