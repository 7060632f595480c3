#pragma once
// Shared fixtures of the auth tests: temporary folders, key pairs made once per test program,
// and a live configuration that points at them.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "config/Config.h"

namespace authtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    pid_t owner_;  // a forked death-test child must not remove the parent's folder
};

struct KeyPair {
    std::string privatePath, publicPath;
    std::string privatePem, publicPem;
};

// The pair the live configuration uses, and an unrelated second pair.
const KeyPair& serverKeys();
const KeyPair& otherKeys();

// Publishes the default configuration with the key paths of serverKeys(), then applies `edit`.
void useConfig(const std::function<void(config::Config&)>& edit = {});

std::string readFile(const std::string& path);

// The decoded JSON text of segment `index` (0 header, 1 claims) of a compact token.
std::string tokenSegment(const std::string& token, int index);

std::int64_t nowSeconds();

// Token texts for the refusal tables: claims in the issued order, and tokens forged without the
// private key.
std::string claimsJson(std::int64_t exp, std::int64_t nbf, const std::string& userType = "admin");
std::string hs256Token(const std::string& claims, const std::string& secret);
std::string unsignedToken(const std::string& alg, const std::string& claims);
// A token signed with the pair's private key by the token maker (lifetime in seconds).
std::string issuedToken(const KeyPair& keys, const std::string& userType, std::int64_t lifetime = 60);

}  // namespace authtest
