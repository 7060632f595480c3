#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the resource routes: read and list (public), create, edit, retag, delete (admin).
class Resource {
public:
    static void Info(http::Context& c);               // GET  /api/resource/info/:resourceId
    static void DataList(http::Context& c);           // POST /api/resource/dataList
    static void CreateResource(http::Context& c);     // POST /api/resource/create
    static void UpdateResource(http::Context& c);     // PUT  /api/resource/update
    static void UpdateResourceTag(http::Context& c);  // PUT  /api/resource/update/tag
    static void DeleteResource(http::Context& c);     // DELETE /api/resource/delete/:resourceId
};

}  // namespace controllers
