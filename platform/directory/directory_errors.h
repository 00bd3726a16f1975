#pragma once

#include <cstdint>
#include <string_view>

#include "platform/automation/error.h"

namespace qv::directory_errors {

// The errors of the directory service, in one place. Every raise site uses
// these factories. The numbers are the ones the real WinNT provider reports
// for the same failure, so a page sees what it would see there; the source is
// always kSource.
enum : std::uint32_t {
    // A path that is not a WinNT path at all (E_ADS_BAD_PATHNAME).
    kBadPathname = 0x80005000u,
    // A well-formed path that binds no object (ERROR_BAD_NETPATH as an
    // HRESULT: what the provider reports for a domain or computer it cannot
    // find).
    kPathNotFound = 0x80070035u,
    // The directory file cannot be opened or read (ERROR_FILE_NOT_FOUND as
    // an HRESULT).
    kFileUnreadable = 0x80070002u,
    // The directory file can be read but does not describe a directory
    // (E_ADS_SCHEMA_VIOLATION).
    kFileInvalid = 0x8000500Fu,
    // The directory server refused the bind DN and its password
    // (ERROR_LOGON_FAILURE as an HRESULT).
    kLogonFailure = 0x8007052Eu,
    // The LDAP client library cannot be loaded (ERROR_MOD_NOT_FOUND as an
    // HRESULT).
    kModuleNotFound = 0x8007007Eu,
};

inline constexpr std::string_view kSource = "Active Directory";

// "An invalid directory pathname was passed" (the provider's own text).
QV_API Error badPathname();
// "The network path was not found." (the provider's own text).
QV_API Error pathNotFound();
// "The directory file '" + path + "' cannot be read."
QV_API Error fileUnreadable(std::string_view path);
// "The directory file '" + path + "' is not valid: " + problem
QV_API Error fileInvalid(std::string_view path, std::string_view problem);

// The LDAP directory's failures. None of them ever holds the bind password.
// A server that cannot be reached is a domain that cannot be found, as for
// the provider: "The network path was not found. The directory server '" +
// url + "' cannot be reached: " + reason (kPathNotFound).
QV_API Error serverUnreachable(std::string_view url, std::string_view reason);
// A server that answers a request with an error (a filter of a mapping that
// it rejects, no right to read): "The network path was not found. The
// directory server '" + url + "' failed a request: " + reason (kPathNotFound).
QV_API Error serverFailed(std::string_view url, std::string_view reason);
// "The user name or password is incorrect. The directory server '" + url +
// "' refused the bind DN '" + bindDn + "'." (kLogonFailure)
QV_API Error logonFailure(std::string_view url, std::string_view bindDn);
// The LDAP client library, loaded when the process first uses an LDAP
// directory, is missing: "The specified module could not be found. The LDAP
// client library '" + soname + "' cannot be loaded: " + why
// (kModuleNotFound)
QV_API Error clientMissing(std::string_view soname, std::string_view why);
// "The directory configuration '" + path + "' cannot be read." (kFileUnreadable)
QV_API Error configUnreadable(std::string_view path);
// "The directory configuration '" + path + "' is not valid: " + problem
// (kFileInvalid)
QV_API Error configInvalid(std::string_view path, std::string_view problem);

}  // namespace qv::directory_errors
