#pragma once
// A small tmpfs mounted on a folder for the length of a test (the tests run as root), so a
// full disk is a real one. `mounted()` is false where mounting is not allowed.
#include <cstdint>
#include <filesystem>

namespace sfmtest {

class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& at, std::uint64_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace sfmtest
