#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace qv {

// Which LDAP attributes and object classes stand for the WinNT objects.
struct LdapMapping {
    // objectClass values of each kind; an entry is a computer, else a group,
    // else a user, by the first list that holds one of its classes.
    std::vector<std::string> userClasses, groupClasses, computerClasses;
    // The attribute that holds each kind's WinNT name.
    std::string userName, groupName, computerName;
    // The attributes of a group that hold its members' DNs.
    std::vector<std::string> memberAttributes;
    // The attribute of an entry that lists the DNs of its groups, used to
    // find a user's groups without searching for members; empty: search.
    std::string memberOf;
    // How a base DN names its domain: the first RDN's value (rfc2307bis, an
    // organizationalUnit or dcObject) or the first DC= value (ad).
    bool domainFromFirstDc = false;

    // rfc2307bis: inetOrgPerson/posixAccount/account users named by uid,
    // groupOfNames/groupOfUniqueNames named by cn with member/uniqueMember,
    // device computers named by cn.
    static LdapMapping rfc2307bis();
    // ad: user, group and computer classes, sAMAccountName names (cn for a
    // computer, whose sAMAccountName ends in "$"), member, memberOf.
    static LdapMapping ad();
};

// The settings of an LDAP directory: the server's URL (from
// `--directory ldap://host:port/`) and the [LDAP] section of a small INI
// file (`--directory-config FILE`):
//   Preset          rfc2307bis (default) or ad: the mapping to start from
//   Bases           the base DN of each domain, separated by ";"; required
//   BindDN          the DN to bind as (anonymous without)
//   PasswordFile    the file that holds BindDN's password (required with
//                   BindDN; a trailing line break is dropped); it must not
//                   be readable or writable by others. A relative path here
//                   or in CAFile is relative to the settings file.
//   StartTLS        yes or no (default no); ldaps:// URLs use TLS anyway
//   CAFile          the CA certificates that the server's certificate must
//                   chain to (default: the system's)
//   Timeout         seconds for connecting and for each search (default 5)
//   UserClasses, GroupClasses, ComputerClasses, MemberAttributes
//                   comma lists that replace the preset's
//   UserName, GroupName, ComputerName, MemberOf
//                   attributes that replace the preset's (MemberOf empty:
//                   find groups by searching their members)
// The password is read once, kept in memory only and never shown.
struct QV_API LdapConfig {
    struct Base {
        std::string dn;      // as configured
        std::string key;     // normalized, for comparing DNs
        std::string domain;  // the domain's WinNT name, upper case
    };

    std::string url;
    std::vector<Base> bases;
    std::string bindDn;
    std::string password;
    bool startTls = false;
    std::string caFile;
    std::chrono::milliseconds timeout{5000};
    LdapMapping mapping;

    // Reads the configuration file `path` for the server `url`. Raises
    // configUnreadable (0x80070002) when the file or the password file
    // cannot be read, configInvalid (0x8000500F) naming the first problem
    // otherwise (a URL that is not ldap:// or ldaps://, no Bases, an unknown
    // preset, key or yes/no value, a bad time-out, a password file that
    // others may read).
    static LdapConfig load(std::string_view url, const std::string& path);
    // The same from the file's text; `origin` names it in errors, and
    // relative PasswordFile and CAFile paths are taken from `folder` (load
    // gives the settings file's own folder, so a page worker that runs in
    // another folder finds them too).
    static LdapConfig parse(std::string_view url, std::string_view text, std::string_view origin,
                            const std::string& folder = "");
};

// Whether `text` is an LDAP URL (ldap:// or ldaps://, any case), which
// selects the LDAP directory instead of a directory file.
QV_API bool isLdapUrl(std::string_view text);

}  // namespace qv
