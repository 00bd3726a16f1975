#pragma once

#include <charconv>
#include <string_view>

#include "core/model/item.h"
#include "core/model/link.h"
#include "core/tree/item_record.h"
#include "platform/automation/platform_errors.h"

namespace qv {

// The text lines of items, written into any output that has
// append(std::string_view) and push_back(char): a std::string, or the block
// buffer of the text saver. One body for both, so a line is the same bytes
// wherever it is written. appendItemLine and appendBackLinkLine
// (item_record.h) describe the lines.

template <class Out>
void writeItemLine(Out& out, const Item* item, std::string_view separator) {
    if (!item) throw errors::objectNotSet();
    // The link as it stands; an item whose link was never made reads one
    // (which makes it), and one that a page emptied gives null.
    const Link* link = item->existingParts().link;
    Ref<Link> made;
    if (!link) {
        made = item->link();
        if (!made) throw errors::objectNotSet();
        link = made.get();
    }
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, item->level());
    out.append(std::string_view(digits, static_cast<size_t>(end - digits)));
    out.append(separator);
    for (std::string_view s : {link->text(), link->href(), link->target(), link->icon(),
                               std::string_view(item->shortCut()), std::string_view(item->itemDate())}) {
        out.append(s);
        out.append(separator);
    }
    if (item->likeAFolder()) out.append(std::string_view("YES"));
    out.append(separator);
    bool aclTouched = false;
    const ACL* acl = item->existingAcl(aclTouched);
    if (aclTouched && !acl) throw errors::objectNotSet();
    if (acl) {
        for (const Ref<ACE>& ace : acl->entries()) {
            out.append(ace->trustee());
            out.push_back(',');
        }
    }
    out.append(separator);
}

template <class Out>
bool writeBackLinkLine(Out& out, const Item* root, std::string_view separator) {
    if (!root) throw errors::objectNotSet();
    Ref<Link> back = root->backLink();
    if (!back) throw errors::objectNotSet();
    if (!hasNonSpace(back->text())) return false;
    out.append(std::string_view("-1"));
    out.append(separator);
    for (std::string_view s : {back->text(), back->href(), back->target()}) {
        out.append(s);
        out.append(separator);
    }
    return true;
}

}  // namespace qv
