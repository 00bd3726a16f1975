/*
 * Keeps work done for one tree snapshot so that later requests can reuse it. The trustees gathered
 * by facts are what visitorKey turns into bits; together with the stamp, those bits are the key
 * under which visitorView stores a visitor's items. visitors_ holds the views in order of use and
 * visitorIndex_ holds iterators into it, so both must change together. Results are shared
 * pointers, so a view still in use outlives its removal here.
 */
#include "core/navigator/view_cache.h"

#include <unordered_set>

#include "core/tree/tree.h"
#include "core/tree/tree_cache.h"
#include "platform/automation/text_case.h"

namespace qv {
namespace {

// Every item reachable from `root` through Child and Sibling, each once,
// without recursion.
std::vector<const Item*> reachableFrom(const Item* root) {
    std::vector<const Item*> out, pending{root};
    std::unordered_set<const Item*> seen;
    while (!pending.empty()) {
        const Item* item = pending.back();
        pending.pop_back();
        if (!item || !seen.insert(item).second) continue;
        out.push_back(item);
        // The child goes on last and comes off first, so a branch is listed before the next
        // sibling; nulls are dropped when popped.
        pending.push_back(item->sibling().get());
        pending.push_back(item->child().get());
    }
    return out;
}

std::shared_ptr<SnapshotFacts> factsOf(const Tree& tree) {
    auto facts = std::make_shared<SnapshotFacts>();
    const Item* root = tree.root().get();
    std::vector<const Item*> items = root ? reachableFrom(root) : std::vector<const Item*>();
    // The first spelling met is kept: "Staff" and "STAFF" give one trustee and so one bit in a
    // visitor's key.
    std::unordered_set<std::string, NoCaseHash, NoCaseEqual> known;
    auto addTrustees = [&](const Item& item) {
        bool touched = false;
        if (const ACL* list = item.existingAcl(touched))
            for (const Ref<ACE>& entry : list->entries())
                if (known.insert(entry->trustee()).second) facts->trustees.push_back(entry->trustee());
    };
    for (const Item* item : items) addTrustees(*item);
    // A hidden ancestor of the root hides the whole tree, so the ancestors' trustees must tell
    // visitors apart too. The set ends a parent chain that loops.
    std::unordered_set<const Item*> ancestors;
    for (const Item* at = root ? root->parent().get() : nullptr; at && ancestors.insert(at).second;
         at = at->parent().get())
        addTrustees(*at);
    facts->links = LinkIndex(items);
    return facts;
}

void appendNumber(std::string& key, int64_t n) {
    key += std::to_string(n);
    key += ',';
}

}  // namespace

ViewCache& ViewCache::instance() {
    // Never destroyed, as the tree cache whose items it refers to.
    static ViewCache* cache = new ViewCache;
    return *cache;
}

std::shared_ptr<const SnapshotFacts> ViewCache::facts(const Tree& tree) {
    const uint64_t stamp = tree.cacheStamp();
    if (auto found = facts_.find(stamp); found != facts_.end()) return found->second;
    forgetGoneSnapshots();
    std::shared_ptr<const SnapshotFacts> made = factsOf(tree);
    facts_.emplace(stamp, made);
    return made;
}

std::shared_ptr<const VisitorView> ViewCache::visitorView(uint64_t stamp, const std::string& visitorKey,
                                                          const std::function<VisibleTree()>& build) {
    std::string key = std::to_string(stamp) + ":" + visitorKey;
    if (auto found = visitorIndex_.find(key); found != visitorIndex_.end()) {
        // splice moves the list node itself, so the iterator in visitorIndex_ stays valid.
        visitors_.splice(visitors_.begin(), visitors_, found->second);
        return found->second->view;
    }
    // Swept only on a miss, when an entry is about to be added, so a hit costs one look-up.
    forgetGoneSnapshots();
    auto view = std::make_shared<VisitorView>();
    // The new view is stored only after build has returned, so an exception leaves no half-made
    // entry.
    view->visible = build();
    const std::vector<VisibleTree::Node>& nodes = view->visible.nodes();
    view->nodeOf.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) view->nodeOf.emplace(nodes[i].item.get(), int32_t(i));
    visitors_.push_front(Visitor{stamp, std::move(key), view});
    visitorIndex_.emplace(visitors_.front().key, visitors_.begin());
    while (visitors_.size() > kVisitorViews) {
        visitorIndex_.erase(visitors_.back().key);
        visitors_.pop_back();
    }
    return view;
}

void ViewCache::forgetGoneSnapshots() {
    const TreeCache& trees = TreeCache::instance();
    for (auto it = facts_.begin(); it != facts_.end();)
        it = trees.holds(it->first) ? std::next(it) : facts_.erase(it);
    for (auto it = visitors_.begin(); it != visitors_.end();) {
        if (trees.holds(it->stamp)) {
            ++it;
            continue;
        }
        // The key lives in the list entry, so the index must be cleared first.
        visitorIndex_.erase(it->key);
        it = visitors_.erase(it);
    }
}

void ViewCache::clear() {
    facts_.clear();
    visitorIndex_.clear();
    visitors_.clear();
}

std::string visitorKey(const std::vector<std::string>& trustees, Visibility& visibility) {
    // Eight trustees to a byte, rounded up: ten trustees take two bytes, and trustee 9 is bit 1 of
    // byte 1.
    std::string key((trustees.size() + 7) / 8, '\0');
    for (size_t i = 0; i < trustees.size(); ++i)
        if (visibility.admitsThrough(trustees[i])) key[i / 8] = char(key[i / 8] | (1 << (i % 8)));
    return key;
}

std::string viewKey(const std::string& visitorKey, const ViewSlice& slice, int32_t currentNode) {
    std::string key;
    appendNumber(key, slice.startLevel);
    appendNumber(key, slice.maxDepth);
    appendNumber(key, slice.activeBranchOnly ? 1 : 0);
    // A slice that does not depend on the current item writes -1, so one view serves every current
    // item: the default slice gives "0,-1,0,-1," before the visitor key.
    appendNumber(key, slice.startLevel > 0 || slice.activeBranchOnly ? currentNode : -1);
    return key + visitorKey;
}

}  // namespace qv
