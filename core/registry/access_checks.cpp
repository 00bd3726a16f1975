/*
 * Turns account names into directory paths and finds out whether a user is, or belongs to, a
 * trustee. GetAdsPath makes the paths that CheckAccess hands to Memberships, which keeps one
 * UserGroups per user path. UserGroups compares a plain account directly, lets the directory
 * answer for a group if it can, and otherwise walks the nested groups. Groups whose walk is
 * finished stay marked Done with their answer, so later questions about the same user do not walk
 * them again.
 */
#include "core/registry/access_checks.h"

#include <algorithm>
#include <optional>

#include "core/registry/helper.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory_errors.h"

namespace qv::access {
namespace {

// The container of the object "WinNT://" + name, with the provider's root
// "WinNT:" written as "WinNT:/" so that joining with "/" gives "WinNT://".
std::string containerOf(const Directory* directory, const std::string& name) {
    if (!directory) throw directory_errors::pathNotFound();
    std::string parent = directory->bind("WinNT://" + name)->parent();
    if (helper::TrimSpaces(parent) == "WinNT:") parent = "WinNT:/";
    return parent;
}

}  // namespace

std::string GetAdsPath(const Directory* directory, const std::string& prefix, const std::string& trustee) {
    if (trustee.find("//") != std::string::npos) return trustee;
    size_t firstSlash = trustee.find('/');
    if (firstSlash != std::string::npos) {
        std::string domain = trustee.substr(0, trustee.rfind('/'));
        std::string name = trustee.substr(firstSlash + 1);
        return containerOf(directory, domain) + "/" + domain + "/" + name;
    }
    std::string_view trimmed = helper::TrimSpaces(prefix);
    if (trimmed.find("//") != std::string_view::npos) return prefix + "/" + trustee;
    if (!trimmed.empty()) return containerOf(directory, prefix) + "/" + prefix + "/" + trustee;
    return {};
}

UserGroups::UserGroups(const Directory& directory, std::string userPath)
    : directory_(directory), userPath_(std::move(userPath)) {}

// Gives the index in groups_ of the group at this path, binding it on first use. The group is
// filed under its own adsPath and under each spelling asked for, so two spellings share one entry
// and one answer.
uint32_t UserGroups::groupAt(std::string_view path) {
    if (auto known = byPath_.find(path); known != byPath_.end()) return known->second;
    std::unique_ptr<DirectoryObject> object;
    try {
        object = directory_.bind(path);
    } catch (const Error&) {
        return kNone;
    }
    const uint32_t id = static_cast<uint32_t>(groups_.size());
    auto [at, added] = byPath_.emplace(object->adsPath(), id);
    if (!added) {  // another spelling of a group already met
        byPath_.emplace(std::string(path), at->second);
        return at->second;
    }
    byPath_.emplace(std::string(path), id);
    groups_.push_back(Group{std::move(object)});
    return id;
}

void UserGroups::open(uint32_t id) {
    Group& group = groups_[id];
    group.state = State::OnStack;
    // index is the order of discovery; low is the smallest index the group is known to reach among
    // those still on the stack.
    group.index = group.low = visits_++;
    stack_.push_back(id);
    frames_.emplace_back(id, 0);
    try {
        group.holdsUser = group.object->isMember(userPath_);
    } catch (const Error&) {
        // a failing IsMember counts as false; the members are still examined
    }
    try {
        group.members = &group.object->members();
    } catch (const Error&) {
        group.members = nullptr;
    }
}

// A depth-first search for groups that reach each other (Tarjan's algorithm), with frames_ in
// place of recursion so that deep nesting does not use up the call stack. Each frame holds a group
// and the position of its next member. stack_ holds the groups whose answer is still open, which
// can be more than those in frames_.
bool UserGroups::search(uint32_t start) {
    open(start);
    while (!frames_.empty()) {
        const uint32_t id = frames_.back().first;
        // Tested at the start of each round, so a hit noted by open or by the member checks below
        // ends the walk in the next round.
        if (groups_[id].holdsUser) {
            // Every group on the stack reaches this one: each holds the user.
            for (uint32_t g : stack_) {
                groups_[g].holdsUser = true;
                groups_[g].state = State::Done;
            }
            stack_.clear();
            frames_.clear();
            return true;
        }
        const std::vector<std::string>* members = groups_[id].members;
        size_t& next = frames_.back().second;
        if (members && next < members->size()) {
            // Advanced before the member is opened, so that the walk goes on with the following
            // member when it comes back to this group.
            const std::string& path = (*members)[next++];
            // Most members are users: learn the class without binding them.
            const char* className = directory_.classOf(path);
            if (!className) continue;  // what cannot be bound grants nothing
            if (std::string_view(className) != "Group") {
                if (equalsNoCase(path, userPath_)) groups_[id].holdsUser = true;
                continue;
            }
            const uint32_t member = groupAt(path);
            if (member == kNone) continue;
            Group& inner = groups_[member];
            if (inner.state == State::Open) {
                open(member);
            } else if (inner.state == State::OnStack) {
                groups_[id].low = std::min(groups_[id].low, inner.index);
            } else if (inner.holdsUser) {
                groups_[id].holdsUser = true;
            }
            continue;
        }
        // Every member examined without finding the user.
        frames_.pop_back();
        Group& group = groups_[id];
        // Example for a first walk: A holds B and B holds A. B ends with index 1 and low 0 and
        // stays on the stack, since A may still have a member that leads to the user. When A ends
        // with index 0 and low 0, both become Done.
        if (group.low == group.index) {
            // The set of groups that reach each other closes here; none
            // holds the user.
            uint32_t g;
            do {
                g = stack_.back();
                stack_.pop_back();
                groups_[g].state = State::Done;
            } while (g != id);
        }
        if (!frames_.empty()) {
            Group& parent = groups_[frames_.back().first];
            parent.low = std::min(parent.low, group.low);
        }
    }
    return false;
}

bool UserGroups::holds(std::string_view trusteePath) {
    const char* className = directory_.classOf(trusteePath);
    if (!className) return false;  // what cannot be bound grants nothing
    if (std::string_view(className) != "Group") return equalsNoCase(trusteePath, userPath_);
    if (std::optional<bool> answer = directory_.isNestedMember(trusteePath, userPath_)) return *answer;
    const uint32_t id = groupAt(trusteePath);
    if (id == kNone) return false;
    if (groups_[id].state == State::Done) return groups_[id].holdsUser;
    // No group may stay OnStack after a failed walk: a later walk would take it for part of its
    // own stack.
    try {
        return search(id);
    } catch (...) {
        // Out of memory midway: the groups of the unfinished walk are
        // examined afresh by the next question.
        for (uint32_t g : stack_) groups_[g] = Group{std::move(groups_[g].object)};
        stack_.clear();
        frames_.clear();
        throw;
    }
}

Memberships::Memberships(std::shared_ptr<const Directory> directory) : directory_(std::move(directory)) {}

bool Memberships::isMemberOf(const std::string& userPath, const std::string& trusteePath) {
    if (!directory_) return false;  // nothing binds
    std::unique_ptr<UserGroups>& groups = users_[userPath];
    if (!groups) groups = std::make_unique<UserGroups>(*directory_, userPath);
    return groups->holds(trusteePath);
}

bool IsMemberOf(const Directory* directory, const std::string& userPath, const std::string& trusteePath) {
    if (!directory) return false;  // nothing binds
    return UserGroups(*directory, userPath).holds(trusteePath);
}

// userName is rewritten with "/" for "\" unless the list is empty. A user or trustee whose domain
// does not bind throws here instead of counting as refused.
bool CheckAccess(Memberships& memberships, const ACL& list, const std::string& defaultDomain,
                 std::string& userName) {
    if (list.count() == 0) return true;
    userName = helper::ReplaceText(userName, "\\", "/");
    std::string user = GetAdsPath(memberships.directory(), defaultDomain, userName);
    for (const Ref<ACE>& entry : list.entries()) {
        if (memberships.isMemberOf(user, GetAdsPath(memberships.directory(), defaultDomain, entry->trustee())))
            return true;
    }
    return false;
}

bool CheckAccess(const Directory* directory, const ACL& list, const std::string& defaultDomain,
                 std::string& userName) {
    // A view of the caller's directory that does not own it.
    Memberships memberships(std::shared_ptr<const Directory>(std::shared_ptr<const Directory>(), directory));
    return CheckAccess(memberships, list, defaultDomain, userName);
}

}  // namespace qv::access
