/*
 * Hands scripts the store lock, the version digest and the text check, after turning an empty tree
 * reference into an error. The lock is the guard's only state: a page takes it, compares versions,
 * saves and then unlocks. The version and text calls neither take nor test the lock, so keeping
 * that order is up to the caller.
 */
#include "core/guard/tree_guard.h"

#include "core/guard/stored_version.h"
#include "core/guard/tree_text_check.h"
#include "core/tree/tree.h"
#include "platform/automation/platform_errors.h"

namespace qv {
namespace {

const Tree& required(const Ref<Tree>& tree) {
    if (!tree) throw errors::objectNotSet();
    return *tree;
}

}  // namespace

void TreeGuard::lockTree(const Ref<Tree>& oTree) { lock_.acquire(required(oTree)); }

// The qv:: qualifier is needed: inside the class the bare name finds this member, which hides the
// free function.
std::string TreeGuard::storedVersion(const Ref<Tree>& oTree) { return qv::storedVersion(required(oTree)); }

std::string TreeGuard::checkText(const Ref<Tree>& oTree, const std::string& strText) {
    return checkTreeText(strText, required(oTree).textSeparator());
}

const ClassInfo& TreeGuard::classInfo() const {
    static const ClassInfo info = ClassBuilder<TreeGuard>("TreeGuard", "Quorvel.TreeGuard")
                                      .method<&TreeGuard::onStartPage>("OnStartPage", {byRef("myScriptingContext")})
                                      .method<&TreeGuard::onEndPage>("OnEndPage")
                                      .method<&TreeGuard::lockTree>("Lock", {byVal("oTree")})
                                      .method<&TreeGuard::unlock>("Unlock")
                                      .method<&TreeGuard::storedVersion>("StoredVersion", {byVal("oTree")})
                                      .method<&TreeGuard::checkText>("CheckText", {byVal("oTree"), byVal("strText")})
                                      .build();
    return info;
}

}  // namespace qv
