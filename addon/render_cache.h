#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

// The renderers' output cache: bytes that a renderer drew from a tree
// snapshot, under a key that names everything the bytes depend on (see
// Renderer::outputCacheKey). One per process, shared by its threads; the
// keys and bytes of all entries together stay within a limit, the least
// recently used entries giving way first.
class RenderCache {
public:
    static constexpr size_t kDefaultLimit = 32 * 1024 * 1024;

    static RenderCache& instance();

    // The bytes kept under `key`, or null; a hit counts as a use.
    std::shared_ptr<const std::string> find(std::string_view key);
    // Keeps `bytes` under `key` (replacing an entry of that key), then drops
    // the least recently used entries while the total exceeds the limit. An
    // entry larger than the limit on its own is not kept.
    void insert(std::string key, std::string bytes);

    // 0 turns the cache off and empties it.
    void setLimit(size_t bytes);
    size_t limit() const;
    // The keys and bytes held now.
    size_t size() const;
    void clear();

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> bytes;
    };
    void dropOverLimit();
    void drop(std::list<Entry>::iterator it);

    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    size_t size_ = 0;
    size_t limit_ = kDefaultLimit;
};

}  // namespace qv
