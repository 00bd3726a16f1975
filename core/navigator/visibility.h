#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "core/model/item.h"
#include "core/registry/access_checks.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory.h"

namespace qv {

// Who may see which item, for one visitor. An item's own access list admits
// the visitor when it is empty, or when one of its trustees is the visitor
// or a group that holds the visitor, directly or through nested groups (the
// registry's access checks, with their cycle guard). An anonymous visitor is
// admitted by empty lists only.
//
// The visitor's directory path is built once, and each distinct trustee is
// resolved against the directory once and remembered, so checking a large
// tree costs one hash look-up per access entry; the groups behind the
// trustees are walked once for all of them. A directory failure never
// admits: a trustee (or visitor) that cannot be resolved admits nothing.
class Visibility {
public:
    // `userName` empty: anonymous. "\" in the name counts as "/".
    // `defaultDomain` completes trustee and user names without a domain.
    Visibility(const std::string& userName, const std::string& defaultDomain);

    // Whether the item's own access list admits the visitor.
    bool admits(const Item& item);
    // Whether an access list holding `trustee` admits the visitor through
    // that entry (never for an anonymous visitor).
    bool admitsThrough(const std::string& trustee) { return !userPath_.empty() && trusteeAdmits(trustee); }
    // Whether the item and every ancestor (through Parent) admit the
    // visitor. A parent chain that loops back on itself ends the walk.
    bool canSee(const Item& item);

private:
    bool trusteeAdmits(const std::string& trustee);

    std::string domain_;
    // The configured directory, or the request view it opens, for as long
    // as this visitor is checked.
    std::shared_ptr<const Directory> directory_;
    access::Memberships memberships_;
    std::string userPath_;  // empty: nobody (anonymous, or not resolvable)
    std::unordered_map<std::string, bool, NoCaseHash, NoCaseEqual> trustees_;
};

}  // namespace qv
