#include "routers/Router.h"

#include "api/serverFileManagement/Handlers.h"
#include "api/serverFileManagement/StartupWarning.h"
#include "core/Log.h"
#include "routers/EmbeddedFolder.h"
#include "routers/PictureFolder.h"
#include "controllers/App.h"
#include "controllers/FFmpeg.h"
#include "controllers/FilesBases.h"
#include "controllers/FilesImage.h"
#include "controllers/Hls.h"
#include "controllers/ImportData.h"
#include "controllers/Login.h"
#include "controllers/Performer.h"
#include "controllers/Play.h"
#include "controllers/Resource.h"
#include "controllers/Subtitle.h"
#include "controllers/ResourceDramaSeries.h"
#include "controllers/Tag.h"
#include "controllers/TvBox.h"
#include "middleware/AdminLogin.h"

namespace routers {

namespace {

// Routes whose JSON may carry a cover or a photo as a data URL take a larger body than the
// default; every other route keeps the small default and takes no multipart uploads.
const http::RouteOptions kDataUrlBody = http::RouteOptions::body(http::kDataUrlBodyLimit);

// The file manager's uploads stream to temporary files, so their cap only bounds the disk a
// single request may fill; a saved text is held in memory, up to twice what the editor opens.
const http::RouteOptions kSfmUpload = http::RouteOptions::uploads(64ull << 30);
const http::RouteOptions kSfmSavedText = http::RouteOptions::body(128 << 20);

// Routes that answer what a stored file holds: a browser must run none of it in our origin.
const http::RouteOptions kStoredFiles = http::RouteOptions::storedFiles();

// File manager routes (all behind the admin access check).
void SFMRouter(http::Router::Group& g) {
    using controllers::ServerFileManagement;
    // -- file manager routes --
    g.post("/sfm/pathDir", ServerFileManagement::PathDir);
    g.post("/sfm/searchFiles", ServerFileManagement::SearchFiles);
    g.post("/sfm/createFile", ServerFileManagement::CreateFile);
    g.post("/sfm/createFolder", ServerFileManagement::CreateFolder);
    g.post("/sfm/openFile", ServerFileManagement::OpenFile, kStoredFiles);
    g.post("/sfm/saveFile", ServerFileManagement::SaveFile, kSfmSavedText);
    g.post("/sfm/renameFile", ServerFileManagement::RenameFile);
    g.post("/sfm/uploadFile", ServerFileManagement::UploadFile, kSfmUpload);
    g.get("/sfm/downloadFile", ServerFileManagement::DownloadFile, kStoredFiles);
    g.post("/sfm/copyFile", ServerFileManagement::CopyFile);
    g.post("/sfm/moveFile", ServerFileManagement::MoveFile);
    g.post("/sfm/compressFile", ServerFileManagement::CompressFile);
    g.post("/sfm/permissionsFile", ServerFileManagement::PermissionsFile);
    g.post("/sfm/unCompressFile", ServerFileManagement::UnCompressFile);
    g.post("/sfm/deleteFile", ServerFileManagement::DeleteFile);
    serverFileManagement::warnWhenOpenWithoutLogin();
}

void publicRouter(http::Router::Group& g) {
    // -- login routes --
    g.post("/login/admin", controllers::Login::Admin);
    // -- app routes (public) --
    g.get("/updateSoftConfig", controllers::App::GetUpdateSoftConfig);
    g.get("/app/data", controllers::App::Data);
    // -- tag routes (public) --
    g.get("/tag/data/:filesBasesId", controllers::Tag::TagData);
    g.get("/tag/list/filesBasesId/:filesBasesId", controllers::Tag::TagList_FilesBasesId);
    g.get("/tag/list/tagClassId/:tagClassId", controllers::Tag::TagList_TagClassId);
    g.get("/tagClass/list/:filesBasesId", controllers::Tag::TagClassList);
    // -- files bases routes (public) --
    g.get("/filesBases/info/:id", controllers::FilesBases::InfoDetails);
    g.get("/filesBases/config/:id/:configType", controllers::FilesBases::Config);
    // -- performer routes (public) --
    g.post("/performer/basicList", controllers::Performer::BasicList);
    g.get("/performer/dataList/:performerBasesId/:fetchCount/:page/:limit", controllers::Performer::DataList);
    g.post("/performer/list/top/preferred", controllers::Performer::ListTopPreferredPerformers);
    g.get("/performer/recycleBin/:performerBasesId", controllers::Performer::RecycleBin);
    // -- resource routes (public) --
    g.get("/resource/info/:resourceId", controllers::Resource::Info);
    g.post("/resource/dataList", controllers::Resource::DataList);
    // -- play and media routes (public) --
    g.get("/play/update/:resourceId", controllers::Play::PlayUpdate);
    g.get("/video/mp4/:dramaSeriesId/v.mp4", controllers::Play::PlayVideoMP4,
          http::RouteOptions::quickFirst(controllers::Play::PlayVideoMP4WithoutWaiting));
    g.get("/video/playInfo/:dramaSeriesId", controllers::Play::VideoPlayInfo);
    g.get("/video/subtitle/:dramaSeriesId", controllers::Subtitle::VideoSubtitle, kStoredFiles);
    g.get("/video/m3u8/:dramaSeriesId/v.m3u8", controllers::Hls::VideoM3u8);
    g.get("/hls_video/:dramaSeriesId/:start/:duration", controllers::Hls::PlayVideoHLS);
    g.get("/files/list/image/:dramaSeriesId", controllers::FilesCL::FilesList_Image);
    g.get("/files/image/:dramaSeriesId/:fileNameBase64", controllers::FilesCL::Files_Image, kStoredFiles);
    // -- tvbox routes --
    g.get("/tvbox/home", controllers::TVBox::Home);
    g.get("/tvbox/sites/videos", controllers::TVBox::Videos);
}

// Opening a file or folder with this machine's default application is for the owner sitting at
// it: the same access as the administrative routes, and never on behalf of a foreign page.
void serverOpenRouter(http::Router::Group& g) {
    g.get("/play/open/resource/:resourceId", controllers::Play::PlayOpenResource);
    g.get("/play/open/dramaSeries/:dramaSeriesId", controllers::Play::PlayOpenDramaSeries);
    g.get("/play/open/resource/folder/:resourceId", controllers::Play::PlayOpenResourceFolder);
}

void AdminRouter(http::Router::Group& g) {
    // -- app routes (admin) --
    g.get("/app/getConfig", controllers::App::GetConfig);
    g.put("/app/setConfig", controllers::App::SetConfig);
    // -- resource routes (admin) --
    g.post("/resource/create", controllers::Resource::CreateResource, kDataUrlBody);
    g.put("/resource/update", controllers::Resource::UpdateResource, kDataUrlBody);
    g.put("/resource/update/tag", controllers::Resource::UpdateResourceTag);
    g.del("/resource/delete/:resourceId", controllers::Resource::DeleteResource);
    // -- episode routes (admin) --
    g.post("/resourceDramaSeries/searchPath", controllers::ResourceDramaSeries::SearchPath);
    g.post("/resourceDramaSeries/replacePath", controllers::ResourceDramaSeries::ReplacePath);
    // -- files bases routes (admin) --
    g.post("/filesBases/create", controllers::FilesBases::Create);
    g.put("/filesBases/setData", controllers::FilesBases::SetFilesBases);
    g.put("/filesBases/sort", controllers::FilesBases::Sort);
    // -- performer bases routes (admin) --
    g.post("/performerBases/create", controllers::Performer::Create);
    g.put("/performerBases/update", controllers::Performer::PerformerBasesUpdate);
    // -- performer routes (admin) --
    g.post("/performer/create", controllers::Performer::CreatePerformer, kDataUrlBody);
    g.put("/performer/update", controllers::Performer::UpdatePerformer, kDataUrlBody);
    g.put("/performer/updateStatus", controllers::Performer::UpdatePerformerStatus);
    // -- tag routes (admin) --
    g.post("/tag/create", controllers::Tag::CreateTag);
    g.put("/tag/update", controllers::Tag::UpdateTag);
    g.post("/tagClass/create", controllers::Tag::CreateTagClass);
    g.put("/tagClass/update", controllers::Tag::UpdateTagClass);
    g.put("/tag/update/sort", controllers::Tag::UpdateSort);
    // -- ffmpeg routes (admin) --
    g.post("/FFmpeg/getVideoThumbnails", controllers::FFmpeg::GetVideoThumbnails);
    // -- import routes (admin) --
    g.post("/importData/scanDiskImportPaths", controllers::ImportData::ScanDiskImportPaths);
    g.post("/importData/scanDiskImportData", controllers::ImportData::ScanDiskImportData);
}

}  // namespace

void handleNoRoute(http::Context& c) {
    const std::string& path = c.req.path;
    if (path.rfind("/api/", 0) == 0) {
        c.res.text(404, "application/json; charset=utf-8", R"({"error":"404 Not Found"})");
    } else {
        c.res.redirect(302, "/");
    }
}

void InitRouter(http::Router& router) {
    if (auto err = EmbeddedFolderCreateStaticRoutes{router, htmlFS(), "html"}.Register()) {
        core::StdLogFatal("注册静态文件失败: " + err.text());
    }
    router.handle("GET", "/", IndexPageHandler(htmlFS(), "html/index.html"));
    servePictureFolder(router, "/api/performerFace", "performerFace");
    servePictureFolder(router, "/api/resCoverPoster", "resCoverPoster");

    auto& sfm = router.group("/api");
    sfm.use(middleware::AdminLoginApiMiddleware());
    SFMRouter(sfm);
    auto& pub = router.group("/api");
    publicRouter(pub);
    auto& open = router.group("/api");
    open.use(middleware::ServerMachineOpenMiddleware());
    serverOpenRouter(open);
    auto& admin = router.group("/api");
    admin.use(middleware::AdminLoginApiMiddleware());
    AdminRouter(admin);

    router.noRoute(handleNoRoute);
}

}  // namespace routers
