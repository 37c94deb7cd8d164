/*
 * Fills the cache settings from the class's constants and hands out one process-wide manager,
 * which is made on the first call and never deleted.
 */
#include "lib_data/forever_cache_manager.h"

VopaCacheConfig ForeverCacheManager::defaultConfig() {
    VopaCacheConfig c;
    c.cacheKey = QString::fromLatin1(kKey);
    c.stalePeriodSeconds = kStalePeriodSeconds;
    c.maxNrOfCacheObjects = kMaxEntries;
    c.maxConcurrentDownloads = kMaxConcurrentDownloads;
    return c;
}

ForeverCacheManager& ForeverCacheManager::instance() {
    static ForeverCacheManager* manager = new ForeverCacheManager(); // lives as long as the process
    return *manager;
}
