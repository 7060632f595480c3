// The update-description fetch: one HTTP GET with libcurl, redirects followed, the environment's
// proxy settings honoured, bounded by a time limit.
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "processors/App.h"

namespace processors {

namespace {

// State the two callbacks share during one transfer, reached through their user pointer. The
// handle is borrowed from GetUpdateSoftConfig, which frees it.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    bool answered = false;  // the headers of the final (non-redirect) answer arrived
};

// libcurl calls this once per header line, and a bare CRLF (2 bytes) closes a header block.
// Returning anything but the byte count would abort the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const bool endOfHeaders = n == 2 && data[0] == '\r' && data[1] == '\n';
    if (endOfHeaders) {
        long code = 0;
        curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &code);
        // Each redirect hop has its own header block: a 302 leaves the flag false, and the 200 or
        // 404 that follows sets it.
        if (code >= 200 && (code < 300 || code >= 400)) t->answered = true;
    }
    return n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

}  // namespace

utils::Result<std::string> App::GetUpdateSoftConfig(const std::string& url, std::chrono::milliseconds timeLimit) {
    static std::once_flag curlReady;
    // The global set-up must be done before a handle is used; concurrent first callers wait here
    // until it is.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return utils::Error::plain("请求更新配置失败: cannot start an HTTP client");
    Transfer t;
    t.handle = handle.get();
    char errorText[CURL_ERROR_SIZE] = {0};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Bounds the whole transfer, body included, not just the connection.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without signals: safe on worker threads
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = curl_easy_perform(h);
    // A 404 still gives CURLE_OK, because failing on HTTP errors is not switched on, so its body
    // is returned. A time-out before the final headers counts as no answer, one midway through the
    // body as a broken read. The zeroed errorText shows whether libcurl wrote a detailed cause.
    if (rc != CURLE_OK) {
        const std::string cause = errorText[0] ? errorText : curl_easy_strerror(rc);
        return utils::Error::plain((t.answered ? "读取更新配置失败: " : "请求更新配置失败: ") + cause);
    }
    return std::move(t.body);
}

}  // namespace processors
