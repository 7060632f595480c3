/*
 * Keeps one cache service in an atomic shared pointer, so callers of CacheService share ownership
 * and a reader never meets a half-replaced pointer.
 */
#include "core/Cache.h"

#include <atomic>

#include "core/Log.h"

namespace core {

namespace {
std::atomic<std::shared_ptr<cache::Cache>> cacheService;
}

void initCache(const config::Cache& section) {
    auto service = cache::NewCache(section);
    if (!service) Panic("get yamlConf error:" + service.error().text());
    cacheService.store(std::move(*service));
}

std::shared_ptr<cache::Cache> CacheService() { return cacheService.load(); }

}  // namespace core
