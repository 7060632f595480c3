// The JSON form of the entity records: keys in member order, omitted members absent, relations
// null until loaded.
#include <gtest/gtest.h>

#include "models/Entities.h"
#include "utils/json/Json.h"

namespace {

TEST(EntityJson, AddTimeOnlyWhereSent) {
    EXPECT_EQ(utils::json::marshal(models::Tag{}),
              R"({"id":"","tagClass_id":"","name":"","keyWords":"","hot":0,"sort":0,"status":false})");
    EXPECT_EQ(utils::json::marshal(models::PerformerBases{}), R"({"id":"","name":"","sort":0,"status":false})");
    EXPECT_EQ(utils::json::marshal(models::TagClass{}).find("addTime"), std::string::npos);
    EXPECT_EQ(utils::json::marshal(models::Performer{}).find("addTime"), std::string::npos);
    EXPECT_EQ(utils::json::marshal(models::FilesBases{}),
              R"({"id":"","name":"","sort":0,"addTime":null,"status":false,"filesRelatedPerformerBases":null})");
}

TEST(EntityJson, ResourceRelationsAndDetails) {
    models::Resources r;
    r.id = "r1";
    r.addTime = *datatype::CustomTime::parse("2024-03-05 14:07:09");
    r.tags = std::vector<models::Tag>{};
    const std::string json = utils::json::marshal(r);
    EXPECT_NE(json.find(R"("issuingDate":null)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("addTime":"2024-03-05 14:07:09","status":false,"tags":[],"performers":null,"directors":null,"dramaSeries":null})"),
              std::string::npos) << json;

    models::FilesBasesDetails d;
    d.id = "f1";
    d.filesBasesSetting.filesBases_id = "f1";
    d.filesBasesSetting.nfo_json_data = "hidden";
    EXPECT_EQ(utils::json::marshal(d),
              R"({"id":"f1","name":"","sort":0,"addTime":null,"status":false,"filesRelatedPerformerBases":null,)"
              R"("filesBasesSetting":{"filesBases_id":"f1","config_json_data":""}})");
}

}  // namespace
