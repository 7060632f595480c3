#pragma once
// The file manager's routes under /api/sfm/. Every failure answers the envelope with status
// code 100, the failure's text and data null; every success has msg "success".
#include "http/Context.h"

namespace controllers {

class ServerFileManagement {
public:
    static void PathDir(http::Context& c);
    static void SearchFiles(http::Context& c);
    static void CreateFile(http::Context& c);
    static void CreateFolder(http::Context& c);
    static void OpenFile(http::Context& c);
    static void SaveFile(http::Context& c);
    static void RenameFile(http::Context& c);
    static void UploadFile(http::Context& c);
    static void DownloadFile(http::Context& c);
    static void CopyFile(http::Context& c);
    static void MoveFile(http::Context& c);
    static void CompressFile(http::Context& c);
    static void PermissionsFile(http::Context& c);
    static void UnCompressFile(http::Context& c);
    static void DeleteFile(http::Context& c);
};

}  // namespace controllers
