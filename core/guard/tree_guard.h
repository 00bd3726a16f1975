#pragma once

#include <string>

#include "core/guard/tree_text_check.h"
#include "core/tree/store_lock.h"
#include "platform/automation/class_info.h"

namespace qv {

class Tree;

// Quorvel.TreeGuard: what an editing page needs so that no save loses an
// edit, beside the Tree's own exchange members. It loads a tree together
// with the version it was stored as (for an HTTP entity tag), checks a tree
// text before anything is loaded or written, and saves a tree only while
// its store still holds the version the editor started from, comparing
// and writing in one step that holds across workers, instances and (for
// database trees) machines.
class TreeGuard final : public Object {
public:
    TreeGuard() = default;

    // Nothing to keep from the page; present so that the page server hands
    // the object its page's end.
    void onStartPage(Variant& myScriptingContext) {}
    // Releases the lock, if the page still holds it.
    void onEndPage() { lock_.release(); }

    // Takes this machine's lock on oTree's store (see StoreLock), waiting up
    // to ten seconds; held until Unlock, OnEndPage or the guard goes away.
    // Raises 91 for an empty reference, 13 for an object that is no Tree,
    // 1210 when the lock cannot be had.
    void lockTree(const Ref<Tree>& oTree);
    void unlock() { lock_.release(); }
    // The version of the tree as stored now, read from the store itself
    // (StoreKind::storedVersion); 91 and 13 as for Lock, and what reading
    // the store raises.
    std::string storedVersion(const Ref<Tree>& oTree);
    // Loads oTree (not loaded yet) from its store itself, never from a
    // cache, and returns the version of exactly what it loaded: the store is
    // versioned before and after the load, and read again while another
    // program changed it meanwhile. Raises what loading raises, and 1213
    // when the store keeps changing.
    std::string load(const Ref<Tree>& oTree);
    // Saves oTree's items over its store only while the store holds
    // strExpectedVersion ("*": whatever it holds), and returns the version
    // stored after the save. Raises 1211 (nothing written) when the store
    // holds another version, 1212 for a legacy editor file, 1210 when no
    // lock can be had, and the store's 1200 or 1201. A lock this guard holds
    // is released first: the save takes its own.
    std::string save(const Ref<Tree>& oTree, const std::string& strExpectedVersion);
    // The errors of strText as a text for oTree.loadItemsFromString, one
    // line each ("line 7: the level 'x' is not a number"), or the empty text
    // when it may be saved (checkTreeText, with the tree's TextSeparator).
    std::string checkText(const Ref<Tree>& oTree, const std::string& strText);
    // The warnings of the same check: shown to the editor, no reason to
    // refuse the save.
    std::string textWarnings(const Ref<Tree>& oTree, const std::string& strText);

    // How old the copy of oTree is that the worker's cache served because
    // its store could not be read again (TreeStaleSeconds), in seconds; 0
    // for a tree read from its store. A stale tree is never saved.
    double staleFor(const Ref<Tree>& oTree);

    const ClassInfo& classInfo() const override;

private:
    static Tree& required(const Ref<Tree>& tree);
    // The check of strText for oTree, kept for the text last checked, so
    // that CheckText and TextWarnings of one text check it once.
    const TreeTextProblems& checked(const Ref<Tree>& oTree, const std::string& strText);

    StoreLock lock_;
    std::string checkedText_, checkedSeparator_;
    TreeTextProblems checkedProblems_;
    bool hasChecked_ = false;
};

}  // namespace qv
