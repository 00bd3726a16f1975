/*
 * Turns WinNT paths into LDAP searches and answers binding, class and membership questions from
 * what they return. resolve goes from a path to an entry and entryByDn from a DN to one; make
 * builds the account entries and files them by DN key. Paths, keys and group sets are cached for
 * the life of the request, misses included. The caches change inside const methods without a lock,
 * so two threads must not use one request at once. Bound objects share ownership of the request
 * and its caches.
 */
#include "platform/directory/ldap_request.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/automation/platform_errors.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory_errors.h"
#include "platform/directory/ldap_connection.h"
#include "platform/directory/ldap_text.h"
#include "platform/directory/winnt_path.h"

namespace qv {
namespace {

// The values index classFilter_, which has four slots; Domain's stays empty, since domains are
// found by DN and not by class.
enum class Kind { Domain, Computer, User, Group };

const char* className(Kind k) {
    switch (k) {
        case Kind::Domain: return "Domain";
        case Kind::Computer: return "Computer";
        case Kind::User: return "User";
        case Kind::Group: return "Group";
    }
    return "";
}

// One directory object as found on the server.
struct Entry {
    Kind kind;
    std::string dn;  // as the server spells it
    // The entry's identity: caches and membership tests compare keys, not the spelling in dn.
    std::string key;  // ldap_text::dnKey(dn)
    std::string path;
    std::string parent;
    std::vector<std::string> memberDns;  // groups
    std::unordered_set<std::string> memberKeys;
    std::vector<std::string> memberOf;
    // Unset means not resolved yet; an empty list means that no member could be shown.
    std::optional<std::vector<std::string>> memberPaths;  // resolved on first use
};
using EntryPtr = std::shared_ptr<Entry>;

// Matches whole name parts only. With base dc=b, the key ou=a,dc=b passes because a comma stands
// before the suffix, while xdc=b fails. The size test comes first so that the index of that comma
// cannot fall below zero.
bool endsWithKey(const std::string& key, const std::string& baseKey) {
    if (key == baseKey) return true;
    return key.size() > baseKey.size() && key.compare(key.size() - baseKey.size(), baseKey.size(), baseKey) == 0 &&
           key[key.size() - baseKey.size() - 1] == ',';
}

// What one request learnt from the server. Used by one page, one call at a
// time, like every object of a page.
class LdapRequest final : public Directory, public std::enable_shared_from_this<LdapRequest> {
public:
    explicit LdapRequest(std::shared_ptr<LdapConnection> connection)
        : connection_(std::move(connection)), config_(connection_->config()), mapping_(config_.mapping) {
        auto add = [this](const std::string& a) {
            for (const std::string& have : attributes_)
                if (equalsNoCase(have, a)) return;
            attributes_.push_back(a);
        };
        add("objectClass");
        add(mapping_.userName);
        add(mapping_.groupName);
        add(mapping_.computerName);
        for (const std::string& a : mapping_.memberAttributes) add(a);
        if (!mapping_.memberOf.empty()) add(mapping_.memberOf);
        classFilter_[int(Kind::User)] = anyClass(mapping_.userClasses);
        classFilter_[int(Kind::Group)] = anyClass(mapping_.groupClasses);
        classFilter_[int(Kind::Computer)] = anyClass(mapping_.computerClasses);
        anyAccount_ = "(|" + classFilter_[int(Kind::User)] + classFilter_[int(Kind::Group)] +
                      classFilter_[int(Kind::Computer)] + ")";
    }

    std::unique_ptr<DirectoryObject> bind(std::string_view path) const override;
    const char* classOf(std::string_view path) const override {
        try {
            EntryPtr e = resolve(path);
            return e ? className(e->kind) : nullptr;
        } catch (const Error&) {
            return nullptr;
        }
    }
    std::optional<bool> isNestedMember(std::string_view groupPath, std::string_view memberPath) const override {
        try {
            EntryPtr group = resolve(groupPath);
            if (!group || group->kind != Kind::Group) return false;
            EntryPtr member = resolve(memberPath);
            if (!member) return false;
            // groupsOf leaves out the member itself, so no group counts as nested in itself. Its
            // result is cached per member: testing one user against ten groups walks the hierarchy
            // once.
            return groupsOf(*member).count(group->key) > 0;
        } catch (const Error&) {
            return false;
        }
    }
    std::shared_ptr<const Directory> openRequest() const override { return nullptr; }

