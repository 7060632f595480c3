#pragma once
// The RSA key pair that signs administrator tokens: two PEM files whose paths come from the
// `jwt` section, made at start when either is missing, and read lazily afterwards.
#include <string>

#include "utils/Error.h"

namespace core {

// False when either file is reported as not existing (any other stat failure counts as present).
bool jwtCertExist(const std::string& privateKeyPath, const std::string& publicKeyPath);

// Leaves both files alone when they exist; otherwise writes a new pair over both.
utils::Error initJwtCert(const std::string& privateKeyPath, const std::string& publicKeyPath);

// Makes a 2048-bit RSA pair and writes the private key (PKCS #1 PEM, mode 0600, new folders
// 0700) and the public key (PKIX PEM, mode 0644). Each file is replaced whole or not at all.
utils::Error generateJwtRSAKeyPair(const std::string& privateKeyPath,
                                   const std::string& publicKeyPath);

// PEM texts of the key files, read on first use and kept in the live configuration for the life
// of the process. An unreadable file throws std::runtime_error (the request answers 500).
std::string GetJwtPrivateKey();
std::string GetJwtPublicKey();

}  // namespace core
