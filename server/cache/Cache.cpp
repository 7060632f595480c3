/*
 * Builds the back end that the configured mode selects and returns it behind the common interface.
 * An unanswered ping, a failed reservation and an unknown mode come back as error values.
 */
#include "cache/Cache.h"

#include <new>

#include "cache/FreeCache.h"
#include "cache/RedisCache.h"

namespace cache {

utils::Result<std::shared_ptr<Cache>> NewCache(const config::Cache& section) {
    if (section.mode == "redis") {
        auto service = std::make_shared<RedisCache>(section.redis);
        if (auto err = service->Ping()) return err;
        return std::shared_ptr<Cache>(std::move(service));
    }
    if (section.mode == "freeCache") {
        try {
            // The constructor reserves the whole budget, so std::bad_alloc surfaces here, also for
            // a size too large to express in bytes.
            return std::shared_ptr<Cache>(std::make_shared<FreeCache>(section.freeCache));
        } catch (const std::bad_alloc&) {
            return utils::Error::plain("cannot reserve " +
                                       std::to_string(section.freeCache.maxMemoryMB) +
                                       " MiB for the cache");
        }
    }
    return utils::Error::plain("unsupported cache type");
}

}  // namespace cache
