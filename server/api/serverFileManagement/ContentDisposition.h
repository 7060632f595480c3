#pragma once
// The Content-Disposition header of a download.
#include <string>
#include <string_view>

namespace serverFileManagement {

// attachment; filename="<name>"; filename*=UTF-8''<name percent-encoded>. In the quoted form a
// '"' and '\' are escaped and control characters (CR and LF among them) dropped, so a file name
// can never end the header or add another.
std::string attachmentDisposition(std::string_view name);

}  // namespace serverFileManagement
