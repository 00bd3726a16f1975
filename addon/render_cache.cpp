/*
 * Keeps rendered output in a list ordered by last use, with a hash index from key to list node. A
 * find moves its node to the front; an insert adds at the front and evicts from the back until the
 * total fits the limit. One mutex guards list, index and total, and the private drop functions
 * rely on their caller holding it.
 */
#include "addon/render_cache.h"

#include "platform/shared_metrics.h"

namespace qv {
namespace {
size_t weight(const std::string& key, const std::string& bytes) { return key.size() + bytes.size(); }
}  // namespace

RenderCache& RenderCache::instance() {
    static RenderCache cache;
    return cache;
}

std::shared_ptr<const std::string> RenderCache::find(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) {
        metrics::cacheMiss(metrics::Cache::Render);
        return nullptr;
    }
    metrics::cacheHit(metrics::Cache::Render);
    entries_.splice(entries_.begin(), entries_, found->second);
    // The returned pointer shares ownership, so the bytes outlive an eviction by another thread.
    return found->second->bytes;
}

void RenderCache::insert(std::string key, std::string bytes) {
    std::lock_guard lock(mutex_);
    if (weight(key, bytes) > limit_) return;
    // The old entry must go first, because emplace leaves an existing key alone.
    if (auto found = index_.find(key); found != index_.end()) drop(found->second);
    size_ += weight(key, bytes);
    entries_.push_front(Entry{std::move(key), std::make_shared<const std::string>(std::move(bytes))});
    // The index's key views the entry's own key, which a list node never moves.
    index_.emplace(entries_.front().key, entries_.begin());
    dropOverLimit();
    metrics::cacheHolds(metrics::Cache::Render, size_);
}

void RenderCache::setLimit(size_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    dropOverLimit();
}

size_t RenderCache::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

size_t RenderCache::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

void RenderCache::clear() {
    std::lock_guard lock(mutex_);
    index_.clear();
    entries_.clear();
    size_ = 0;
}

void RenderCache::dropOverLimit() {
    while (size_ > limit_ && !entries_.empty()) {
        metrics::cacheEvicted(metrics::Cache::Render);
        drop(std::prev(entries_.end()));
    }
}

void RenderCache::drop(std::list<Entry>::iterator it) {
    // Order matters: the size and the index look-up read the node's key, which the last line
    // frees.
    size_ -= weight(it->key, *it->bytes);
    index_.erase(it->key);
    entries_.erase(it);
}

}  // namespace qv
