#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/navigator/current_item.h"
#include "core/navigator/view_builder.h"
#include "core/navigator/visibility.h"
#include "core/navigator/visible_tree.h"

namespace qv {

class Tree;

// What every visitor's view of one tree snapshot shares.
struct SnapshotFacts {
    // The distinct trustees (compared without regard to case) of the access
    // lists that decide who sees what: those of every item reachable from
    // the root through Child and Sibling, and of the root's ancestors.
    std::vector<std::string> trustees;
    // The items' links by path key.
    LinkIndex links;
};

// One visitor's visible items of a snapshot, and each item's node index.
struct VisitorView {
    VisibleTree visible;
    std::unordered_map<const Item*, int32_t> nodeOf;
};

// What the Navigators of a worker process keep of the tree snapshots that
// the tree cache holds (a tree whose cacheStamp is nonzero), so that a
// request for a page does not redo what an earlier request worked out:
// per snapshot the facts above, and per snapshot and visitor key the
// visible items. Entries of snapshots that the tree cache no longer holds
// are forgotten; of the visitors' views the least recently used go first
// beyond kVisitorViews. One thread per process uses it.
class ViewCache {
public:
    static constexpr size_t kVisitorViews = 256;

    static ViewCache& instance();

    // The facts of the snapshot that `tree` holds, made on first use.
    // REQUIRES: tree.cacheStamp() is nonzero and its items are loaded.
    std::shared_ptr<const SnapshotFacts> facts(const Tree& tree);
    // The visible items of the snapshot with this stamp for the visitors of
    // `visitorKey` (see below), made from `build` on first use.
    std::shared_ptr<const VisitorView> visitorView(uint64_t stamp, const std::string& visitorKey,
                                                   const std::function<VisibleTree()>& build);

    size_t visitorViews() const { return visitors_.size(); }
    void clear();

private:
    void forgetGoneSnapshots();

    std::unordered_map<uint64_t, std::shared_ptr<const SnapshotFacts>> facts_;
    struct Visitor {
        uint64_t stamp;
        std::string key;  // the stamp and the visitor key
        std::shared_ptr<const VisitorView> view;
    };
    std::list<Visitor> visitors_;  // most recently used first
    std::unordered_map<std::string, std::list<Visitor>::iterator> visitorIndex_;
};

// The visitor's part of a view's key: one bit per trustee of the snapshot,
// set when an entry for that trustee admits the visitor. Whether a visitor
// sees an item depends on nothing else (an empty list admits everyone), so
// two visitors with the same key see the same items, and two whose
// admitting entries differ never share a key. The directory is asked
// anew for each visitor, so a changed directory gives new keys.
std::string visitorKey(const std::vector<std::string>& trustees, Visibility& visibility);

// The key of a view of a snapshot: the visitor's key, the slice and, when
// the slice depends on it (a start level or only the active branch), the
// current item's node index among the visitor's visible items.
std::string viewKey(const std::string& visitorKey, const ViewSlice& slice, int32_t currentNode);

}  // namespace qv
