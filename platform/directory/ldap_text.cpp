/*
 * Turns names and DNs into forms fit for LDAP filters, comparisons and look-ups. The LDAP library
 * parses and normalizes the DNs, so escaped commas and multi-part RDNs are not split by hand. The
 * functions share no state, and a DN that fails to parse gives an empty string, not an error.
 */
#include "platform/directory/ldap_text.h"

#include <ldap.h>

#include "platform/automation/text_case.h"

namespace qv::ldap_text {
namespace {

// A parsed DN, freed on every path.
class ParsedDn {
public:
    explicit ParsedDn(std::string_view text) {
        const std::string copy(text);
        // The parser needs NUL-terminated text, hence the copy. After a failure dn_ is null, which
        // valid() reports and ldap_dnfree() accepts.
        if (ldap_str2dn(copy.c_str(), &dn_, LDAP_DN_FORMAT_LDAP) != LDAP_SUCCESS) dn_ = nullptr;
    }
    ~ParsedDn() { ldap_dnfree(dn_); }
    ParsedDn(const ParsedDn&) = delete;
    ParsedDn& operator=(const ParsedDn&) = delete;

    LDAPDN get() const { return dn_; }
    bool valid() const { return dn_ != nullptr; }

private:
    LDAPDN dn_ = nullptr;
};

std::string text(const berval& v) { return std::string(v.bv_val, v.bv_len); }

}  // namespace

std::string filterValue(std::string_view value) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            const auto b = static_cast<unsigned char>(c);
            // '*' is 0x2a: its high half 2 gives '2' and its low half 10 gives 'a'.
            out += '\\';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string dnKey(std::string_view dn) {
    const std::string copy(dn);
    char* normal = nullptr;
    if (ldap_dn_normalize(copy.c_str(), LDAP_DN_FORMAT_LDAP, &normal, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS) {
        return {};
    }
    std::string key = normal ? toLowerAscii(normal) : std::string();
    ldap_memfree(normal);
    return key;
}

std::string parentDn(std::string_view dn) {
    ParsedDn parsed(dn);
    if (!parsed.valid() || !parsed.get()[0] || !parsed.get()[1]) return {};
    char* out = nullptr;
    // A parsed DN is a null-terminated array of RDNs, so starting one element later drops the
    // first: "CN=WEB01,OU=x,DC=y" gives "OU=x,DC=y".
    if (ldap_dn2str(parsed.get() + 1, &out, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS) return {};
    std::string parent = out ? out : "";
    ldap_memfree(out);
    return parent;
}

std::string firstRdnType(std::string_view dn) {
    ParsedDn parsed(dn);
    if (!parsed.valid() || !parsed.get()[0]) return {};
    return toLowerAscii(text(parsed.get()[0][0]->la_attr));
}

std::string rdnValue(std::string_view dn, std::string_view type) {
    ParsedDn parsed(dn);
    if (!parsed.valid()) return {};
    for (LDAPRDN* rdn = parsed.get(); *rdn; ++rdn) {
        // One RDN can hold several pairs joined by "+", so each is tried before moving to the next
        // RDN.
        for (LDAPAVA** ava = *rdn; *ava; ++ava) {
            if (type.empty() || equalsNoCase(text((*ava)->la_attr), type)) return text((*ava)->la_value);
        }
    }
    return {};
}

}  // namespace qv::ldap_text
