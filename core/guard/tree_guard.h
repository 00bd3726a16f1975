#pragma once

#include <string>

#include "core/guard/store_lock.h"
#include "platform/automation/class_info.h"

namespace qv {

class Tree;

// Quorvel.TreeGuard: what an editing page needs so that no save loses an
// edit, beside the Tree's own exchange members. It tells the version of a
// tree as stored (for an HTTP entity tag), checks a tree text before
// anything is loaded or written, and holds a lock on the tree's store while
// the page compares versions and saves.
class TreeGuard final : public Object {
public:
    TreeGuard() = default;

    // Nothing to keep from the page; present so that the page server hands
    // the object its page's end.
    void onStartPage(Variant& myScriptingContext) {}
    // Releases the lock, if the page still holds it.
    void onEndPage() { lock_.release(); }

    // Takes the lock on oTree's store (see StoreLock), waiting up to ten
    // seconds; held until Unlock, OnEndPage or the guard goes away. Raises
    // 91 for an empty reference, 13 for an object that is no Tree, 1210 when
    // the lock cannot be had.
    void lockTree(const Ref<Tree>& oTree);
    void unlock() { lock_.release(); }
    // The version of the tree as stored now (storedVersion); 91 and 13 as
    // for Lock, and what reading the store raises.
    std::string storedVersion(const Ref<Tree>& oTree);
    // The problems of strText as a text for oTree.loadItemsFromString, one
    // line each ("line 7: the level 'x' is not a number"), or the empty text
    // when it loads whole (checkTreeText, with the tree's TextSeparator).
    std::string checkText(const Ref<Tree>& oTree, const std::string& strText);

    const ClassInfo& classInfo() const override;

private:
    StoreLock lock_;
};

}  // namespace qv
