#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the performer and performer-base routes.
class Performer {
public:
    static void BasicList(http::Context& c);                   // POST /api/performer/basicList
    static void DataList(http::Context& c);                    // GET  /api/performer/dataList/:performerBasesId/:fetchCount/:page/:limit
    static void ListTopPreferredPerformers(http::Context& c);  // POST /api/performer/list/top/preferred
    static void RecycleBin(http::Context& c);                  // GET  /api/performer/recycleBin/:performerBasesId
    static void CreatePerformer(http::Context& c);             // POST /api/performer/create (admin)
    static void UpdatePerformer(http::Context& c);             // PUT  /api/performer/update (admin)
    static void UpdatePerformerStatus(http::Context& c);       // PUT  /api/performer/updateStatus (admin)
    static void Create(http::Context& c);                      // POST /api/performerBases/create (admin)
    static void PerformerBasesUpdate(http::Context& c);        // PUT  /api/performerBases/update (admin)
};

}  // namespace controllers
