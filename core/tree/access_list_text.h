#pragma once

#include <string>
#include <string_view>

namespace qv {

class ACL;

// Adds one access entry per trustee name of an access-list text to `acl`,
// after the entries it has: a name ends at ",", at a character equal to a
// one-character `separator`, and at the end of the text. Each name that
// holds more than spaces is added exactly as built (spaces included) with
// `domain`, the access mask 0x80000000 and the type 1; a name of spaces
// only is not added and its spaces stay at the front of the next name.
void addAccessListEntries(ACL& acl, std::string_view text, std::string_view separator, const std::string& domain);

}  // namespace qv
