#include "platform/directory/ldap_config.h"

#include <ldap.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/automation/text_blanks.h"
#include "platform/automation/text_case.h"
#include "platform/directory/directory_errors.h"
#include "platform/directory/ldap_text.h"
#include "platform/ini/ini_file.h"
#include "platform/services.h"

namespace qv {
namespace {

// A settings or password file, read through the installed file system; a
// file that cannot be read is the directory's configUnreadable.
std::string readConfigFile(const std::string& path) {
    try {
        return currentFileSystem()->readWhole(path);
    } catch (const Error&) {
        throw directory_errors::configUnreadable(path);
    }
}

constexpr std::string_view kSection = "LDAP";

std::string_view trim(std::string_view s) { return trimmed<isProfileBlank>(s); }

// Splits at `separator`, trimming each part and dropping empty ones; a
// backslash keeps the next character (an escaped ";" inside a DN).
std::vector<std::string> splitList(std::string_view list, char separator) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        // t is a view into current, so it must be copied into parts before current is cleared.
        std::string_view t = trim(current);
        if (!t.empty()) parts.emplace_back(t);
        current.clear();
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '\\' && i + 1 < list.size()) {
            // The backslash is kept too, so the DN stays escaped: "ou=a\;b,dc=x;dc=y" gives
            // "ou=a\;b,dc=x" and "dc=y".
            current += list[i];
            current += list[++i];
        } else if (list[i] == separator) {
            flush();
        } else {
            current += list[i];
        }
    }
    flush();
    return parts;
}

// Holds the INI file by reference, so the file must outlive the reader; the origin is copied.
class Reader {
public:
    Reader(const IniFile& ini, std::string_view origin) : ini_(ini), origin_(origin) {}

    [[noreturn]] void fail(std::string_view problem) const { throw directory_errors::configInvalid(origin_, problem); }

    // A blank value counts as absent: "Bases=" fails like a missing key, and "UserName=" keeps the
    // preset's attribute. Other values are returned with any blanks they have, and the callers
    // trim where needed.
    std::optional<std::string> get(std::string_view key) const {
        std::optional<std::string> v = ini_.value(kSection, key);
        if (v && trim(*v).empty()) return std::nullopt;
        return v;
    }

    bool yesNo(std::string_view key, bool fallback) const {
        const auto v = get(key);
        if (!v) return fallback;
        if (equalsNoCase(*v, "yes") || equalsNoCase(*v, "true") || *v == "1") return true;
        if (equalsNoCase(*v, "no") || equalsNoCase(*v, "false") || *v == "0") return false;
        // fail never returns, which is why no return statement follows.
        fail(std::string(key) + " must be yes or no, not '" + *v + "'");
    }

    // Rejects unknown keys, because a misspelled one would otherwise be ignored and its default
    // used unnoticed.
    void checkKeys() const {
        static const char* const known[] = {
            "Preset",      "Bases",        "BindDN",          "PasswordFile",   "StartTLS",     "CAFile",
            "Timeout",     "UserClasses",  "GroupClasses",    "ComputerClasses", "UserName",    "GroupName",
            "ComputerName", "MemberAttributes", "MemberOf"};
        const auto lines = ini_.sectionLines(kSection);
        if (!lines) fail("it has no [LDAP] section");
        for (const std::string& line : *lines) {
            if (line.empty() || line[0] == ';') continue;
            const std::size_t eq = line.find('=');
            // Without "=", eq is npos and substr takes the whole line, so a bare "StartTLS"
            // matches a known key; the npos test below still rejects it.
            std::string_view key = trim(std::string_view(line).substr(0, eq));
            bool isKnown = false;
            for (const char* k : known) isKnown = isKnown || equalsNoCase(key, k);
            if (eq == std::string::npos || !isKnown) fail("the line '" + line + "' is no known key");
        }
    }

private:
    const IniFile& ini_;
    std::string origin_;
};

std::string readPassword(const std::string& path, const Reader& reader) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw directory_errors::configUnreadable(path);
    // The password file is a secret: nobody but its owner and group may
    // touch it, as ssh insists for its keys.
    if (st.st_mode & 0007) reader.fail("the password file '" + path + "' may be used by others (chmod o-rwx)");
    std::string password = readConfigFile(path);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty()) reader.fail("the password file '" + path + "' is empty");
    return password;
}

// The domain's WinNT name from a base DN, upper case.
std::string domainOf(const std::string& dn, const LdapMapping& mapping) {
    // With the base "OU=Staff,DC=corp,DC=example", the ad mapping gives CORP and rfc2307bis gives
    // STAFF.
    return toUpperAscii(ldap_text::rdnValue(dn, mapping.domainFromFirstDc ? "dc" : ""));
}

}  // namespace

// memberOf stays empty here, which selects the member search unless the MemberOf key names an
// attribute.
LdapMapping LdapMapping::rfc2307bis() {
    LdapMapping m;
    m.userClasses = {"inetOrgPerson", "posixAccount", "account"};
    m.groupClasses = {"groupOfNames", "groupOfUniqueNames"};
    m.computerClasses = {"device"};
    m.userName = "uid";
    m.groupName = "cn";
    m.computerName = "cn";
    m.memberAttributes = {"member", "uniqueMember"};
    return m;
}

