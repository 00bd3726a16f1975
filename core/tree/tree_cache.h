#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/variant.h"

namespace qv {

class PageScope;
class SnapshotLeaseOfCache;
class Tree;
class StoreKind;
struct FileStatus;

// The trees that a worker process loaded, kept across its requests. A page
// that loads a tree gets the cached snapshot as its items while the store is
// unchanged: the same file (device, inode, size, modification time), no
// save since, and for a database tree not older than its cache time. A page
// never sees another page's change: every object of a snapshot is tied to
// one lease (snapshot_part.h), the first change to any of them makes the
// snapshot the page's own and drops it from the cache. A snapshot is lent
// to one tree at a time; a second tree of the same page that loads the same
// store reads the store.
//
// The cache works only where it is turned on (CacheSettings) and only while
// a page runs (a PageScope is installed): the scope's end takes back what
// was lent. Its memory is bounded; the snapshots used least recently go
// first. A database or legacy tree whose store cannot be read again is
// served from its last good copy for at most its stale time (one line on
// standard error when that starts and one when it ends); such a tree knows
// it is stale (Tree::staleFor) and is never saved. One thread per process uses it (a worker runs one page at a time).
class TreeCache {
public:
    static TreeCache& instance();

    // Fills a fresh `tree` (nothing loaded yet) from the cache, or loads it
    // through `kind` and keeps the result. False when the cache does not
    // take this load: it is off, no page runs, the tree was loaded before,
    // the arguments are not plain numbers, the store's version cannot be
    // told, or its snapshot is lent already; the caller then loads from the
    // store itself. A failing load raises what the store raises, and nothing
    // is kept.
    bool load(Tree& tree, const StoreKind& kind, Variant& vFromItemId, Variant& vMaxLevel);

    // Views drawn from a kept snapshot (a visitor's trimmed copy of a tree)
    // are kept beside it under the caller's `key`, which must name all that
    // the view's items depend on besides the snapshot. They are lent like
    // loaded snapshots, with a stamp of their own, count against the same
    // bound, and go when the snapshot they were drawn from goes.
    //
    // Gives `view`, a tree with its own settings and no items, the items kept
    // under `key` for the snapshot of stamp `source`; without them, `fill`
    // adds the items to `view` and they are kept. False, with nothing done,
    // where views are not kept: the cache is off, no page runs, the snapshot
    // is no longer kept, or that view is lent already. The caller then
    // fills the view itself.
    bool lendView(Tree& view, uint64_t source, const std::string& key, const std::function<void(Tree&)>& fill);
    // Whether the snapshot with this stamp is kept.
    bool holds(uint64_t stamp) const { return byStamp_.count(stamp) != 0; }

    // Bumps the tree's store generation when it goes out of scope, so that
    // every worker's cache reads the store again after a save (also a
    // failed one).
    class SavedNotice {
    public:
        explicit SavedNotice(const Tree& tree);
        ~SavedNotice();

    private:
        std::string store_;
    };

    // How many loads were given a stale copy because the store could not be
    // read again (see Tree::staleSeconds).
    uint64_t staleServed() const { return staleServed_; }

    // The snapshots kept and the bytes they take (estimated).
    size_t size() const { return snapshots_.size(); }
    size_t bytes() const { return bytes_; }
    // Forgets every snapshot that is not lent.
    void clear();

    struct Snapshot;

private:
    friend class SnapshotLeaseOfCache;
    void detached(Snapshot* snapshot);
    void endPage();
    void evictOverBudget(size_t budget);
    void drop(Snapshot* snapshot);
    // Takes `snapshot`'s objects from `tree` (just loaded or filled), keeps
    // it and lends it to `tree`.
    void keep(std::unique_ptr<Snapshot> snapshot, Tree& tree, PageScope& page);
    void lend(Snapshot& snapshot, Tree& tree, PageScope& page);
    void lendStale(Snapshot& snapshot, Tree& tree, PageScope& page, std::chrono::steady_clock::time_point now);
    // The store's identity (StoreKind::identity), kept per path or
    // connection and query; a file's is kept while its path still leads to
    // the file of `file` (zero for a database).
    const std::string& identityOf(const StoreKind& kind, const Tree& tree, const FileStatus& file);
    // A snapshot leaves the cache: its views are dropped, or, while lent,
    // dropped when the page ends.
    void forgetViewsOf(Snapshot& snapshot);

    std::unordered_map<std::string, std::unique_ptr<Snapshot>> snapshots_;
    std::unordered_map<uint64_t, Snapshot*> byStamp_;
    // Views lent when the snapshot they came from went: dropped at the page's end.
    std::vector<std::string> orphanViews_;
    // Least recently used first.
    std::list<Snapshot*> recency_;
    // Lent in the running page; the detached ones wait here for its end.
    std::vector<Snapshot*> lent_;
    std::vector<std::unique_ptr<Snapshot>> detachedInPage_;
    bool pageHooked_ = false;
    size_t bytes_ = 0;
    uint64_t nextStamp_ = 1;
    uint64_t staleServed_ = 0;
    struct KnownIdentity {
        uint64_t device = 0, inode = 0;
        std::string identity;
    };
    static constexpr size_t kKnownIdentities = 4096;
    std::unordered_map<std::string, KnownIdentity> identities_;
};

}  // namespace qv
