#pragma once
// The process-wide cache service, built once by the bootstrap from the `cache` section.
#include <memory>

#include "cache/Cache.h"

namespace core {

// Builds the service; when that fails the start stops with the fault text
// "get yamlConf error:<cause>".
void initCache(const config::Cache& section);

// The service built by initCache (empty before).
std::shared_ptr<cache::Cache> CacheService();

}  // namespace core
