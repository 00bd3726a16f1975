/*
 * Picks the directory implementation by the form of its name: an LDAP URL gives an LdapDirectory,
 * anything else is loaded as a file, for which `config` is not used.
 */
#include "host/directory_setup.h"

#include "platform/directory/file_directory.h"
#include "platform/directory/ldap_config.h"
#include "platform/directory/ldap_directory.h"

namespace qv {

std::shared_ptr<const Directory> openDirectory(const std::string& directory, const std::string& config) {
    if (isLdapUrl(directory)) return std::make_shared<LdapDirectory>(LdapConfig::load(directory, config));
    return FileDirectory::load(directory);
}

std::string directoryKind(const std::string& directory) {
    if (directory.empty()) return "";
    return isLdapUrl(directory) ? "ldap" : "file";
}

}  // namespace qv
