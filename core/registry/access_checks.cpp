#include "core/registry/access_checks.h"

#include <unordered_set>
#include <vector>

#include "core/registry/helper.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory_service.h"

namespace qv::access {
namespace {

// The container of the object "WinNT://" + name, with the provider's root
// "WinNT:" written as "WinNT:/" so that joining with "/" gives "WinNT://".
std::string containerOf(const std::string& name) {
    std::string parent = bindDirectoryObject("WinNT://" + name)->parent();
    if (helper::TrimSpaces(parent) == "WinNT:") parent = "WinNT:/";
    return parent;
}

}  // namespace

std::string GetAdsPath(const std::string& prefix, const std::string& trustee) {
    if (trustee.find("//") != std::string::npos) return trustee;
    size_t firstSlash = trustee.find('/');
    if (firstSlash != std::string::npos) {
        std::string domain = trustee.substr(0, trustee.rfind('/'));
        std::string name = trustee.substr(firstSlash + 1);
        return containerOf(domain) + "/" + domain + "/" + name;
    }
    std::string_view trimmed = helper::TrimSpaces(prefix);
    if (trimmed.find("//") != std::string_view::npos) return prefix + "/" + trustee;
    if (!trimmed.empty()) return containerOf(prefix) + "/" + prefix + "/" + trustee;
    return {};
}

bool IsMemberOf(const std::string& userPath, const std::string& trusteePath) {
    std::unordered_set<std::string, NoCaseHash, NoCaseEqual> visitedGroups;
    // Paths still to examine, the next one last: members are examined in the
    // order the directory lists them, depth first.
    std::vector<std::string> pending{trusteePath};
    while (!pending.empty()) {
        std::string path = std::move(pending.back());
        pending.pop_back();
        std::unique_ptr<DirectoryObject> object;
        std::string className;
        try {
            object = bindDirectoryObject(path);
            className = object->className();
        } catch (const Error&) {
            continue;  // what cannot be bound or read grants nothing
        }
        if (className != "Group") {
            if (equalsNoCase(path, userPath)) return true;
            continue;
        }
        if (!visitedGroups.insert(object->adsPath()).second) continue;
        try {
            if (object->isMember(userPath)) return true;
        } catch (const Error&) {
            // a failing IsMember counts as false; the members are still examined
        }
        std::vector<std::string> members;
        try {
            members = object->members();
        } catch (const Error&) {
            continue;
        }
        for (auto it = members.rbegin(); it != members.rend(); ++it) pending.push_back(std::move(*it));
    }
    return false;
}

bool CheckAccess(const ACL& list, const std::string& defaultDomain, std::string& userName) {
    if (list.count() == 0) return true;
    userName = helper::ReplaceText(userName, "\\", "/");
    std::string user = GetAdsPath(defaultDomain, userName);
    for (const Ref<ACE>& entry : list.entries()) {
        if (IsMemberOf(user, GetAdsPath(defaultDomain, entry->trustee()))) return true;
    }
    return false;
}

}  // namespace qv::access
