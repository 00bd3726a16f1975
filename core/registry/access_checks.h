#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/acl.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory.h"

namespace qv::access {

// The full directory path for a trustee or user name: a path holding "//"
// stays as it is; "domain/name" is completed with the domain's or
// computer's container; a bare name is joined to the default domain `prefix`
// (itself a path prefix holding "//", or a domain or computer name whose
// container the directory gives). Empty when a bare name meets an empty
// prefix. Raises the directory's error when a domain or computer that the
// name needs cannot be bound (pathNotFound when `directory` is null).
std::string GetAdsPath(const Directory* directory, const std::string& prefix, const std::string& trustee);

// The groups that hold one user, directly or through nested groups, as far
// as the questions asked so far needed to learn them. Each group is bound
// and examined once however many questions reach it, so any number of
// questions together cost time linear in the groups and members they
// reach. Groups that contain each other end (they are found as one strongly
// connected set, walked without recursion). A directory failure never
// grants: what cannot be bound or read is skipped. The directory is taken
// to stay as it is while the set is used.
class UserGroups {
public:
    UserGroups(const Directory& directory, std::string userPath);
    UserGroups(const UserGroups&) = delete;
    UserGroups& operator=(const UserGroups&) = delete;

    // Whether the user is the object at `trusteePath` or a member of that
    // group, directly or through nested groups. A directory that answers
    // nested membership itself (a server) is asked instead of walked.
    bool holds(std::string_view trusteePath);

private:
    enum class State : uint8_t { Open, OnStack, Done };
    struct Group {
        std::unique_ptr<DirectoryObject> object;
        const std::vector<std::string>* members = nullptr;  // null: none could be read
        uint32_t index = 0, low = 0;                        // visit order and lowest reachable on the stack
        State state = State::Open;
        bool holdsUser = false;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    // The group that `path` names, bound on first sight; kNone when it does
    // not bind as a group.
    uint32_t groupAt(std::string_view path);
    void open(uint32_t group);
    // The walk from an open group: true when the user is found below it.
    bool search(uint32_t start);

    const Directory& directory_;
    const std::string userPath_;
    std::vector<Group> groups_;
    // Every spelling met (a member path, a bound group's full path) to its group.
    std::unordered_map<std::string, uint32_t, NoCaseHash, NoCaseEqual> byPath_;
    std::vector<uint32_t> stack_;                       // groups whose set is not closed yet
    std::vector<std::pair<uint32_t, size_t>> frames_;  // the walk: group, next member to examine
    uint32_t visits_ = 0;
};

// What the access checks of one request (one page) learn of the directory:
// one UserGroups per user checked, so a page that checks fifty trees for
// its visitor walks the groups once. Drop it when the request ends: the
// next request sees the directory as it then is.
class Memberships {
public:
    // Null `directory`: nothing binds and nobody is a member.
    explicit Memberships(std::shared_ptr<const Directory> directory);

    const Directory* directory() const { return directory_.get(); }
    // IsMemberOf, remembering what it learns for the next question.
    bool isMemberOf(const std::string& userPath, const std::string& trusteePath);

private:
    std::shared_ptr<const Directory> directory_;
    std::unordered_map<std::string, std::unique_ptr<UserGroups>, NoCaseHash, NoCaseEqual> users_;
};

// Whether the object at `userPath` is the object at `trusteePath` or a
// member of that group, directly or through nested groups (UserGroups::holds
// for one question). No directory: false.
bool IsMemberOf(const Directory* directory, const std::string& userPath, const std::string& trusteePath);

// The common check: true when `list` is empty (without touching `userName`);
// otherwise "\" in `userName` becomes "/" (written back to the caller) and
// the entries are tried in order until one grants. The overload with
// `memberships` reuses what earlier checks of the request learnt.
bool CheckAccess(Memberships& memberships, const ACL& list, const std::string& defaultDomain,
                 std::string& userName);
bool CheckAccess(const Directory* directory, const ACL& list, const std::string& defaultDomain,
                 std::string& userName);

}  // namespace qv::access