LdapMapping LdapMapping::ad() {
    LdapMapping m;
    m.userClasses = {"user"};
    m.groupClasses = {"group"};
    m.computerClasses = {"computer"};
    m.userName = "sAMAccountName";
    m.groupName = "sAMAccountName";
    m.computerName = "cn";
    m.memberAttributes = {"member"};
    m.memberOf = "memberOf";
    m.domainFromFirstDc = true;
    return m;
}

bool isLdapUrl(std::string_view text) {
    return (text.size() > 7 && startsWithNoCase(text, "ldap://")) || (text.size() > 8 && startsWithNoCase(text, "ldaps://"));
}

LdapConfig LdapConfig::parse(std::string_view url, std::string_view text, std::string_view origin,
                             const std::string& folder) {
    // Absolute paths stay as they are, and so does every path when no folder is given; "ldap.pw"
    // with the folder "/etc/qv" becomes "/etc/qv/ldap.pw".
    auto besideSettings = [&](std::string_view path) {
        std::string p(trim(path));
        if (p.empty() || p[0] == '/' || folder.empty()) return p;
        return (std::filesystem::path(folder) / p).string();
    };
    const IniFile ini = IniFile::parse(text);
    const Reader reader(ini, origin);
    if (!isLdapUrl(url)) reader.fail("the server '" + std::string(url) + "' is not an ldap:// or ldaps:// URL");
    // The parsed form serves only to validate the URL and is freed at once; the config keeps the
    // text.
    LDAPURLDesc* parsed = nullptr;
    if (ldap_url_parse(std::string(url).c_str(), &parsed) != LDAP_URL_SUCCESS) {
        reader.fail("the server '" + std::string(url) + "' is not a valid LDAP URL");
    }
    ldap_free_urldesc(parsed);
    reader.checkKeys();

    LdapConfig config;
    config.url = std::string(url);
    const std::string preset = reader.get("Preset").value_or("rfc2307bis");
    if (equalsNoCase(preset, "rfc2307bis")) config.mapping = LdapMapping::rfc2307bis();
    else if (equalsNoCase(preset, "ad")) config.mapping = LdapMapping::ad();
    else reader.fail("the Preset '" + preset + "' is neither rfc2307bis nor ad");

    LdapMapping& m = config.mapping;
    // A given list replaces the preset's as a whole. A value of "," is not blank, yet splits into
    // nothing and fails.
    auto list = [&](const char* key, std::vector<std::string>& into) {
        if (auto v = reader.get(key)) into = splitList(*v, ',');
        if (into.empty()) reader.fail(std::string(key) + " lists nothing");
    };
    auto attribute = [&](const char* key, std::string& into) {
        if (auto v = reader.get(key)) into = std::string(trim(*v));
    };
    list("UserClasses", m.userClasses);
    list("GroupClasses", m.groupClasses);
    list("ComputerClasses", m.computerClasses);
    list("MemberAttributes", m.memberAttributes);
    attribute("UserName", m.userName);
    attribute("GroupName", m.groupName);
    attribute("ComputerName", m.computerName);
    // Read directly instead of through reader.get, which reports an empty value as absent: an
    // empty MemberOf must clear the ad preset's attribute.
    if (auto v = ini.value(kSection, "MemberOf")) m.memberOf = std::string(trim(*v));

    const auto bases = reader.get("Bases");
    if (!bases) reader.fail("it names no Bases");
    // Split at ";" because commas already separate the parts of a DN.
    for (const std::string& dn : splitList(*bases, ';')) {
        Base base{dn, ldap_text::dnKey(dn), domainOf(dn, m)};
        if (base.key.empty()) reader.fail("the base '" + dn + "' is not a DN");
        if (base.domain.empty()) reader.fail("the base '" + dn + "' names no domain");
        for (const Base& other : config.bases) {
            // A domain name must select one base. Under ad, "DC=corp,DC=example" and
            // "DC=corp,DC=test" both give CORP and are refused.
            if (equalsNoCase(other.domain, base.domain)) {
                reader.fail("the bases '" + other.dn + "' and '" + dn + "' both name the domain " + base.domain);
            }
        }
        config.bases.push_back(std::move(base));
    }

    if (auto v = reader.get("BindDN")) config.bindDn = std::string(trim(*v));
    const auto passwordFile = reader.get("PasswordFile");
    // Without a BindDN the password file is not opened and the password stays empty.
    if (!config.bindDn.empty()) {
        if (!passwordFile) reader.fail("BindDN needs a PasswordFile");
        config.password = readPassword(besideSettings(*passwordFile), reader);
    }
    config.startTls = reader.yesNo("StartTLS", false);
    if (auto v = reader.get("CAFile")) config.caFile = besideSettings(*v);
    if (auto v = reader.get("Timeout")) {
        char* end = nullptr;
        const std::string t(trim(*v));
        const double seconds = std::strtod(t.c_str(), &end);
        // strtod stops at the first character it cannot use, so "5s" fails the end test; isfinite
        // is needed because strtod accepts "inf" and "nan".
        if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
            reader.fail("Timeout must be a number of seconds above 0, not '" + t + "'");
        }
        // 2.5 becomes 2500 ms. A tiny value such as 0.0001 rounds to 0 and is raised to 1, so the
        // time-out stays positive.
        config.timeout = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    }
    return config;
}

LdapConfig LdapConfig::load(std::string_view url, const std::string& path) {
    const std::string content = readConfigFile(path);
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    return parse(url, content, path, absolute.parent_path().string());
}

}  // namespace qv
