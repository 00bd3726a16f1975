/*
 * Gives an editing page a tree together with the version of its store, and saves the tree against
 * such a version. load returns the version that save later expects; in between, checkText and
 * textWarnings judge a text from one shared result. The guard's own lock is taken by lockTree and
 * given up by save, unlock or the page's end. Each method that takes a tree passes it through
 * required() first, so an empty reference raises before any lock or store is touched.
 */
#include "core/guard/tree_guard.h"

#include "core/core_errors.h"
#include "core/guard/tree_text_check.h"
#include "core/tree/stored_version.h"
#include "core/tree/tree.h"
#include "platform/automation/platform_errors.h"

namespace qv {
namespace {

// Tries of a versioned load while other programs keep changing the store.
constexpr int kLoadTries = 5;

}  // namespace

Tree& TreeGuard::required(const Ref<Tree>& tree) {
    if (!tree) throw errors::objectNotSet();
    return *tree;
}

void TreeGuard::lockTree(const Ref<Tree>& oTree) { lock_.acquire(required(oTree)); }

// The qv:: is needed: the bare name would find this member instead of the free function.
std::string TreeGuard::storedVersion(const Ref<Tree>& oTree) { return qv::storedVersion(required(oTree)); }

std::string TreeGuard::load(const Ref<Tree>& oTree) {
    Tree& tree = required(oTree);
    // A try counts only when the store has the same version before and after it. If another
    // program saves during the first try, the versions read A, then B; a second try that sees B
    // twice returns B. After five unequal tries the call raises, and the tree keeps what the last
    // one read.
    for (int attempt = 0; attempt < kLoadTries; ++attempt) {
        const std::string before = qv::storedVersion(tree);
        // A fresh load each time: what an earlier try read is dropped.
        tree.setRoot(nullptr);
        // Removed from the last position down to 1, so no removal shifts an item still to be
        // removed.
        for (int32_t n = tree.loadedItems()->count(); n > 0; --n) tree.loadedItems()->removeAt(size_t(n));
        tree.setLoaded(false);
        tree.loadFromStore();
        // Unequal also when the load created a missing text file: the
        // next try reads what it made.
        const std::string after = qv::storedVersion(tree);
        if (before == after) return after;
    }
    throw core_errors::kUnsettledStore.raised(tree.name(), "it was read " + std::to_string(kLoadTries) + " times");
}

std::string TreeGuard::save(const Ref<Tree>& oTree, const std::string& strExpectedVersion) {
    Tree& tree = required(oTree);
    // flock ties a lock to the opened file, not to the process, so a lock kept here could block
    // the save's own. Another program may save in the gap; comparing with the expected version
    // catches that, unless "*" was passed. The lock is not taken back afterwards.
    lock_.release();
    return tree.saveItemsChecked(strExpectedVersion);
}

double TreeGuard::staleFor(const Ref<Tree>& oTree) { return double(required(oTree).staleFor()); }

const TreeTextProblems& TreeGuard::checked(const Ref<Tree>& oTree, const std::string& strText) {
    const Tree& tree = required(oTree);
    // Both text and separator must match, so a changed TextSeparator checks the same text again.
    // The flag keeps a first call from matching members that are still empty.
    if (!hasChecked_ || checkedText_ != strText || checkedSeparator_ != tree.textSeparator()) {
        // Assigned before its keys: if the check raises, the old result still sits with its old
        // text and separator.
        checkedProblems_ = checkTreeText(strText, tree);
        checkedText_ = strText;
        checkedSeparator_ = tree.textSeparator();
        hasChecked_ = true;
    }
    return checkedProblems_;
}

std::string TreeGuard::checkText(const Ref<Tree>& oTree, const std::string& strText) {
    return checked(oTree, strText).errors;
}

std::string TreeGuard::textWarnings(const Ref<Tree>& oTree, const std::string& strText) {
    return checked(oTree, strText).warnings;
}

const ClassInfo& TreeGuard::classInfo() const {
    static const ClassInfo info = ClassBuilder<TreeGuard>("TreeGuard", "Quorvel.TreeGuard")
                                      .method<&TreeGuard::onStartPage>("OnStartPage", {byRef("myScriptingContext")})
                                      .method<&TreeGuard::onEndPage>("OnEndPage")
                                      .method<&TreeGuard::lockTree>("Lock", {byVal("oTree")})
                                      .method<&TreeGuard::unlock>("Unlock")
                                      .method<&TreeGuard::storedVersion>("StoredVersion", {byVal("oTree")})
                                      .method<&TreeGuard::checkText>("CheckText", {byVal("oTree"), byVal("strText")})
                                      .method<&TreeGuard::load>("Load", {byVal("oTree")})
                                      .method<&TreeGuard::save>("Save", {byVal("oTree"), byVal("strExpectedVersion")})
                                      .method<&TreeGuard::textWarnings>("TextWarnings",
                                                                        {byVal("oTree"), byVal("strText")})
                                      .method<&TreeGuard::staleFor>("StaleFor", {byVal("oTree")})
                                      .build();
    return info;
}

}  // namespace qv
