#pragma once
// Opening an episode, a resource's episode or its folder on the server machine, and recording a
// play. Opening is refused (9000) while general.notAllowServerOpenFile is set, read on each call.
#include <string>

#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

class Play {
public:
    utils::Error PlayOpenResource(const std::string& resourceId, const std::string& dramaSeriesId) const;
    utils::Error PlayOpenDramaSeries(const std::string& dramaSeriesId) const;
    utils::Error PlayOpenResourceFolder(const std::string& resourceId) const;
    utils::Error PlayUpdate(const std::string& resourceId, const std::string& dramaSeriesId) const;

    utils::Error AllowServerOpenFile() const;

private:
    // The episode with that id (the first episode without one); 2100 when none or its path is empty.
    utils::Result<std::string> getPlaySource(const models::Resources& resource, const std::string& dramaSeriesId) const;
    // 2101 only when the path surely does not exist.
    utils::Error checkPlaySourceExists(const std::string& playSrc) const;
};

}  // namespace processors
