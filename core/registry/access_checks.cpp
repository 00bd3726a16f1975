#include "core/registry/access_checks.h"

#include <unordered_set>
#include <vector>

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

bool IsMemberOf(const Directory* directory, const std::string& userPath, const std::string& trusteePath) {
    if (!directory) return false;  // nothing binds
    if (const char* className = directory->classOf(trusteePath); className && std::string_view(className) == "Group") {
        if (std::optional<bool> answer = directory->isNestedMember(trusteePath, userPath)) return *answer;
    }
    std::unordered_set<std::string, NoCaseHash, NoCaseEqual> visitedGroups;
    // The groups examined so far stay bound: the paths below point into
    // their member lists.
    std::vector<std::unique_ptr<DirectoryObject>> groups;
    // Paths still to examine, the next one last: members are examined in the
    // order the directory lists them, depth first.
    std::vector<std::string_view> pending{trusteePath};
    while (!pending.empty()) {
        std::string_view path = pending.back();
        pending.pop_back();
        // Most members are users: learn the class without binding them.
        const char* className = directory->classOf(path);
        if (!className) continue;  // what cannot be bound grants nothing
        if (std::string_view(className) != "Group") {
            if (equalsNoCase(path, userPath)) return true;
            continue;
        }
        std::unique_ptr<DirectoryObject> object;
        try {
            object = directory->bind(path);
        } catch (const Error&) {
            continue;
        }
        groups.push_back(std::move(object));
        const DirectoryObject& group = *groups.back();
        if (!visitedGroups.insert(group.adsPath()).second) continue;
        try {
            if (group.isMember(userPath)) return true;
        } catch (const Error&) {
            // a failing IsMember counts as false; the members are still examined
        }
        const std::vector<std::string>* members = nullptr;
        try {
            members = &group.members();
        } catch (const Error&) {
            continue;
        }
        for (auto it = members->rbegin(); it != members->rend(); ++it) pending.push_back(*it);
    }
    return false;
}

bool CheckAccess(const Directory* directory, const ACL& list, const std::string& defaultDomain,
                 std::string& userName) {
    if (list.count() == 0) return true;
    userName = helper::ReplaceText(userName, "\\", "/");
    std::string user = GetAdsPath(directory, defaultDomain, userName);
    for (const Ref<ACE>& entry : list.entries()) {
        if (IsMemberOf(directory, user, GetAdsPath(directory, defaultDomain, entry->trustee()))) return true;
    }
    return false;
}

}  // namespace qv::access
