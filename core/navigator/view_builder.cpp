/*
 * Turns a flat list of visible nodes into a new tree of copied items. An empty tree first takes
 * over the source's settings; then one forward pass copies the kept nodes and joins them. The pass
 * depends on the order of the list: a parent stands before its children and a branch is unbroken,
 * so the copies of the parent and of the previous sibling exist before they are linked.
 */
#include "core/navigator/view_builder.h"

#include <unordered_set>

namespace qv {
namespace {

Ref<Item> copyItem(const Item& from, const Link& link) {
    Ref<Item> to = make<Item>();
    to->setLink(Link::copyOf(link));
    bool touched = false;
    if (const ACL* list = from.existingAcl(touched); list && list->count() > 0) {
        for (const Ref<ACE>& e : list->entries())
            to->acl()->add(e->trustee(), e->domain(), e->accessMask(), e->aceType());
    }
    to->setLikeAFolder(from.likeAFolder());
    to->setItemDate(from.itemDate());
    to->setShortCut(from.shortCut());
    return to;
}

}  // namespace

Ref<Tree> buildView(const Tree& source, const VisibleTree& visible, const std::vector<int32_t>& trail,
                    const ViewSlice& slice) {
    Ref<Tree> view = emptyView(source);
    fillView(*view, source, visible, trail, slice);
    return view;
}

Ref<Tree> emptyView(const Tree& source) {
    Ref<Tree> view = make<Tree>();
    view->setName(source.name());
    view->setDomain(source.domain());
    view->setDescription(source.description());
    view->setDataSource("NONE");
    for (const Ref<ACE>& e : source.acl()->entries())
        view->acl()->add(e->trustee(), e->domain(), e->accessMask(), e->aceType());
    view->setLoaded(true);
    return view;
}

void fillView(Tree& view, const Tree& source, const VisibleTree& visible, const std::vector<int32_t>& trail,
              const ViewSlice& slice) {
    const std::vector<VisibleTree::Node>& nodes = visible.nodes();
    size_t begin = 0, end = nodes.size();
    if (slice.startLevel > 0) {
        // A trail of n nodes covers levels 0 to n - 1, so start level 2 needs at least three
        // nodes.
        if (trail.size() <= size_t(slice.startLevel)) return;
        // With trail {0, 4, 7} and start level 1 the range begins at node 4 and ends after its
        // last descendant.
        begin = size_t(trail[size_t(slice.startLevel)]);
        end = visible.branchEnd(begin);
    }
    if (begin >= end) return;
    const int32_t baseDepth = nodes[begin].depth;
    std::unordered_set<int32_t> onTrail(trail.begin(), trail.end());

    // copies[i]: the copy of node i, when kept. lastChild[i]: the copy of
    // the last kept child of node i so far, to link the next one as its
    // sibling; lastTop likewise for the top items.
    std::vector<Ref<Item>> copies(end - begin);
    std::vector<Item*> lastChild(end - begin, nullptr);
    Item* lastTop = nullptr;
    const Ref<Items>& items = view.loadedItems();
    int32_t nextId = 1;
    for (size_t i = begin; i < end; ++i) {
        const VisibleTree::Node& node = nodes[i];
        const int32_t level = node.depth - baseDepth;
        if (slice.maxDepth >= 0 && level > slice.maxDepth) continue;
        const bool top = level == 0;
        // node.parent indexes the whole list, copies only the range, hence the subtraction. An
        // empty slot drops this node too and leaves its own slot empty, so a skipped item takes
        // its whole branch with it.
        if (!top && !copies[size_t(node.parent) - begin]) continue;  // its parent was left out
        // Children of trail items stay, on the trail or not; those off the trail keep no children
        // of their own.
        if (slice.activeBranchOnly && !top && !onTrail.count(node.parent)) continue;

        Ref<Item> copy = copyItem(*node.item, *node.link);
        copy->setId(nextId++);
        copy->setLevel(level);
        // A reference, so that the assignment below updates lastTop or the parent's slot.
        Item*& previous = top ? lastTop : lastChild[size_t(node.parent) - begin];
        if (previous) {
            previous->setSiblingId(copy->id());
            previous->setSibling(copy);
        } else if (!top) {
            Item& parent = *copies[size_t(node.parent) - begin];
            parent.setChildId(copy->id());
            parent.setChild(copy);
        }
        if (!top) {
            Item& parent = *copies[size_t(node.parent) - begin];
            copy->setParentId(parent.id());
            copy->setParent(Ref<Item>::share(&parent));
        }
        previous = copy.get();
        items->add(copy);
        copies[i - begin] = std::move(copy);
    }
    if (items->count() > 0) {
        const Ref<Item>& root = items->at(1);
        // The first node is not the source's root when the start level is deeper or the root is
        // hidden; no BackLink is copied then.
        if (nodes[begin].item.get() == source.root().get() && source.root())
            root->setBackLink(Link::copyOf(*source.root()->backLink()));
        view.setRoot(root);
    }
}

}  // namespace qv
