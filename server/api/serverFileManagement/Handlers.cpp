#include "api/serverFileManagement/Handlers.h"

#include <cerrno>
#include <memory>

#include "api/serverFileManagement/ContentDisposition.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"
#include "datatype/ReqParam_ServerFileManagement.h"
#include "http/ContentType.h"
#include "response/Response.h"
#include "utils/Base64.h"
#include "utils/json/Bind.h"

namespace controllers {
namespace {

namespace sfm = serverFileManagement;

constexpr std::int64_t kFailure = 100;
// The request value that keeps a download's open file until the answer is sent.
constexpr const char* kDownloadFileKey = "sfmDownloadFile";

void fail(http::Context& c, std::string_view msg) { response::Result(false, kFailure, msg, nullptr, c); }

template <class T>
void succeed(http::Context& c, const T& data) {
    response::Result(true, response::Success, "success", data, c);
}

// JSON bodies only: a page of another site can post a plain form without asking, but not JSON.
bool isJsonRequest(const http::Request& req) {
    std::string type = req.header("Content-Type");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    std::size_t start = type.find_first_not_of(" \t");
    type = start == std::string::npos ? "" : type.substr(start);
    for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return type == "application/json";
}

// Binds the JSON body into T; on failure answers code 100 with the binder's text.
template <class T>
bool bindJson(http::Context& c, T& param) {
    if (!isJsonRequest(c.req)) {
        fail(c, "请求的Content-Type必须是application/json");
        return false;
    }
    if (auto err = utils::json::bind(c.req.body, param)) {
        fail(c, err.text());
        return false;
    }
    return true;
}

void answer(http::Context& c, const utils::Error& err) {
    if (err) return fail(c, err.text());
    succeed(c, true);
}

template <class T>
void answer(http::Context& c, const utils::Result<T>& result) {
    if (!result) return fail(c, result.error().text());
    succeed(c, *result);
}

// The JSON routes: bind the body into Param, build the file manager of this request, run the
// operation and answer its error or its data (true for operations that give none).
template <class Param, class Operation>
void jsonRoute(http::Context& c, Operation operation) {
    Param param;
    if (!bindJson(c, param)) return;
    answer(c, operation(sfm::newServerFileManagement(), param));
}

// A download whose file cannot be opened is answered the way the file sender answers it: 404
// when it is missing, 403 when it is refused (the client downloads by navigation, so the
// browser shows that status). Other failures (an invalid path, a folder) keep the envelope.
bool answerLikeFileSender(http::Context& c, const utils::Error& err) {
    int status = 0;
    if (sfm::isNotFound(err) || sfm::hasReason(err, ENOTDIR)) status = 404;
    else if (sfm::hasReason(err, EACCES) || sfm::hasReason(err, EPERM)) status = 403;
    if (!status) return false;
    c.res.setHeader("X-Content-Type-Options", "nosniff");
    c.res.text(status, "text/plain; charset=utf-8", status == 404 ? "404 page not found" : "403 Forbidden");
    return true;
}

}  // namespace

using Manager = sfm::ServerFileManagement;

void ServerFileManagement::PathDir(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_PathFiles>(c, [](const Manager& m, const auto& p) { return m.PathDir(p.path); });
}

void ServerFileManagement::SearchFiles(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_SearchFiles>(
        c, [&c](const Manager& m, const auto& p) {
            // A search from "/" may walk for long: it ends as soon as the client goes away.
            return m.SearchFiles(p.path, p.search, [&c] { return c.req.clientGone(); });
        });
}

void ServerFileManagement::CreateFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_CreateFile>(
        c, [](const Manager& m, const auto& p) { return m.CreateFile(p.name, p.path); });
}

void ServerFileManagement::CreateFolder(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_CreateFolder>(
        c, [](const Manager& m, const auto& p) { return m.CreateFolder(p.name, p.path, p.permissions); });
}

void ServerFileManagement::OpenFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_OpenFile>(c, [](const Manager& m, const auto& p) -> utils::Result<std::string> {
        if (p.returnType == "base64") return m.OpenFileToBase64(p.filePath);
        auto bytes = m.OpenFile(p.filePath);
        if (!bytes || p.returnType.empty() || p.returnType == "text") return bytes;
        return utils::Base64Encode(*bytes);  // any other type: the bytes as one standard base64 text
    });
}

void ServerFileManagement::SaveFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_SaveFile>(
        c, [](const Manager& m, const auto& p) { return m.SaveFile(p.filePath, p.content); });
}

void ServerFileManagement::RenameFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_RenameFile>(
        c, [](const Manager& m, const auto& p) { return m.RenameFile(p.name, p.path); });
}

void ServerFileManagement::UploadFile(http::Context& c) {
    const http::FormPart* file = c.req.formPart("file");
    if (!file || file->fileName.empty()) {
        if (!c.req.formError.empty()) return fail(c, c.req.formError);
        if (c.req.formParts.empty()) return fail(c, "request Content-Type isn't multipart/form-data");
        return fail(c, "http: no such file");
    }
    auto value = [&](std::string_view name) {
        const http::FormPart* part = c.req.formPart(name);
        return part ? part->value : std::string();
    };
    answer(c, sfm::newServerFileManagement().UploadFile(*file, value("file_path"), value("upload_path")));
}

void ServerFileManagement::DownloadFile(http::Context& c) {
    auto filePath = c.req.query("filePath");
    if (!filePath || filePath->empty()) return fail(c, "path is empty");
    auto file = sfm::newServerFileManagement().OpenDownload(*filePath);
    if (!file) {
        if (!answerLikeFileSender(c, file.error())) fail(c, file.error().text());
        return;
    }
    c.res.setHeader("Content-Disposition", sfm::attachmentDisposition(file->name));
    c.res.setHeader("Accept-Ranges", "bytes");
    if (std::string type = http::contentTypeByExtension(file->name); !type.empty()) c.res.setHeader("Content-Type", type);
    // The file answer reopens the very file that was opened beneath the root, through its
    // descriptor, so nothing is looked up by name again; the descriptor lives as long as the
    // request.
    auto fd = std::make_shared<sfm::UniqueFd>(std::move(file->fd));
    c.res.sendFile("/proc/self/fd/" + std::to_string(fd->get()));
    c.set(kDownloadFileKey, std::move(fd));
}

void ServerFileManagement::CopyFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_Action>(c, [](const Manager& m, const auto& p) { return m.Copy(p.path, p.files); });
}

void ServerFileManagement::MoveFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_Action>(c, [](const Manager& m, const auto& p) { return m.Move(p.path, p.files); });
}

void ServerFileManagement::CompressFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_Action>(
        c, [](const Manager& m, const auto& p) { return m.CompressFile(p.path, p.files); });
}

void ServerFileManagement::PermissionsFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_Permissions>(
        c, [](const Manager& m, const auto& p) { return m.PermissionsFile(p.files, p.permissions, p.sub_files); });
}

void ServerFileManagement::UnCompressFile(http::Context& c) {
    jsonRoute<datatype::ServerFileManagement_UnCompressFile>(
        c, [](const Manager& m, const auto& p) { return m.UnCompressFile(p.file); });
}

void ServerFileManagement::DeleteFile(http::Context& c) {
    // path is required by the record but not used.
    jsonRoute<datatype::ServerFileManagement_Action>(c, [](const Manager& m, const auto& p) { return m.DeleteFile(p.files); });
}

}  // namespace controllers
