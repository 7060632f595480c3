#pragma once
// Record IDs and the current time of new records.
#include <cstdint>
#include <string>

#include "datatype/CustomTime.h"

namespace core {

// A new 20-character record ID: 12 bytes (Unix seconds, machine id, process id, counter) in
// lower-case base32hex (0-9, a-v). Sorts in creation order to the second; thread-safe.
std::string GenerateUniqueID();
// The ID text for a given creation time and counter with this process's machine and process id.
std::string xidAt(std::uint32_t unixSeconds, std::uint32_t counter);

// The current local time (whole seconds).
datatype::CustomTime TimeNow();

}  // namespace core
