#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/navigator/url.h"
#include "core/navigator/visible_tree.h"

namespace qv {

// Finds the visible item that stands for the page at one URL.
//
// Links and the page's URL are compared by their path key: the path with
// dot segments removed and percent-encoding made canonical, with a last
// segment "index" or "default" (with or without an extension) and then a
// trailing "/" dropped, so "/a/", "/a" and "/a/index.asp" are one page.
// Scheme and host are ignored for this site's hosts; links to any other
// host, to a scheme other than http and https, and links that are empty,
// "#..." or "javascript:" never match. Relative links resolve against the
// page's URL. A page URL that names a host other than this site's has no
// current item.
//
// An item whose path key equals the page's wins; among items of one key
// the query decides only when their queries differ: the item with the
// page's query (parameters in any order), else the one whose parameters
// are the largest part of the page's. Without such an item the longest
// path key that is a whole-segment prefix of the page's wins the same way,
// so a page that is not in the tree marks its nearest ancestor. Ties go to
// the first item in tree order.
class CurrentItemFinder {
public:
    // `siteAuthorities`: the host[:port] texts of this site (any case).
    CurrentItemFinder(const std::string& currentUrl, const std::vector<std::string>& siteAuthorities);

    // The node index of the current item, or -1.
    int32_t find(const VisibleTree& tree) const;

    // The path key of a path (see above).
    static std::string pathKey(std::string_view path);

private:
    struct Address {
        std::string key;
        std::vector<std::string> query;  // canonical parameters, sorted
    };
    std::optional<Address> addressOf(const std::string& href) const;
    static std::vector<std::string> queryParameters(std::string_view query);
    // The group of the prefix equal to `key`, or -1.
    int32_t prefixGroup(std::string_view key) const;

    url::Url page_;
    Address address_;
    std::vector<std::string> authorities_;  // normalised
    // The lengths of the page's key and of its shorter whole-segment
    // prefixes, longest first.
    std::vector<size_t> prefixes_;
    bool offSite_ = false;  // the page's URL names another host
};

}  // namespace qv
