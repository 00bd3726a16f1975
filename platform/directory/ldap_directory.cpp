/*
 * Answers each question through a request view made for that one call, over a connection that all
 * views share and whose counters outlive them.
 */
#include "platform/directory/ldap_directory.h"

#include "platform/directory/ldap_connection.h"
#include "platform/directory/ldap_request.h"

namespace qv {

LdapDirectory::LdapDirectory(LdapConfig config) : connection_(std::make_shared<LdapConnection>(std::move(config))) {}

LdapDirectory::~LdapDirectory() = default;

std::shared_ptr<const Directory> LdapDirectory::openRequest() const {
    return openLdapRequest(connection_);
}

// The object returned holds its request view, so the view lives on after this temporary pointer is
// gone.
std::unique_ptr<DirectoryObject> LdapDirectory::bind(std::string_view path) const { return openRequest()->bind(path); }

const char* LdapDirectory::classOf(std::string_view path) const { return openRequest()->classOf(path); }

std::optional<bool> LdapDirectory::isNestedMember(std::string_view groupPath, std::string_view memberPath) const {
    return openRequest()->isNestedMember(groupPath, memberPath);
}

int LdapDirectory::connectCount() const { return connection_->connectCount(); }

long LdapDirectory::searchCount() const { return connection_->searchCount(); }

}  // namespace qv
