#pragma once
// Test helpers: a temporary working folder and a live configuration set for one test.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "config/Config.h"
#include "core/Config.h"

namespace foundationtest {

// Creates a fresh folder, makes it the working directory, and restores both afterwards.
class TempWorkDir {
public:
    TempWorkDir() : old_(std::filesystem::current_path()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "trovix-foundation-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        std::filesystem::current_path(dir_);
    }
    ~TempWorkDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

// Publishes a configuration edited by `edit` for the scope and puts the previous one back after.
class ConfigScope {
public:
    explicit ConfigScope(const std::function<void(config::Config&)>& edit) : saved_(*core::GetConfig()) {
        core::UpdateConfig(edit);
    }
    ~ConfigScope() { core::SetConfig(saved_); }

private:
    config::Config saved_;
};

}  // namespace foundationtest
