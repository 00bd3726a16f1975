#pragma once

#include <memory>
#include <string_view>

#include "platform/directory/directory.h"
#include "platform/directory/ldap_config.h"
#include "platform/export.h"

namespace qv {

class LdapConnection;

// The directory of an LDAP server (OpenLDAP or an Active Directory-style
// server), shown through the WinNT: provider's paths:
//   WinNT://DOMAIN              the base DN that names DOMAIN (class Domain)
//   WinNT://DOMAIN/NAME         the user, group or computer whose name
//                               attribute is NAME under that base, not one
//                               local to a computer
//   WinNT://DOMAIN/COMPUTER/NAME  an entry right under the computer's entry
//   WinNT://COMPUTER[/NAME]     the computer of whichever domain holds it
// A name that two entries share binds nothing. Members are the DNs in the
// group's member attributes; a member outside every base, or of no mapped
// class, is left out of members().
//
// Cost: one connection per directory (per process), opened on first use and
// opened again when the server drops it; one search per name; a request
// view (openRequest) remembers every entry it found and each user's
// resolved groups until it is dropped. Without a view every call starts
// from nothing. Server failures raise serverUnreachable (0x80070035) or
// logonFailure (0x8007052E) where a member may raise; the members that
// raise nothing answer "does not bind" or false instead, so an unreachable
// directory refuses and never admits.
class QV_API LdapDirectory final : public Directory {
public:
    // Connects lazily: making the directory touches no server.
    explicit LdapDirectory(LdapConfig config);
    ~LdapDirectory() override;

    std::unique_ptr<DirectoryObject> bind(std::string_view path) const override;
    const char* classOf(std::string_view path) const override;
    std::optional<bool> isNestedMember(std::string_view groupPath, std::string_view memberPath) const override;
    std::shared_ptr<const Directory> openRequest() const override;

    // How many times the connection was opened and bound so far.
    int connectCount() const;
    // How many searches were sent to the server so far.
    long searchCount() const;

private:
    std::shared_ptr<LdapConnection> connection_;
};

}  // namespace qv
