#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <fstream>

#include "auth/AuthTestEnv.h"
#include "core/Config.h"
#include "core/Keys.h"

namespace {

using authtest::readFile;
using authtest::TempDir;

mode_t modeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
    return n;
}

// One PEM block with the label, base64 lines of at most 64 characters, every line ended.
void expectSinglePemBlock(const std::string& pem, const std::string& label) {
    EXPECT_EQ(pem.rfind("-----BEGIN " + label + "-----\n", 0), 0u) << pem;
    EXPECT_EQ(countOf(pem, "-----BEGIN"), 1);
    EXPECT_TRUE(pem.ends_with("-----END " + label + "-----\n"));
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 64u);
}

struct Pkey {
    EVP_PKEY* p = nullptr;
    ~Pkey() { EVP_PKEY_free(p); }
};

TEST(KeyFiles, MissingFolderIsCreatedWithAPairOfPrivateModes) {
    TempDir dir;
    std::string priv = dir.file("cert/jwtPrivate.key"), pub = dir.file("cert/jwtPublic.key");
    ASSERT_FALSE(core::jwtCertExist(priv, pub));
    ASSERT_FALSE(core::initJwtCert(priv, pub));

    EXPECT_EQ(modeOf(dir.file("cert")), 0700u);
    EXPECT_EQ(modeOf(priv), 0600u);
    EXPECT_EQ(modeOf(pub), 0644u);
    std::string privPem = readFile(priv), pubPem = readFile(pub);
    expectSinglePemBlock(privPem, "RSA PRIVATE KEY");  // PKCS #1
    expectSinglePemBlock(pubPem, "PUBLIC KEY");        // PKIX

    Pkey key, publicKey;
    BIO* b = BIO_new_mem_buf(privPem.data(), static_cast<int>(privPem.size()));
    key.p = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    b = BIO_new_mem_buf(pubPem.data(), static_cast<int>(pubPem.size()));
    publicKey.p = PEM_read_bio_PUBKEY(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    ASSERT_TRUE(key.p && publicKey.p);
    EXPECT_EQ(EVP_PKEY_get_bits(key.p), 2048);
    BIGNUM* e = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key.p, OSSL_PKEY_PARAM_RSA_E, &e), 1);
    EXPECT_EQ(BN_get_word(e), 65537u);
    BN_free(e);
    EXPECT_EQ(EVP_PKEY_eq(key.p, publicKey.p), 1) << "the public file holds the private key's half";
    // No temporary files are left beside the keys.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("cert")),
                            std::filesystem::directory_iterator()), 2);
}

TEST(KeyFiles, ExistingFilesAreKeptEvenWhenNotKeys) {
    TempDir dir;
    std::string priv = dir.file("a.key"), pub = dir.file("b.key");
    writeFile(priv, "not a key");
    writeFile(pub, "not a key either");
    EXPECT_TRUE(core::jwtCertExist(priv, pub));
    EXPECT_FALSE(core::initJwtCert(priv, pub));
    EXPECT_EQ(readFile(priv), "not a key");
    EXPECT_EQ(readFile(pub), "not a key either");
}

TEST(KeyFiles, EitherFileMissingReplacesBoth) {
    for (bool dropPrivate : {true, false}) {
        SCOPED_TRACE(dropPrivate ? "private missing" : "public missing");
        TempDir dir;
        std::string priv = dir.file("k/private.key"), pub = dir.file("k/public.key");
        ASSERT_FALSE(core::initJwtCert(priv, pub));
        std::string oldPriv = readFile(priv), oldPub = readFile(pub);
        std::filesystem::remove(dropPrivate ? priv : pub);
        ASSERT_FALSE(core::initJwtCert(priv, pub));
        EXPECT_NE(readFile(priv), oldPriv);
        EXPECT_NE(readFile(pub), oldPub);
        EXPECT_EQ(modeOf(priv), 0600u);
    }
}

TEST(KeyFiles, FailuresNameTheStep) {
    TempDir dir;
    writeFile(dir.file("plain"), "a file where a folder is needed");
    struct Case {
        std::string priv, pub, prefix;
    } cases[] = {
        {dir.file("plain/private.key"), dir.file("ok/public.key"),
         "failed to create directory for private key: "},
        {dir.file("ok/private.key"), dir.file("plain/public.key"),
         "failed to create directory for public key: "},
        {dir.file("ok2/private.key"), dir.file("ok2"), "failed to save public key: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        auto err = core::initJwtCert(c.priv, c.pub);
        ASSERT_TRUE(err);
        EXPECT_EQ(err.text().rfind(c.prefix, 0), 0u) << err.text();
    }
    // The private key written before the public one failed stays.
    EXPECT_FALSE(readFile(dir.file("ok2/private.key")).empty());
}

TEST(KeyFiles, GettersReadOnceAndKeepTheText) {
    TempDir dir;
    std::string priv = dir.file("private.key"), pub = dir.file("public.key");
    writeFile(priv, "private text");
    writeFile(pub, "public text");
    authtest::useConfig([&](config::Config& c) {
        c.jwt.privateKeyPath = priv;
        c.jwt.publicKeyPath = pub;
    });
    EXPECT_EQ(core::GetJwtPrivateKey(), "private text");
    EXPECT_EQ(core::GetJwtPublicKey(), "public text");
    writeFile(priv, "changed");
    std::filesystem::remove(pub);
    EXPECT_EQ(core::GetJwtPrivateKey(), "private text");
    EXPECT_EQ(core::GetJwtPublicKey(), "public text");
    EXPECT_EQ(core::GetConfig()->jwt.privateKeyPem, "private text");
}

TEST(KeyFiles, UnreadableKeyFileThrows) {
    TempDir dir;
    authtest::useConfig([&](config::Config& c) { c.jwt.publicKeyPath = dir.file("missing.key"); });
    EXPECT_THROW(core::GetJwtPublicKey(), std::runtime_error);
    EXPECT_TRUE(core::GetConfig()->jwt.publicKeyPem.empty());
}

}  // namespace
