#include "processors/import/ImportSeriesLock.h"

#include <array>
#include <functional>

namespace processors {

namespace {

// A fixed set of stripes keeps no registry of files bases; two bases on one stripe only wait
// for each other.
constexpr std::size_t kStripes = 64;

std::mutex& stripeOf(const std::string& filesBasesId) {
    static std::array<std::mutex, kStripes> stripes;
    return stripes[std::hash<std::string>{}(filesBasesId) % kStripes];
}

}  // namespace

ImportSeriesLock::ImportSeriesLock(const std::string& filesBasesId) : lock_(stripeOf(filesBasesId)) {}

}  // namespace processors
