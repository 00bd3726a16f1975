#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/file/file_system.h"
#include "platform/ini/ini_file.h"

namespace qv {

// The registry's configuration file as IniFile::load reads it, parsed once
// per version of the file in this process: a file with the device, inode,
// size and modification time of the version kept last is not read again.
// A version is kept only once it is older than a step of the file system's
// clock (FileStatus::settledBefore), so a file rewritten within one step is
// read again. Kept only where the worker caches are on (CacheSettings),
// as in `quorvel serve`'s workers; elsewhere every call reads the file. At
// most kFiles files are kept. Safe to call from several threads.
class ConfigFileCache {
public:
    static constexpr size_t kFiles = 64;

    static ConfigFileCache& instance();

    // What IniFile::load(path) gives now: nothing when the file is not a
    // plain file or cannot be read.
    std::optional<IniFile> load(const std::string& path);
    void clear();

private:
    struct Kept {
        FileStatus version;
        IniFile ini;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> files_;
};

}  // namespace qv