    // The entry that `path` names, or null. Raises badPathname for a path of
    // the wrong shape and the server's errors.
    EntryPtr resolve(std::string_view path) const;
    // The entry with `dn`, or null when it is outside every base or of no
    // mapped class.
    EntryPtr entryByDn(const std::string& dn) const;
    // The paths of a group's members.
    const std::vector<std::string>& memberPaths(Entry& group) const;
    bool hasMember(const Entry& group, std::string_view path) const {
        EntryPtr member;
        try {
            member = resolve(path);
        } catch (const Error&) {
            return false;
        }
        return member && group.memberKeys.count(member->key) > 0;
    }

private:
    std::string anyClass(const std::vector<std::string>& classes) const {
        std::string f = "(|";
        for (const std::string& c : classes) f += "(objectClass=" + ldap_text::filterValue(c) + ")";
        return f + ")";
    }
    const std::string& nameAttribute(Kind k) const {
        return k == Kind::User ? mapping_.userName : k == Kind::Group ? mapping_.groupName : mapping_.computerName;
    }
    // A filter for the entries of the given kinds whose name is `name`.
    std::string nameFilter(std::string_view name, std::initializer_list<Kind> kinds) const {
        const std::string value = ldap_text::filterValue(name);
        std::string f = "(|";
        // For bob as User or Group, with uid and cn as name attributes, the kinds give
        // (&CLASSES(uid=bob)) and (&CLASSES(cn=bob)), joined in one OR, so a class is not paired
        // with another kind's name attribute.
        for (Kind k : kinds) f += "(&" + classFilter_[int(k)] + "(" + nameAttribute(k) + "=" + value + "))";
        return f + ")";
    }
    std::optional<Kind> kindOf(const LdapEntry& e) const {
        auto has = [&](const std::vector<std::string>& classes) {
            for (const std::string& v : e.get("objectClass"))
                for (const std::string& c : classes)
                    if (equalsNoCase(v, c)) return true;
            return false;
        };
        // Computers are tested first: in Active Directory a computer entry also carries the user
        // class and would otherwise count as a User.
        if (has(mapping_.computerClasses)) return Kind::Computer;
        if (has(mapping_.groupClasses)) return Kind::Group;
        if (has(mapping_.userClasses)) return Kind::User;
        return std::nullopt;
    }
    const LdapConfig::Base* baseNamed(std::string_view domain) const {
        for (const auto& b : config_.bases)
            if (equalsNoCase(b.domain, domain)) return &b;
        return nullptr;
    }
    // The longest matching base wins, so bases may nest: cn=x,ou=a,dc=b lies under both dc=b and
    // ou=a,dc=b, and the second is chosen. Null when no base holds the key.
    const LdapConfig::Base* baseHolding(const std::string& key) const {
        const LdapConfig::Base* best = nullptr;
        for (const auto& b : config_.bases)
            if (endsWithKey(key, b.key) && (!best || b.key.size() > best->key.size())) best = &b;
        return best;
    }

    // Turns a search result into an entry of `base` (local to `computer`
    // when given), or null when it is of no mapped class or, with `name`
    // given, is not named so.
    EntryPtr make(const LdapEntry& found, const LdapConfig::Base& base, const Entry* computer,
                  std::string_view name) const;
    EntryPtr remember(EntryPtr e) const;
    EntryPtr domainEntry(const LdapConfig::Base& base) const;
    // Whether the entry `dn` sits right under a computer's entry.
    const Entry* computerAbove(const std::string& dn) const;
    // The one entry of the kinds named `name` under `base` (not local to a
    // computer), or under `computer` when given.
    EntryPtr findNamed(const LdapConfig::Base& base, const Entry* computer, std::string_view name,
                       std::initializer_list<Kind> kinds) const;
    EntryPtr findComputerAnywhere(std::string_view name) const;
    // The keys of every group that holds `member`, at any depth.
    const std::unordered_set<std::string>& groupsOf(const Entry& member) const;

