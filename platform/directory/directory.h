#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace qv {

// One object of the directory, as the `WinNT:` provider shows it: a domain,
// a workgroup, a computer, a user or a group. Objects are made only by
// Directory::bind; each is an independent handle that the caller owns and
// that may outlive the directory that bound it.
//
// Paths have the form "WinNT://" + domain or workgroup, then for a computer
// or an account local to a computer "/" + computer name, then for an account
// "/" + account name. Paths compare without regard to ASCII case.
//
// Every member may raise a qv::Error of the directory (see
// directory_errors.h); which one is said member by member.
class QV_API DirectoryObject {
public:
    virtual ~DirectoryObject();
    DirectoryObject(const DirectoryObject&) = delete;
    DirectoryObject& operator=(const DirectoryObject&) = delete;

    // The object's full path, spelled as the directory spells it (whatever
    // case or short form was used to bind it): binding "winnt://web01" gives
    // "WinNT://WORK/WEB01". Raises nothing.
    virtual std::string adsPath() const = 0;

    // The path of the object's container, as text: "WinNT:" for a domain or
    // a workgroup, "WinNT://" + workgroup or domain for a computer and for a
    // domain account, the computer's path for an account local to a
    // computer. The container need not exist as an object. Raises nothing.
    virtual std::string parent() const = 0;

    // The schema class name: "Domain", "Workgroup", "Computer", "User" or
    // "Group", always in that spelling. Raises nothing.
    virtual std::string className() const = 0;

    // Whether the object with `path` is a direct member of this group (not a
    // member of a member). `path` may use any case and the short forms that
    // Directory::bind accepts; a path that names nothing is simply not a
    // member. Raises memberNotFound ("IsMember", 438) when this object is not
    // a group, as a late-bound call on a user would.
    virtual bool isMember(std::string_view path) const = 0;

    // The full paths of this group's direct members, in the order the
    // directory lists them. A member that the directory itself holds is
    // spelled as its adsPath(); a member that it does not hold (an account of
    // a domain it does not describe) is given as listed and does not bind.
    // The list stays valid while this object lives. Raises memberNotFound
    // ("Members", 438) when this object is not a group.
    virtual const std::vector<std::string>& members() const = 0;

protected:
    DirectoryObject() = default;
};

// The directory service's one seam: binding an object by its path, as the
// platform's object binding by name does for "WinNT:" paths. The access
// checks see only this interface; the file-backed directory and test doubles
// implement it.
class QV_API Directory {
public:
    virtual ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Binds the object with `path` and returns it; the caller owns it, and
    // it is never null. Paths compare without regard to case. A domain, a
    // workgroup or a computer binds by its full path and also by the short
    // form "WinNT://" + its name: "WinNT://WEB01" binds the computer WEB01 of
    // whatever workgroup or domain holds it, as the real provider resolves a
    // bare computer name, and "WinNT://WEB01/jdoe" binds the account jdoe
    // local to that computer.
    // Raises badPathname (0x80005000) when `path` is not of the form
    // "WinNT://" + one to three non-empty names separated by "/" (an empty
    // text, "WinNT:", "WinNT://", another provider, a path with "//" inside),
    // and pathNotFound (0x80070035) when it has that form but names nothing.
    virtual std::unique_ptr<DirectoryObject> bind(std::string_view path) const = 0;

    // The class name that bind(path)->className() would give, or null when
    // bind(path) would fail; a cheap test for walks that must learn the
    // class of many objects but use few of them. Raises nothing. The text is
    // static.
    virtual const char* classOf(std::string_view path) const = 0;

    // Whether the object at `memberPath` is a member of the group at
    // `groupPath`, directly or through nested groups (each group examined
    // once), when the directory can answer that better than a walk of
    // members() from the group down: a server that finds a user's groups
    // with a few searches. Nothing (the default) leaves it to the walk. A
    // failure never grants: it answers false. Raises nothing.
    virtual std::optional<bool> isNestedMember(std::string_view groupPath, std::string_view memberPath) const;

    // A directory for the checks of one request (one page), answering as
    // this one does but keeping what it learns from a server until it is
    // dropped, so that the checks of a page ask once per name. Null (the
    // default) when this directory keeps nothing worth caching: use it as
    // it is. Raises nothing.
    virtual std::shared_ptr<const Directory> openRequest() const;

protected:
    Directory() = default;
};

}  // namespace qv
