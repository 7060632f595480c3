#pragma once
// Conditions and order of the resource list built from the search data. Every value travels as a
// bound parameter; the performer, cup and tag filters are subqueries on the link tables that
// refer to the listed table by its name `resources`, so the list query never joins.
#include <string>

#include "datatype/ReqParam_Resource.h"
#include "db/Db.h"

namespace models {

struct ResourcesSearch {
    // Text terms and every filter group, in the fixed order of the list.
    static db::Query& setDbSearchData(db::Query& q, const db::Dialect& d, const datatype::ReqParam_SearchData& data);
    // A plain-column group (country, definition, stars).
    static db::Query& setDbSearchGroup(db::Query& q, const std::string& column, const datatype::I_searchGroup& g);
    static db::Query& setDbSearchYear(db::Query& q, const datatype::I_searchGroup& g);
    static db::Query& setDbSearchPerformer(db::Query& q, const datatype::I_searchGroup& g);
    static db::Query& setDbSearchCup(db::Query& q, const datatype::I_searchGroup& g);
    static db::Query& setDbSearchTags(db::Query& q, const datatype::I_searchGroup& g);
    // The order of a sort key, ending with the id so that pages never repeat or skip rows.
    static db::Query& setDbSearchDataOrder(db::Query& q, const db::Dialect& d, const std::string& sort);
};

}  // namespace models
