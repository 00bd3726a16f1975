#pragma once

#include <optional>
#include <string>
#include <unordered_map>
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
class LinkIndex;

class CurrentItemFinder {
public:
    // `siteAuthorities`: the host[:port] texts of this site (any case).
    CurrentItemFinder(const std::string& currentUrl, const std::vector<std::string>& siteAuthorities);

    // The node index of the current item, or -1.
    int32_t find(const VisibleTree& tree) const;
    // The same answer from the index of the tree's links: `links` indexes
    // the items that `tree` was built from (or more), and `nodeOf` gives
    // each visible item's node index in `tree`.
    int32_t find(const LinkIndex& links, const std::unordered_map<const Item*, int32_t>& nodeOf) const;

    // The path key of a path (see above).
    static std::string pathKey(std::string_view path);

    // Where a link leads: its path key and query, and the authority it
    // names, if any (normalised).
    struct Address {
        std::string key;
        std::vector<std::string> query;  // canonical parameters, sorted
        bool hasAuthority = false;
        std::string authority;
    };
    // The address of a link resolved against a page at `basePath`; nothing
    // for links that can never be current (see above), whatever the hosts.
    static std::optional<Address> linkAddress(const url::Url& link, const std::string& basePath);

private:
    struct Candidate {
        int32_t node;
        std::vector<std::string> query;
    };
    // The address of a link on this page, nothing when it is not ours.
    std::optional<Address> addressOf(std::string_view href) const;
    bool isOurs(const Address& address) const;
    static std::vector<std::string> queryParameters(std::string_view query);
    // The winner of the groups of candidates (one per prefix, most specific
    // first, each in tree order), or -1.
    int32_t choose(const std::vector<std::vector<Candidate>>& groups) const;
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

// The links of one tree's items, indexed by path key, for a tree whose
// items do not change (a cached snapshot): built once, it answers the
// current item of any page and visitor without reading every link again.
// Links whose address depends on the page (relative paths, a bare query)
// are kept apart and resolved for each page.
class LinkIndex {
public:
    LinkIndex() = default;
    // Indexes the link of each item; the items must outlive the index.
    explicit LinkIndex(const std::vector<const Item*>& items);

private:
    friend class CurrentItemFinder;
    struct Entry {
        const Item* item;
        CurrentItemFinder::Address address;
    };
    std::unordered_map<std::string, std::vector<Entry>> byKey_;
    std::vector<std::pair<const Item*, std::string>> pageRelative_;  // item, href
};

}  // namespace qv
