#pragma once
// Serialises the folder-series imports of one files base: between finding the resource of a
// folder and creating a new one, no other import of that files base may do the same, or two
// imports of one folder (two browser tabs) would both create a resource.
#include <mutex>
#include <string>

namespace processors {

// Holds the lock of `filesBasesId` for its lifetime (a stripe shared by a few files bases).
class ImportSeriesLock {
public:
    explicit ImportSeriesLock(const std::string& filesBasesId);

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace processors
