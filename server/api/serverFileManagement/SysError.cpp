/*
 * Turns errno values into error texts and recognises them again later. The errors made here carry
 * only text, so the number is recovered by comparing endings; both directions take the wording
 * from one helper and must keep doing so.
 */
#include "api/serverFileManagement/SysError.h"

#include <cctype>
#include <cstring>
#include <string>

#include "api/serverFileManagement/Errors.h"

namespace serverFileManagement {
namespace {

std::string reasonText(int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

}  // namespace

utils::Error sysError(std::string_view op, std::string_view path, int err) {
    // A link or ".." that would leave the root is refused by the kernel with EXDEV.
    if (err == EXDEV) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
    std::string reason = reasonText(err);
    std::string text(op);
    text += ' ';
    text.append(path);
    text += ": ";
    text += reason;
    return utils::Error::plain(std::move(text));
}

utils::Error withDetail(std::string_view text, std::string_view detail) {
    std::string out;
    out.reserve(text.size() + 2 + detail.size());
    out.append(text).append(": ").append(detail);
    return utils::Error::plain(std::move(out));
}

// Compares only the end of the text, so a sysError wrapped by withDetail is still recognised. An
// EXDEV failure is not found this way, because sysError replaces its reason with a fixed text.
bool hasReason(const utils::Error& err, int errnum) {
    const std::string suffix = ": " + reasonText(errnum);
    const std::string text = err.text();
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isNotFound(const utils::Error& err) { return hasReason(err, ENOENT); }

}  // namespace serverFileManagement
