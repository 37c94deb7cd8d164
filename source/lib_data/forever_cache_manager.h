#pragma once

#include "lib_data/vopa_file_cache.h"

// The long-lived cache of the images shown on screens: ten years, 500 entries, 10 downloads at
// once, index "foreverCache".
class ForeverCacheManager : public VopaFileCache {
    Q_OBJECT
public:
    static constexpr const char* kKey = "foreverCache";
    static constexpr qint64 kStalePeriodSeconds = 315360000; // 10 years of 365 days
    static constexpr int kMaxEntries = 500;
    static constexpr int kMaxConcurrentDownloads = 10;

    static VopaCacheConfig defaultConfig();
    // Made on first use, lives for the whole process.
    static ForeverCacheManager& instance();

    explicit ForeverCacheManager(VopaCacheConfig config = defaultConfig(), QObject* parent = nullptr)
        : VopaFileCache(std::move(config), parent) {}
};
