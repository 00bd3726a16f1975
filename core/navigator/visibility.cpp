/*
 * Decides for one visitor which items are visible, by matching the visitor's directory path
 * against the trustees of access lists. The constructor works out that path; admits checks one
 * list, and canSee repeats this up the parent chain. Both rely on trusteeAdmits, which remembers
 * its answers, so a directory change does not show for a trustee already asked about.
 */
#include "core/navigator/visibility.h"

#include <unordered_set>

#include "core/registry/access_checks.h"
#include "core/registry/helper.h"
#include "platform/services.h"

namespace qv {

namespace {

// The configured directory or, for a directory server, its request view:
// one search per name for this visitor.
std::shared_ptr<const Directory> requestDirectory() {
    std::shared_ptr<const Directory> directory = currentDirectory();
    if (directory) {
        if (std::shared_ptr<const Directory> view = directory->openRequest()) return view;
    }
    return directory;
}

}  // namespace

// memberships_ is built from directory_, so directory_ must stay declared before it.
Visibility::Visibility(const std::string& userName, const std::string& defaultDomain)
    : domain_(defaultDomain), directory_(requestDirectory()), memberships_(directory_) {
    if (userName.empty()) return;
    try {
        userPath_ = access::GetAdsPath(directory_.get(), domain_, helper::ReplaceText(userName, "\\", "/"));
    } catch (const Error&) {
        userPath_.clear();  // a domain that does not bind: the visitor matches no trustee
    }
}

bool Visibility::trusteeAdmits(const std::string& trustee) {
    auto found = trustees_.find(trustee);
    if (found != trustees_.end()) return found->second;
    bool admitted = false;
    try {
        std::string path = access::GetAdsPath(directory_.get(), domain_, trustee);
        // The path is empty for a trustee without a domain when the default domain is blank too;
        // it admits nobody.
        admitted = !path.empty() && memberships_.isMemberOf(userPath_, path);
    } catch (const Error&) {
        admitted = false;
    }
    // Refusals after an error are kept as well, so a failing trustee is resolved once.
    trustees_.emplace(trustee, admitted);
    return admitted;
}

bool Visibility::admits(const Item& item) {
    bool touched = false;
    const ACL* list = item.existingAcl(touched);
    if (!list || list->count() == 0) return true;
    // Tested after the empty list, which admits anonymous visitors too.
    if (userPath_.empty()) return false;
    for (const Ref<ACE>& entry : list->entries()) {
        if (trusteeAdmits(entry->trustee())) return true;
    }
    return false;
}

bool Visibility::canSee(const Item& item) {
    std::unordered_set<const Item*> seen;
    for (const Item* at = &item; at && seen.insert(at).second; at = at->parent().get()) {
        if (!admits(*at)) return false;
    }
    return true;
}

}  // namespace qv
