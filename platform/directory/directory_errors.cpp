/*
 * Builds the directory service's errors, pairing a number with the shared source and a message.
 * The factories return the Error and leave throwing to the caller. Several share a number, so only
 * the message separates those cases.
 */
#include "platform/directory/directory_errors.h"

#include <string>
#include <utility>

namespace qv::directory_errors {

Error badPathname() {
    return Error(kBadPathname, std::string(kSource), "An invalid directory pathname was passed");
}

Error pathNotFound() {
    return Error(kPathNotFound, std::string(kSource), "The network path was not found.");
}

// The path is appended by its length, so the view needs no terminating null.
Error fileUnreadable(std::string_view path) {
    std::string text = "The directory file '";
    text.append(path).append("' cannot be read.");
    return Error(kFileUnreadable, std::string(kSource), std::move(text));
}

Error fileInvalid(std::string_view path, std::string_view problem) {
    std::string text = "The directory file '";
    text.append(path).append("' is not valid: ").append(problem);
    return Error(kFileInvalid, std::string(kSource), std::move(text));
}

// Carries the same number as pathNotFound, so code testing for a missing path also matches an
// unreachable server; the reason survives only in the text.
Error serverUnreachable(std::string_view url, std::string_view reason) {
    std::string text = "The network path was not found. The directory server '";
    text.append(url).append("' cannot be reached: ").append(reason);
    return Error(kPathNotFound, std::string(kSource), std::move(text));
}

// Differs from serverUnreachable in wording alone: here the server was reached but a request
// failed.
Error serverFailed(std::string_view url, std::string_view reason) {
    std::string text = "The network path was not found. The directory server '";
    text.append(url).append("' failed a request: ").append(reason);
    return Error(kPathNotFound, std::string(kSource), std::move(text));
}

// Has its own number, so a refused bind can be told from kPathNotFound. The url and bind DN appear
// in the message exactly as passed.
Error logonFailure(std::string_view url, std::string_view bindDn) {
    std::string text = "The user name or password is incorrect. The directory server '";
    text.append(url).append("' refused the bind DN '").append(bindDn).append("'.");
    return Error(kLogonFailure, std::string(kSource), std::move(text));
}

Error clientMissing(std::string_view soname, std::string_view why) {
    std::string text = "The specified module could not be found. The LDAP client library '";
    text.append(soname).append("' cannot be loaded: ").append(why);
    return Error(kModuleNotFound, std::string(kSource), std::move(text));
}

Error configUnreadable(std::string_view path) {
    std::string text = "The directory configuration '";
    text.append(path).append("' cannot be read.");
    return Error(kFileUnreadable, std::string(kSource), std::move(text));
}

// Shares kFileInvalid with fileInvalid. A problem of "no url" for path "d.conf" gives "The
// directory configuration 'd.conf' is not valid: no url", without a final period.
Error configInvalid(std::string_view path, std::string_view problem) {
    std::string text = "The directory configuration '";
    text.append(path).append("' is not valid: ").append(problem);
    return Error(kFileInvalid, std::string(kSource), std::move(text));
}

}  // namespace qv::directory_errors
