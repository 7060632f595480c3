#pragma once
// The configuration record, one member per key of "config.yaml" (same names as the YAML keys).
#include <cstdint>
#include <string>
#include <vector>

namespace config {

struct General {
    std::string logoName;
    bool isAdminLogin = false;
    std::string adminPassword;
    bool isAutoCreateM3u8 = false;
    std::string language;
    bool notAllowServerOpenFile = false;
};

struct Sqlite3 {
    std::string path;
    std::string loggerLevel;
};

struct System {
    std::string serverHost;
    std::int64_t port = 0;
    std::string database;
    std::string filePath;
    std::string Env;
    std::string responseMsgLanguage;
    std::string logFilePath;
    std::string logLevel;
    std::string updateSoftConfig;
};

struct Play {
    std::vector<std::string> playVideoFormats;
    std::vector<std::string> playAudioFormats;
};

struct Jwt {
    std::int64_t expiresAt = 0;
    std::string issuer;
    std::string audience;
    std::string subject;
    std::string privateKeyPath;
    std::string publicKeyPath;
    // Cached PEM texts of the key files; never written to or read from the file.
    std::string privateKeyPem;
    std::string publicKeyPem;
};

struct Mysql {
    std::string host;
    std::int64_t port = 0;
    std::string db;
    std::string user;
    std::string password;
    std::string config;
    std::int64_t maxIdleConns = 0;
    std::int64_t maxOpenConns = 0;
    std::string loggerLevel;

    // "user:password@tcp(host:port)/db?config", nothing escaped.
    std::string Dsn() const;
};

struct RedisCache {
    std::string host;
    std::int64_t port = 0;
    std::string password;
    std::int64_t db = 0;
    std::int64_t defaultExpireSec = 0;
    std::int64_t minIdleConns = 0;
    std::int64_t poolSize = 0;
    std::int64_t connMaxIdleTime = 0;
};

struct FreeCache {
    std::int64_t maxMemoryMB = 0;
    std::int64_t defaultExpireSec = 0;
};

struct Cache {
    std::string mode;
    RedisCache redis;
    FreeCache freeCache;
};

struct ServerFileManagement {
    std::vector<std::string> rootPath;
    // Makes relative roots absolute against the working folder (and cleans them), so the file
    // manager never offers a root the client cannot open.
    void makeRootsAbsolute();
};

struct Config {
    General general;
    Sqlite3 sqlite3;
    System system;
    Play play;
    Jwt jwt;
    Mysql mysql;
    Cache cache;
    ServerFileManagement serverFileManagement;
};

}  // namespace config