    // Declared first because config_ and mapping_ refer into the connection's configuration:
    // members are initialised in this order, and the shared pointer keeps the referred object
    // alive.
    std::shared_ptr<LdapConnection> connection_;
    const LdapConfig& config_;
    const LdapMapping& mapping_;
    std::vector<std::string> attributes_;
    std::string classFilter_[4];
    std::string anyAccount_;

    // A null value in byPath_ or byKey_ records a name or DN that gave no entry.
    mutable std::unordered_map<std::string, EntryPtr, NoCaseHash, NoCaseEqual> byPath_;
    mutable std::unordered_map<std::string, EntryPtr> byKey_;
    // groupsOf hands out references into this map; they stay valid as the map grows, because
    // unordered_map does not move its elements.
    mutable std::unordered_map<std::string, std::unordered_set<std::string>> groups_;
};

class LdapObject final : public DirectoryObject {
public:
    LdapObject(std::shared_ptr<const LdapRequest> request, EntryPtr entry)
        : request_(std::move(request)), entry_(std::move(entry)) {}

    std::string adsPath() const override { return entry_->path; }
    std::string parent() const override { return entry_->parent; }
    std::string className() const override { return qv::className(entry_->kind); }
    bool isMember(std::string_view path) const override {
        if (entry_->kind != Kind::Group) throw errors::memberNotFound("IsMember", directory_errors::kSource);
        return request_->hasMember(*entry_, path);
    }
    const std::vector<std::string>& members() const override {
        if (entry_->kind != Kind::Group) throw errors::memberNotFound("Members", directory_errors::kSource);
        return request_->memberPaths(*entry_);
    }

private:
    std::shared_ptr<const LdapRequest> request_;
    EntryPtr entry_;
};

std::unique_ptr<DirectoryObject> LdapRequest::bind(std::string_view path) const {
    EntryPtr e = resolve(path);
    if (!e) throw directory_errors::pathNotFound();
    return std::make_unique<LdapObject>(shared_from_this(), std::move(e));
}

EntryPtr LdapRequest::remember(EntryPtr e) const {
    // emplace leaves a stored entry in place, so one key keeps one Entry object, along with the
    // member paths already resolved on it.
    auto [it, added] = byKey_.emplace(e->key, e);
    return it->second;
}

EntryPtr LdapRequest::make(const LdapEntry& found, const LdapConfig::Base& base, const Entry* computer,
                           std::string_view name) const {
    const std::optional<Kind> kind = kindOf(found);
    if (!kind) return nullptr;
    const std::vector<std::string>& names = found.get(nameAttribute(*kind));
    std::string spelled;
    // With a name given, the value that equals it but for case is taken in the server's spelling:
    // for Bob and Robert, robert gives Robert. The check is made again here because the server's
    // matching rules may accept more than equalsNoCase does. Without a name the first value
    // serves.
    for (const std::string& n : names) {
        if (name.empty() || equalsNoCase(n, name)) {
            spelled = n;
            break;
        }
    }
    if (spelled.empty()) return nullptr;
    auto e = std::make_shared<Entry>();
    e->kind = *kind;
    e->dn = found.dn;
    e->key = ldap_text::dnKey(found.dn);
    e->parent = computer ? computer->path : std::string(kWinNtPrefix) + base.domain;
    e->path = e->parent + "/" + spelled;
    if (*kind == Kind::Group) {
        for (const std::string& a : mapping_.memberAttributes) {
            for (const std::string& dn : found.get(a)) {
                if (dn.empty()) continue;  // groupOfNames' stand-in for "no member"
                // A member listed twice, in two attributes or in two spellings with the same key,
                // is kept once, in the order first seen.
                if (e->memberKeys.insert(ldap_text::dnKey(dn)).second) e->memberDns.push_back(dn);
            }
        }
    }
    if (!mapping_.memberOf.empty()) e->memberOf = found.get(mapping_.memberOf);
    return remember(std::move(e));
}

EntryPtr LdapRequest::domainEntry(const LdapConfig::Base& base) const {
    if (auto it = byKey_.find(base.key); it != byKey_.end()) return it->second;
    EntryPtr e;
    // Only asks whether the base exists. A missing one is stored as null and not asked for again;
    // a server error throws before the store, so it is not mistaken for absence.
    if (!connection_->search(base.dn, LdapConnection::Scope::Base, "(objectClass=*)", {}).empty()) {
        e = std::make_shared<Entry>();
        e->kind = Kind::Domain;
        e->dn = base.dn;
        e->key = base.key;
        e->path = std::string(kWinNtPrefix) + base.domain;
        e->parent = "WinNT:";
    }
    byKey_.emplace(base.key, e);
    return e;
}

const Entry* LdapRequest::computerAbove(const std::string& dn) const {
    const std::string parent = ldap_text::parentDn(dn);
    // Only an entry named by the computer's name attribute can be one.
    if (parent.empty() || ldap_text::firstRdnType(parent) != toLowerAscii(mapping_.computerName)) return nullptr;
    // entryByDn calls back here for the parent's own parent. Each round is one level higher, so
    // the recursion ends at a base or at a parent that is no computer by name. The raw pointer
    // returned stays valid because byKey_ owns the entry.
    EntryPtr e = entryByDn(parent);
    return e && e->kind == Kind::Computer ? e.get() : nullptr;
}

EntryPtr LdapRequest::findNamed(const LdapConfig::Base& base, const Entry* computer, std::string_view name,
                                std::initializer_list<Kind> kinds) const {
    const auto found = connection_->search(computer ? computer->dn : base.dn,
                                           computer ? LdapConnection::Scope::OneLevel : LdapConnection::Scope::Subtree,
                                           nameFilter(name, kinds), attributes_);
    EntryPtr match;
    for (const LdapEntry& f : found) {
        // Accounts local to a computer are reached only through it.
        if (!computer && computerAbove(f.dn)) continue;
        EntryPtr e = make(f, base, computer, name);
        if (!e) continue;
        if (match) return nullptr;  // a name that two entries share binds nothing
        match = std::move(e);
    }
    return match;
}

EntryPtr LdapRequest::findComputerAnywhere(std::string_view name) const {
    for (const auto& base : config_.bases) {
        if (EntryPtr e = findNamed(base, nullptr, name, {Kind::Computer})) return e;
    }
    return nullptr;
}

EntryPtr LdapRequest::resolve(std::string_view path) const {
    const auto names = splitWinNtPath(path);
    // Checked before the cache, so a badly shaped path raises each time.
    if (!names) throw directory_errors::badPathname();
    if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
    const WinNtPathNames& n = *names;
    EntryPtr e;
    const LdapConfig::Base* base = baseNamed(n[0]);
    const std::initializer_list<Kind> accounts = {Kind::User, Kind::Group, Kind::Computer};
    const std::initializer_list<Kind> locals = {Kind::User, Kind::Group};
    if (n.size() == 1) {
        e = base ? domainEntry(*base) : findComputerAnywhere(n[0]);
    } else if (n.size() == 2) {
        if (base) {
            if (domainEntry(*base)) e = findNamed(*base, nullptr, n[1], accounts);
        } else if (EntryPtr computer = findComputerAnywhere(n[0])) {
            // The dereference relies on the computer having come from a search under a configured
            // base, so that some base holds its key.
            e = findNamed(*baseHolding(computer->key), computer.get(), n[1], locals);
        }
    } else if (base && domainEntry(*base)) {
        if (EntryPtr computer = findNamed(*base, nullptr, n[1], {Kind::Computer})) {
            e = findNamed(*base, computer.get(), n[2], locals);
        }
    }
    // Misses are stored as well. A server error throws past this line, so the next call asks
    // again.
    byPath_.emplace(std::string(path), e);
    return e;
}

EntryPtr LdapRequest::entryByDn(const std::string& dn) const {
    const std::string key = ldap_text::dnKey(dn);
    if (key.empty()) return nullptr;
    if (auto it = byKey_.find(key); it != byKey_.end()) return it->second;
    const LdapConfig::Base* base = baseHolding(key);
    if (!base) return nullptr;
    // A base's own DN stands for the domain, whose entry need not have an account class and could
    // be missed by the search below.
    if (key == base->key) return domainEntry(*base);
    EntryPtr e;
    const auto found = connection_->search(dn, LdapConnection::Scope::Base, anyAccount_, attributes_);
    if (!found.empty()) e = make(found.front(), *base, computerAbove(dn), "");
    if (!e) byKey_.emplace(key, nullptr);
    return e;
}

const std::vector<std::string>& LdapRequest::memberPaths(Entry& group) const {
    if (!group.memberPaths) {
        std::vector<std::string> paths;
        for (const std::string& dn : group.memberDns) {
            if (EntryPtr m = entryByDn(dn)) paths.push_back(m->path);
        }
        // Assigned after the whole loop: an error halfway leaves it unset, and the next call does
        // not see a partial list.
        group.memberPaths = std::move(paths);
    }
    return *group.memberPaths;
}

const std::unordered_set<std::string>& LdapRequest::groupsOf(const Entry& member) const {
    if (auto it = groups_.find(member.key); it != groups_.end()) return it->second;
    std::unordered_set<std::string> groups;
    // Starting with the member's own key ends cycles and keeps it out of its own result.
    std::unordered_set<std::string> seen{member.key};
    if (!mapping_.memberOf.empty()) {
        // The server lists each entry's groups: follow them upwards.
        std::vector<std::vector<std::string>> pending{member.memberOf};
        // Example: the user is in A, A in B and B in A. A's turn adds A and queues B, B's turn
        // adds B and queues A, and A is then already seen, which leaves A and B.
        while (!pending.empty()) {
            const std::vector<std::string> dns = std::move(pending.back());
            pending.pop_back();
            for (const std::string& dn : dns) {
                if (!seen.insert(ldap_text::dnKey(dn)).second) continue;
                EntryPtr g = entryByDn(dn);
                if (!g || g->kind != Kind::Group) continue;
                groups.insert(g->key);
                pending.push_back(g->memberOf);
            }
        }
    } else {
        // One search per level of nesting and base: the groups that list
        // any DN of the level as a member.
        std::vector<std::string> level{member.dn};
        while (!level.empty()) {
            std::string any = "(|";
            for (const std::string& dn : level) {
                const std::string value = ldap_text::filterValue(dn);
                for (const std::string& a : mapping_.memberAttributes) any += "(" + a + "=" + value + ")";
            }
            // any is still open here; the closing pair ends first the OR and then the AND. With
            // one member attribute and one DN u this reads (&CLASSES(|(member=u))).
            const std::string filter = "(&" + classFilter_[int(Kind::Group)] + any + "))";
            std::vector<std::string> next;
            for (const auto& base : config_.bases) {
                for (const LdapEntry& g : connection_->search(base.dn, LdapConnection::Scope::Subtree, filter, {})) {
                    std::string key = ldap_text::dnKey(g.dn);
                    // Bases may overlap and groups may hold each other; a group seen before is
                    // dropped, so the loop ends when a level brings nothing new.
                    if (!seen.insert(key).second) continue;
                    groups.insert(std::move(key));
                    next.push_back(g.dn);
                }
            }
            level = std::move(next);
        }
    }
    // Reached only with the full set: an error on the way throws, and no partial answer is cached.
    return groups_.emplace(member.key, std::move(groups)).first->second;
}

}  // namespace

std::shared_ptr<const Directory> openLdapRequest(std::shared_ptr<LdapConnection> connection) {
    return std::make_shared<LdapRequest>(std::move(connection));
}

}  // namespace qv
