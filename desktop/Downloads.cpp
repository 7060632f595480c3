#include "Downloads.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "LinkRules.h"

namespace desktop {
namespace {

constexpr const char* kPathKey = "trovix-destination";
constexpr const char* kFailedKey = "trovix-failed";

std::string downloadFolder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder && *folder) return folder;
    return std::string(g_get_home_dir()) + "/Downloads";
}

// A notification through the desktop's notification service; without one, nothing is shown.
void notify(const std::string& summary, const std::string& body) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susss@as@a{sv}i)", "Trovix", 0u, "trovix",
                                         summary.c_str(), body.c_str(),
                                         g_variant_new_strv(nullptr, 0),
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                         -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           // the bus connection must live until the call has gone out
                           +[](GObject*, GAsyncResult*, gpointer connection) { g_object_unref(connection); },
                           bus);
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string folder = downloadFolder();
    g_mkdir_with_parents(folder.c_str(), 0700);
    const std::string path =
        freeDownloadPath(folder, downloadFileName(suggested ? suggested : ""),
                         [](const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); });
    g_object_set_data_full(G_OBJECT(download), kPathKey, g_strdup(path.c_str()), g_free);
    webkit_download_set_destination(download, path.c_str());
    return TRUE;
}

void onFailed(WebKitDownload* download, GError*, gpointer) {
    g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
}

// WebKit calls a body that ends early finished when the connection closed normally: a file
// shorter than the length the server announced is cut short all the same. A coded body (gzip,
// …) is saved decoded, so its announced length says nothing about the file.
bool cutShort(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (!headers || soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
        return false;
    }
    const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
    if (coding && g_ascii_strcasecmp(coding, "identity") != 0) return false;
    const goffset announced = soup_message_headers_get_content_length(headers);
    return webkit_download_get_received_data_length(download) < static_cast<guint64>(announced);
}

void onFinished(WebKitDownload* download, gpointer) {
    const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey));
    if (!path) return;
    gchar* name = g_path_get_basename(path);
    if (g_object_get_data(G_OBJECT(download), kFailedKey) || cutShort(download)) {
        g_unlink(path);  // no half-written file stays behind
        notify("下载失败", name);
    } else {
        notify("下载完成", std::string(name) + "\n" + path);
    }
    g_free(name);
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

}  // namespace

void saveDownloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

}  // namespace desktop
