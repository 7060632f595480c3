#pragma once
// The administrator password as stored in `general.adminPassword`: a salted PBKDF2-HMAC-SHA256
// hash "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in base64url). A value without
// that form is a password someone typed into "config.yaml" by hand and is compared as it is.
#include <string>
#include <string_view>

namespace utils {

// A fresh salted hash of `plain` (throws std::runtime_error when no random salt can be had).
std::string HashAdminPassword(std::string_view plain);

// Whether `plain` matches the stored value, in time independent of where they differ. An empty
// stored value matches nothing.
bool VerifyAdminPassword(std::string_view plain, std::string_view stored);

}  // namespace utils
