/*
 * Carries the performer requests as plain structs, each paired with a BOOST_DESCRIBE_STRUCT line
 * that lists its members for compile-time reflection. Code that walks those lists sees only the
 * members named there, so a new field has to be added in both places. Flags and numbers start as
 * false or 0, so they are never indeterminate when nothing assigns them.
 */
#pragma once
// Request bodies of the performer routes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

struct ReqParam_PerformersList {
    std::vector<std::string> performerBasesIds;
    bool careerPerformer = false;
    bool careerDirector = false;
};
BOOST_DESCRIBE_STRUCT(ReqParam_PerformersList, (), (performerBasesIds, careerPerformer, careerDirector))

struct ReqParam_TopPreferredPerformers {
    std::vector<std::string> preferredIds;  // performer ids in the wanted order
    std::string mainPerformerBasesId;
    bool shieldNoPerformerPhoto = false;
    std::int64_t limit = 0;
};
BOOST_DESCRIBE_STRUCT(ReqParam_TopPreferredPerformers, (),
                      (preferredIds, mainPerformerBasesId, shieldNoPerformerPhoto, limit))

struct ReqParam_Performer {
    std::string id;
    std::string performerBases_id;
    std::string name;
    std::string aliasName;
    std::string birthday;
    std::string nationality;
    std::string photo;  // the stored file name as the client knows it
    std::string introduction;
    std::string cup;
    std::string bust;
    std::string waist;
    std::string hip;
    bool careerPerformer = false;
    bool careerDirector = false;
    bool retreatStatus = false;
    bool status = false;
    std::int64_t stars = 0;
    // The entries are plain text that the compiler does not compare with the members, so renaming
    // a member means changing its string here too.
    static constexpr std::array jsonRequired{"performerBases_id", "name"};
};
BOOST_DESCRIBE_STRUCT(ReqParam_Performer, (),
                      (id, performerBases_id, name, aliasName, birthday, nationality, photo, introduction,
                       cup, bust, waist, hip, careerPerformer, careerDirector, retreatStatus, status, stars))

struct ReqParam_PerformerData {
    // Held by value, so ReqParam_Performer must be complete, and therefore declared, above this
    // struct.
    ReqParam_Performer performer;
    std::string photoBase64;  // a data URL of a new photo, or empty
};
BOOST_DESCRIBE_STRUCT(ReqParam_PerformerData, (), (performer, photoBase64))

struct ReqParam_PerformerStatus {
    std::string id;
    bool status = false;
};
BOOST_DESCRIBE_STRUCT(ReqParam_PerformerStatus, (), (id, status))

}  // namespace datatype
