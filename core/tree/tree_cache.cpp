#include "core/tree/tree_cache.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <optional>
#include <unordered_set>

#include "core/tree/tree.h"
#include "core/tree/store_kind.h"
#include "core/tree/store_notices.h"
#include "platform/automation/page_scope.h"
#include "platform/cache_settings.h"
#include "platform/services.h"
#include "platform/shared_metrics.h"
#include "platform/store_generations.h"

namespace qv {
namespace {

int64_t nowNs() { return currentClock()->wallNs(); }

using SteadyClock = std::chrono::steady_clock;

// A database tree without a cache time of its own is read again after this.
constexpr int32_t kDefaultDatabaseSeconds = 2;
// How long the last good copy of a database or legacy tree is served while
// its store cannot be read, without a TreeStaleSeconds of its own.
constexpr int32_t kDefaultStaleSeconds = 300;

int32_t staleSecondsOf(const Tree& tree) {
    return tree.staleSeconds() < 0 ? kDefaultStaleSeconds : tree.staleSeconds();
}

long long secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

// An error's description for a log line, without the " : " it starts with.
std::string causeOf(const Error& e) {
    const std::string& text = e.description();
    return text.rfind(" : ", 0) == 0 ? text.substr(3) : text;
}

// Takes back what a failed load added to a fresh tree, breaking the links
// of its items (they belong to no page).
void forgetFailedLoad(Tree& tree) {
    const Ref<Items>& items = tree.loadedItems();
    for (int32_t n = items->count(); n > 0; --n) {
        if (const Ref<Item>& item = items->at(size_t(n))) item->breakCycles();
        items->removeAt(size_t(n));
    }
    if (const Ref<Item>& root = tree.root()) root->breakCycles();
    tree.setRoot(nullptr);
    tree.setLoaded(false);
}

// A load argument as the loaders count it (omitted or negative: the
// default), or nothing for anything but a plain number, which the cache
// leaves to the store.
std::optional<int32_t> plainCount(const Variant& value, int32_t fallback) {
    if (value.isOmitted()) return fallback;
    if (value.type() != VarType::I2 && value.type() != VarType::I4) return std::nullopt;
    const int32_t n = value.toI4();
    return n < 0 ? fallback : n;
}

// What a load reads from the tree, so two trees with the same key load the
// same items: the store kind's key and the part of the tree asked for.
std::string keyOf(const StoreKind& kind, const Tree& tree, const std::string& identity, int32_t start, int32_t depth) {
    std::string key(kind.dataSource());
    key += '\n';
    key += kind.cacheKey(tree, identity);
    key += '\n';
    key += std::to_string(start) + "," + std::to_string(depth);
    return key;
}

size_t textBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// The bytes that one item and what it owns take, roughly: object sizes,
// texts on the heap and the allocator's overhead of each block.
size_t itemBytes(const Item& item) {
    constexpr size_t kBlock = 16;
    size_t bytes = sizeof(Item) + item.extrasBytes() + (item.extrasBytes() ? kBlock : 0) + textBytes(item.itemDate()) +
                   textBytes(item.shortCut());
    const Item::Parts parts = item.existingParts();
    for (const Link* link : {parts.link, parts.backLink})
        if (link)
            bytes += sizeof(Link) + link->text().size() + link->href().size() + link->target().size() +
                     link->icon().size();
    if (parts.acl)
        for (const Ref<ACE>& ace : parts.acl->entries())
            bytes += sizeof(ACE) + kBlock + textBytes(ace->trustee()) + textBytes(ace->domain());
    if (parts.attributes)
        for (const auto& entry : parts.attributes->entries())
            bytes += sizeof(Attribute) + 4 * kBlock + 2 * entry.value->name().size() +
                     (entry.value->value().isText() ? entry.value->value().text().size() : 0);
    return bytes + 2 * sizeof(void*);  // its places in Items and in the snapshot
}

void joinWithParts(const Item& item, const std::shared_ptr<SnapshotLease>& lease) {
    item.joinSnapshot(lease);
    const Item::Parts parts = item.existingParts();
    if (parts.link) parts.link->joinSnapshot(lease);
    if (parts.backLink) parts.backLink->joinSnapshot(lease);
    if (parts.acl) {
        parts.acl->joinSnapshot(lease);
        for (const Ref<ACE>& ace : parts.acl->entries()) ace->joinSnapshot(lease);
    }
    if (parts.attributes) {
        parts.attributes->joinSnapshot(lease);
        for (const auto& entry : parts.attributes->entries()) entry.value->joinSnapshot(lease);
    }
}

// Every item a loaded tree reaches: its list, its root and their neighbours
// (a start item's parent is in no list), without recursion.
std::vector<Ref<Item>> reachableItems(const Tree& tree) {
    std::vector<Ref<Item>> all;
    std::unordered_set<const Item*> seen;
    auto visit = [&](const Ref<Item>& item) {
        if (item && seen.insert(item.get()).second) all.push_back(item);
    };
    const Items& items = *tree.loadedItems();
    all.reserve(size_t(items.count()) + 2);
    seen.reserve(size_t(items.count()) + 2);
    for (int32_t i = 1; i <= items.count(); ++i) visit(items.at(size_t(i)));
    visit(tree.root());
    for (size_t i = 0; i < all.size(); ++i) {
        const Ref<Item> item = all[i];
        visit(item->child());
        visit(item->sibling());
        visit(item->parent());
    }
    return all;
}

}  // namespace


struct TreeCache::Snapshot {
    std::string key;
    Ref<Items> items;
    Ref<Item> root;
    Date modificationTime{};
    std::string editorFileDate;
    std::vector<Ref<Item>> allItems;
    std::shared_ptr<SnapshotLeaseOfCache> lease;
    uint64_t stamp = 0;
    size_t bytes = 0;
    // The store's version when it was read.
    bool database = false;
    FileStatus file;
    uint64_t generation = 0;
    SteadyClock::time_point expires{};
    // When the store was read, when reading it again first failed (zero
    // while it has not), and when to try again.
    SteadyClock::time_point readAt{}, staleSince{}, retryAt{};
    bool lent = false;
    std::list<Snapshot*>::iterator recency;
    // A view: the stamp of the snapshot it was drawn from (0 for a load).
    uint64_t source = 0;
    // A loaded snapshot: the keys of the views drawn from it.
    std::unordered_set<std::string> views;
};

// The lease of one snapshot: a change to any of its objects tells the cache.
// It outlives the snapshot when a page still holds its objects; the cache
// forgets it first.
class SnapshotLeaseOfCache final : public SnapshotLease {
public:
    SnapshotLeaseOfCache(TreeCache& cache, TreeCache::Snapshot* snapshot) : cache_(cache), snapshot_(snapshot) {}
    void forget() { snapshot_ = nullptr; }

protected:
    void onDetach() override {
        if (snapshot_) cache_.detached(snapshot_);
    }

private:
    TreeCache& cache_;
    TreeCache::Snapshot* snapshot_;
};

namespace {

// Breaks the links between a snapshot's items that nobody uses any more, so
// its cycles are freed.
void breakGraph(TreeCache::Snapshot& s) {
    s.lease->forget();
    s.lease->detach();
    for (const Ref<Item>& item : s.allItems) item->breakCycles();
    s.allItems.clear();
    s.root = nullptr;
    s.items = nullptr;
}

}  // namespace

TreeCache& TreeCache::instance() {
    // Never destroyed: a worker ends without tearing the trees down, and
    // what it still holds stays reachable for the leak check.
    static TreeCache* cache = new TreeCache;
    return *cache;
}

bool TreeCache::load(Tree& tree, const StoreKind& kind, Variant& vFromItemId, Variant& vMaxLevel) {
    const size_t budget = currentCacheSettings().treeCacheBytes;
    PageScope* page = PageScope::current();
    if (budget == 0 || !page) return false;
    if (tree.loaded() || tree.root() || tree.loadedItems()->count() != 0) return false;
    const std::optional<int32_t> start = plainCount(vFromItemId, 1), depth = plainCount(vMaxLevel, 100);
    if (!start || !depth) return false;

    const bool database = !kind.versionedByFile();
    int32_t seconds = 0;
    FileStatus file;
    if (database) {
        seconds = tree.cacheSeconds() < 0 ? kDefaultDatabaseSeconds : tree.cacheSeconds();
        if (seconds == 0) return false;
    } else {
        file = currentFileSystem()->stat(tree.physicalPath());
        // A missing file is the store's to create; an unknown version, or
        // one too recent to stand for one content, is never cached.
        if (file.kind != FileStatus::Kind::Regular || !file.settledBefore(nowNs())) return false;
    }
    StoreNotices& notices = StoreNotices::instance();
    notices.poll();
    const std::string& identity = identityOf(kind, tree, file);
    const uint64_t generation = storeGenerations().of(identity);
    const SteadyClock::time_point now{std::chrono::nanoseconds(currentClock()->monotonicNs())};
    std::string key = keyOf(kind, tree, identity, *start, *depth);

    // The last good copy of a store that may be served stale while it is
    // read again, and how long it may be.
    Snapshot* previous = nullptr;
    const int32_t staleLimit = !kind.writable() || database ? staleSecondsOf(tree) : 0;
    if (auto found = snapshots_.find(key); found != snapshots_.end()) {
        Snapshot& s = *found->second;
        if (s.lent) return false;
        const bool current =
            s.generation == generation &&
            (database ? now < s.expires
                      : s.file.sameVersion(file));
        if (current) {
            metrics::cacheHit(metrics::Cache::Tree);
            tree.setStoredModificationTime(s.modificationTime);
            tree.setEditorFileDate(s.editorFileDate);
            lend(s, tree, *page);
            return true;
        }
        if (staleLimit > 0) {
            previous = &s;
            // While a store is down, it is tried again once a second, not by every page.
            if (s.staleSince != SteadyClock::time_point{} && now < s.retryAt) {
                lendStale(s, tree, *page, now);
                return true;
            }
        } else {
            drop(&s);
        }
    }

    try {
        // The loaded objects belong to the cache, not to the page: the page's
        // end must not break their links.
        PageScope cacheOwned;
        metrics::cacheMiss(metrics::Cache::Tree);
        kind.load(tree, vFromItemId, vMaxLevel);
    } catch (const Error& e) {
        if (!previous) throw;
        forgetFailedLoad(tree);
        if (previous->staleSince == SteadyClock::time_point{}) {
            previous->staleSince = now;
            std::fprintf(stderr,
                         "quorvel: the tree '%s' cannot be read from its store (%s); pages get the copy read %lld s "
                         "ago for at most %d s\n",
                         tree.name().c_str(), causeOf(e).c_str(), secondsBetween(previous->readAt, now),
                         int(staleLimit));
        } else if (now - previous->staleSince >= std::chrono::seconds(staleLimit)) {
            std::fprintf(stderr,
                         "quorvel: the tree '%s' has been stale for %d s: pages that draw it fail until its store "
                         "can be read\n",
                         tree.name().c_str(), int(staleLimit));
            drop(previous);
            throw;
        }
        previous->retryAt = now + std::chrono::seconds(1);
        lendStale(*previous, tree, *page, now);
        return true;
    }
    if (previous) {
        if (previous->staleSince != SteadyClock::time_point{})
            std::fprintf(stderr, "quorvel: the tree '%s' is read from its store again after %lld s of a stale copy\n",
                         tree.name().c_str(), secondsBetween(previous->staleSince, now));
        drop(previous);
    }

    auto s = std::make_unique<Snapshot>();
    s->key = std::move(key);
    s->modificationTime = tree.storedModificationTime();
    s->editorFileDate = tree.editorFileDate();
    s->database = database;
    s->file = file;
    s->generation = generation;
    s->expires = now + std::chrono::seconds(seconds);
    s->readAt = now;
    keep(std::move(s), tree, *page);
    if (database) notices.watch(tree, identity);
    return true;
}

const std::string& TreeCache::identityOf(const StoreKind& kind, const Tree& tree, const FileStatus& file) {
    // Naming a file resolves every folder of its path; the name is kept
    // while the same path still leads to the same file.
    std::string from(kind.dataSource());
    from += '\n';
    if (kind.versionedByFile()) {
        from += tree.physicalPath();
    } else {
        from += tree.connectString();
        from += '\n';
        from += tree.sqlSelectString();
    }
    if (auto known = identities_.find(from); known != identities_.end() &&
                                             known->second.device == file.device && known->second.inode == file.inode)
        return known->second.identity;
    if (identities_.size() >= kKnownIdentities) identities_.clear();
    KnownIdentity& known = identities_[std::move(from)];
    known = KnownIdentity{file.device, file.inode, kind.identity(tree)};
    return known.identity;
}

void TreeCache::lendStale(Snapshot& s, Tree& tree, PageScope& page, SteadyClock::time_point now) {
    tree.setStoredModificationTime(s.modificationTime);
    tree.setEditorFileDate(s.editorFileDate);
    lend(s, tree, page);
    tree.setStaleFor(std::max<int64_t>(1, secondsBetween(s.readAt, now)));
    ++staleServed_;
    metrics::staleTreeServed();
}

bool TreeCache::lendView(Tree& view, uint64_t source, const std::string& key, const std::function<void(Tree&)>& fill) {
    PageScope* page = PageScope::current();
    if (currentCacheSettings().treeCacheBytes == 0 || !page) return false;
    auto from = byStamp_.find(source);
    if (from == byStamp_.end() || from->second->source != 0) return false;
    std::string viewKey = "view:" + std::to_string(source) + ":" + key;
    if (auto found = snapshots_.find(viewKey); found != snapshots_.end()) {
        if (found->second->lent) return false;
        metrics::cacheHit(metrics::Cache::View);
        lend(*found->second, view, *page);
        return true;
    }
    {
        PageScope cacheOwned;  // as for a load: the view's items are the cache's
        metrics::cacheMiss(metrics::Cache::View);
        fill(view);
    }
    from->second->views.insert(viewKey);
    auto s = std::make_unique<Snapshot>();
    s->key = std::move(viewKey);
    s->source = source;
    keep(std::move(s), view, *page);
    return true;
}

void TreeCache::keep(std::unique_ptr<Snapshot> s, Tree& tree, PageScope& page) {
    s->items = tree.loadedItems();
    s->root = tree.root();
    s->allItems = reachableItems(tree);
    s->stamp = nextStamp_++;
    s->lease = std::make_shared<SnapshotLeaseOfCache>(*this, s.get());
    s->bytes = sizeof(Snapshot) + s->key.size() + sizeof(Items);
    s->items->joinSnapshot(s->lease);
    for (const Ref<Item>& item : s->allItems) {
        s->bytes += itemBytes(*item);
        joinWithParts(*item, s->lease);
    }
    Snapshot* kept = s.get();
    kept->recency = recency_.insert(recency_.end(), kept);
    bytes_ += kept->bytes;
    byStamp_.emplace(kept->stamp, kept);
    snapshots_.emplace(kept->key, std::move(s));
    lend(*kept, tree, page);
}

void TreeCache::lend(Snapshot& s, Tree& tree, PageScope& page) {
    tree.adoptSnapshot(s.items, s.root, s.lease, s.stamp);
    s.lent = true;
    lent_.push_back(&s);
    recency_.splice(recency_.end(), recency_, s.recency);
    if (!pageHooked_) {
        page.atEnd([this] { endPage(); });
        pageHooked_ = true;
    }
}

void TreeCache::forgetViewsOf(Snapshot& snapshot) {
    std::unordered_set<std::string> views = std::move(snapshot.views);
    for (const std::string& key : views) {
        auto found = snapshots_.find(key);
        if (found == snapshots_.end() || found->second->source != snapshot.stamp) continue;
        if (found->second->lent)
            orphanViews_.push_back(key);
        else
            drop(found->second.get());
    }
}

void TreeCache::detached(Snapshot* snapshot) {
    auto found = snapshots_.find(snapshot->key);
    if (found == snapshots_.end() || found->second.get() != snapshot) return;
    snapshot->lease->forget();
    recency_.erase(snapshot->recency);
    bytes_ -= snapshot->bytes;
    byStamp_.erase(snapshot->stamp);
    lent_.erase(std::remove(lent_.begin(), lent_.end(), snapshot), lent_.end());
    forgetViewsOf(*snapshot);
    // The page goes on with these objects; their links are broken when it ends.
    detachedInPage_.push_back(std::move(found->second));
    snapshots_.erase(found);
}

void TreeCache::endPage() {
    pageHooked_ = false;
    for (Snapshot* s : lent_) s->lent = false;
    lent_.clear();
    for (auto& s : detachedInPage_) breakGraph(*s);
    detachedInPage_.clear();
    for (const std::string& key : orphanViews_)
        if (auto found = snapshots_.find(key); found != snapshots_.end() && !holds(found->second->source))
            drop(found->second.get());
    orphanViews_.clear();
    evictOverBudget(currentCacheSettings().treeCacheBytes);
    metrics::cacheHolds(metrics::Cache::Tree, bytes_);
}

void TreeCache::evictOverBudget(size_t budget) {
    // Dropping a snapshot drops its views too, wherever they stand in the
    // order, so each round starts from the front again.
    while (bytes_ > budget) {
        auto it = std::find_if(recency_.begin(), recency_.end(), [](const Snapshot* s) { return !s->lent; });
        if (it == recency_.end()) return;
        metrics::cacheEvicted((*it)->source != 0 ? metrics::Cache::View : metrics::Cache::Tree);
        drop(*it);
    }
}

void TreeCache::drop(Snapshot* snapshot) {
    auto found = snapshots_.find(snapshot->key);
    if (found == snapshots_.end()) return;
    std::unique_ptr<Snapshot> s = std::move(found->second);
    snapshots_.erase(found);
    recency_.erase(s->recency);
    bytes_ -= s->bytes;
    byStamp_.erase(s->stamp);
    forgetViewsOf(*s);
    breakGraph(*s);
}

void TreeCache::clear() { evictOverBudget(0); }

TreeCache::SavedNotice::SavedNotice(const Tree& tree) {
    if (const StoreKind* kind = storeKindFor(tree.dataSource())) store_ = kind->identity(tree);
}

TreeCache::SavedNotice::~SavedNotice() {
    if (!store_.empty()) storeGenerations().bump(store_);
}

}  // namespace qv
