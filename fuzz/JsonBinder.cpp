// Arbitrary bytes as the JSON body of the routes that bind the largest records: the binder
// either fills the record or gives an error, and never fails otherwise.
#include <string_view>

#include "FuzzEntry.h"
#include "datatype/App.h"
#include "datatype/ReqParam_FilesBases.h"
#include "datatype/ReqParam_Performer.h"
#include "datatype/ReqParam_Resource.h"
#include "datatype/ReqParam_Tag.h"
#include "utils/json/Bind.h"

namespace fuzz {
namespace {

template <class T>
void bindAs(std::string_view body) {
    T record{};
    utils::Error err = utils::json::bind(body, record);
    if (err) FUZZ_CHECK(!err.text().empty());
}

}  // namespace

int jsonBinder(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    bindAs<datatype::ReqParam_Resource>(body);
    bindAs<datatype::ReqParam_ResourcesList>(body);
    bindAs<datatype::ReqParam_PerformerData>(body);
    bindAs<datatype::ReqParam_FilesBasesSort>(body);
    bindAs<datatype::ReqParam_UpdateTagDataSort>(body);
    bindAs<datatype::App_SystemConfig>(body);
    return 0;
}

}  // namespace fuzz

TROVIX_FUZZ_ENTRY(fuzz::jsonBinder)
