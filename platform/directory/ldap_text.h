#pragma once

#include <string>
#include <string_view>

namespace qv::ldap_text {

// `value` escaped for an LDAP filter as RFC 4515 says: "*", "(", ")", "\"
// and NUL become "\2a", "\28", "\29", "\5c" and "\00", so a name can only
// ever match itself.
std::string filterValue(std::string_view value);

// A DN in one spelling for comparisons: the library's normal form with
// ASCII letters in lower case (the attributes that name entries compare
// without regard to case). Empty when `dn` is not a DN.
std::string dnKey(std::string_view dn);

// The DN of the entry that holds `dn` (everything after the first RDN), or
// empty for a DN of one RDN.
std::string parentDn(std::string_view dn);

// The attribute type of the first RDN ("cn" for "CN=WEB01,OU=x"), lower case.
std::string firstRdnType(std::string_view dn);

// The value of the first RDN of the given type ("" for any type), unescaped;
// empty when there is none.
std::string rdnValue(std::string_view dn, std::string_view type);

}  // namespace qv::ldap_text
