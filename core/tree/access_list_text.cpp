/*
 * Splits access-list text in one pass, gathering characters into a name and adding an entry at
 * each separator.
 */
#include "core/tree/access_list_text.h"

#include <cstdint>
#include <string>

#include "core/model/acl.h"

namespace qv {
namespace {
constexpr int32_t kAceMask = static_cast<int32_t>(0x80000000u);
constexpr int32_t kAceType = 1;
}  // namespace

void addAccessListEntries(ACL& acl, std::string_view text, std::string_view separator, const std::string& domain) {
    // An empty or longer separator is ignored, leaving the comma alone to split.
    const bool singleSeparator = separator.size() == 1;
    std::string name;
    auto endName = [&] {
        // Returning without clearing keeps the spaces: "a, ,b" adds "a" and then " b".
        if (name.find_first_not_of(' ') == std::string::npos) return;
        acl.add(name, domain, kAceMask, kAceType);
        name.clear();
    };
    for (char c : text) {
        if (c == ',' || (singleSeparator && c == separator[0]))
            endName();
        else
            name.push_back(c);
    }
    endName();
}

}  // namespace qv
