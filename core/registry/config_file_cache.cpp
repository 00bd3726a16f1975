/*
 * Hands out parsed configuration files, keeping copies in one process-wide map guarded by mutex_.
 * A load returns the kept copy when the file's status still matches it and otherwise parses again.
 * Reading and parsing run outside the lock, so two threads may parse the same file at once, and
 * the later one replaces the entry.
 */
#include "core/registry/config_file_cache.h"

#include <chrono>

#include "platform/cache_settings.h"
#include "platform/services.h"

namespace qv {

ConfigFileCache& ConfigFileCache::instance() {
    static ConfigFileCache cache;
    return cache;
}

std::optional<IniFile> ConfigFileCache::load(const std::string& path) {
    if (currentCacheSettings().treeCacheBytes == 0) return IniFile::load(path);
    const int64_t started = currentClock()->wallNs();
    const FileStatus version = currentFileSystem()->stat(path);
    if (version.kind == FileStatus::Kind::Regular) {
        std::lock_guard lock(mutex_);
        if (auto found = files_.find(path);
            found != files_.end() && found->second.version.sameVersion(version))
            return found->second.ini;
    }
    // The status was taken before this read, so content written in between is filed under the
    // older version, which the next stat no longer matches.
    std::optional<IniFile> ini = IniFile::load(path);
    std::lock_guard lock(mutex_);
    // A version too recent to stand for one content is used, not kept.
    if (!ini || version.kind != FileStatus::Kind::Regular || !version.settledBefore(started)) {
        files_.erase(path);
        return ini;
    }
    if (files_.size() >= kFiles) files_.clear();
    files_.insert_or_assign(path, Kept{version, *ini});
    return ini;
}

void ConfigFileCache::clear() {
    std::lock_guard lock(mutex_);
    files_.clear();
}

}  // namespace qv
