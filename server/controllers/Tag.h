#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the tag and tag-class routes.
class Tag {
public:
    static void TagData(http::Context& c);               // GET /api/tag/data/:filesBasesId
    static void TagList_FilesBasesId(http::Context& c);  // GET /api/tag/list/filesBasesId/:filesBasesId
    static void TagList_TagClassId(http::Context& c);    // GET /api/tag/list/tagClassId/:tagClassId
    static void TagClassList(http::Context& c);          // GET /api/tagClass/list/:filesBasesId
    static void CreateTag(http::Context& c);             // POST /api/tag/create (admin)
    static void UpdateTag(http::Context& c);             // PUT  /api/tag/update (admin)
    static void CreateTagClass(http::Context& c);        // POST /api/tagClass/create (admin)
    static void UpdateTagClass(http::Context& c);        // PUT  /api/tagClass/update (admin)
    static void UpdateSort(http::Context& c);            // PUT  /api/tag/update/sort (admin)
};

}  // namespace controllers
