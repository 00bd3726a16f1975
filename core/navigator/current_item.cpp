/*
 * The page's URL and the links are each reduced to a path key and a sorted list of query
 * parameters, and link keys are compared with the whole-segment prefixes of the page's key. The
 * constructor prepares the page's side once: its hosts, address and prefix lengths. Both find()
 * overloads then fill one group of candidates per prefix, one by reading the tree's links and the
 * other by looking the prefixes up in a prebuilt LinkIndex. choose() makes the decision for both
 * and relies on each group being in tree order.
 */
#include "core/navigator/current_item.h"

#include <algorithm>

#include "platform/automation/text_case.h"

namespace qv {
namespace {

// "index", "default", optionally followed by one extension ("index.asp").
bool isDefaultPageName(std::string_view name) {
    // The first letter rules out most names before any stem is compared.
    if (name.empty() || (foldAscii(name[0]) != 'i' && foldAscii(name[0]) != 'd')) return false;
    for (std::string_view stem : {std::string_view("index"), std::string_view("default")}) {
        if (!startsWithNoCase(name, stem)) continue;
        std::string_view rest = name.substr(stem.size());
        if (rest.empty()) return true;
        // "index." and "indexes.asp" are ordinary names, and "index.tar.gz" fails the test below
        // because its second dot is neither a letter nor a digit.
        if (rest[0] != '.' || rest.size() == 1) continue;
        if (std::all_of(rest.begin() + 1, rest.end(),
                        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            return true;
    }
    return false;
}

// The path key of an href that is a plain absolute path ("/a/b.asp?x"),
// found without copying: no escapes, no dot segments, nothing to encode.
// False when the href needs the full treatment.
bool plainPathKey(std::string_view href, std::string_view& key) {
    // A second "/" would introduce a host, as in "//host/a". Since the first character is known to
    // be "/", the loop below can look one character back from any dot.
    if (href.empty() || href[0] != '/' || (href.size() > 1 && href[1] == '/')) return false;
    size_t end = 0;
    for (; end < href.size(); ++end) {
        const char c = href[end];
        if (c == '?' || c == '#') break;
        const unsigned char u = static_cast<unsigned char>(c);
        // pathKey() might rewrite a path with one of these characters, so its raw text cannot
        // serve as the key.
        if (u <= 0x20 || u >= 0x7F || c == '%' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}')
            return false;
        // A segment that starts with "." may be a dot segment.
        if (c == '.' && href[end - 1] == '/') return false;
    }
    std::string_view path = href.substr(0, end);
    // A default page name has to be cut off, which is left to pathKey().
    if (isDefaultPageName(path.substr(path.rfind('/') + 1))) return false;
    // "/a/" gives "/a" and "/" gives the empty key, the same results as pathKey().
    if (path.back() == '/') path.remove_suffix(1);
    key = path;
    return true;
}

}  // namespace

std::string CurrentItemFinder::pathKey(std::string_view path) {
    std::string key = url::normalisePercent(url::removeDotSegments(path));
    size_t slash = key.rfind('/');
    // The slash is kept here and dropped by the next step: "/a/index.asp" becomes "/a/" and then
    // "/a", while "/index.asp" ends as the empty key.
    if (slash != std::string::npos && isDefaultPageName(std::string_view(key).substr(slash + 1))) key.resize(slash + 1);
    if (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

std::vector<std::string> CurrentItemFinder::queryParameters(std::string_view query) {
    std::vector<std::string> out;
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty parts do not count: "b=2&&a=1" gives "a=1" and "b=2".
        if (part.empty()) continue;
        std::string p(part);
        // This comes before the escapes are normalised, so a plus written as "%2B" is not taken
        // for a space.
        std::replace(p.begin(), p.end(), '+', ' ');  // form encoding: "+" is a space
        out.push_back(url::normalisePercent(p));
    }
    // Sorted lists compare equal whatever the order in the URL, and std::includes in choose()
    // requires them.
    std::sort(out.begin(), out.end());
    return out;
}

CurrentItemFinder::CurrentItemFinder(const std::string& currentUrl, const std::vector<std::string>& siteAuthorities) {
    page_ = url::parse(currentUrl);
    std::string scheme = page_.scheme.empty() ? "http" : page_.scheme;
    for (const std::string& a : siteAuthorities)
        if (!a.empty()) authorities_.push_back(url::normaliseAuthority(scheme, a));
    // An absolute page URL names this site, unless the site's hosts are
    // known and it names another: then no item is current.
    if (page_.hasAuthority) {
        // When no site hosts were given, the page's own host becomes the only entry, so absolute
        // links back to it count as ours.
        std::string own = url::normaliseAuthority(scheme, page_.authority);
        if (authorities_.empty())
            authorities_.push_back(own);
        else
            offSite_ = std::find(authorities_.begin(), authorities_.end(), own) == authorities_.end();
    }
    // The page is on this site: only its path and query count.
    if (page_.path.empty() || page_.path[0] != '/') page_.path = "/" + page_.path;
    // page_.path keeps its last segment because relative links resolve against it; only the key
    // below loses a default page name or a trailing slash.
    page_.path = url::removeDotSegments(page_.path);
    address_.key = pathKey(page_.path);
    address_.query = queryParameters(page_.query);
    // The key "/a/b" gives the lengths 4, 2 and 0. A key that is not empty starts with "/", so
    // rfind reaches 0 and the loop ends; the empty key gives just 0, the group of the site's root.
    for (size_t length = address_.key.size();;) {
        prefixes_.push_back(length);
        if (length == 0) break;
        length = address_.key.rfind('/', length - 1);
    }
}

std::optional<CurrentItemFinder::Address> CurrentItemFinder::linkAddress(const url::Url& link,
                                                                          const std::string& basePath) {
    if (!link.scheme.empty() && link.scheme != "http" && link.scheme != "https") return std::nullopt;
    if (!link.hasAuthority && !link.scheme.empty()) return std::nullopt;  // "http:page" names no host of ours
    Address address;
    address.hasAuthority = link.hasAuthority;
    if (link.hasAuthority)
        address.authority = url::normaliseAuthority(link.scheme.empty() ? "http" : link.scheme, link.authority);
    url::Url base;
    base.path = basePath;
    url::Url reference = link;
    // The host is already saved in the address. Without scheme and host, the reference resolves by
    // its path and query alone.
    reference.scheme.clear();
    reference.hasAuthority = false;
    url::Url resolved = url::resolve(base, reference);
    // Keys must be empty or start with "/" to equal a prefix of the page's key.
    if (resolved.path.empty() || resolved.path[0] != '/') resolved.path = "/" + resolved.path;
    address.key = pathKey(resolved.path);
    address.query = queryParameters(resolved.query);
    return address;
}

bool CurrentItemFinder::isOurs(const Address& a) const {
    // A link that names no host belongs to the page's site. If the list of hosts is empty, every
    // link that names one is refused.
    return !a.hasAuthority || std::find(authorities_.begin(), authorities_.end(), a.authority) != authorities_.end();
}

std::optional<CurrentItemFinder::Address> CurrentItemFinder::addressOf(std::string_view href) const {
    if (!url::isNavigable(href)) return std::nullopt;
    std::optional<Address> a = linkAddress(url::parse(href), page_.path);
    if (!a || !isOurs(*a)) return std::nullopt;
    return a;
}

int32_t CurrentItemFinder::prefixGroup(std::string_view key) const {
    // Prefix lengths are distinct: at most one has the key's length.
    for (size_t g = 0; g < prefixes_.size(); ++g) {
        // For the page key "/a/b", the key "/a" has the prefix length 2 and gives group 1, while
        // "/x" has the same length but other text and gives -1.
        if (prefixes_[g] == key.size()) return key == std::string_view(address_.key).substr(0, key.size()) ? int32_t(g) : -1;
        // The lengths only get shorter from here, so a key such as "/ab", of length 3 between 4
        // and 2, cannot match any more.
        if (prefixes_[g] < key.size()) return -1;
    }
    return -1;
}

int32_t CurrentItemFinder::find(const VisibleTree& tree) const {
    if (offSite_) return -1;
    // One group of candidates per prefix of the page's key, most specific first.
    std::vector<std::vector<Candidate>> groups(prefixes_.size());
    for (size_t i = 0; i < tree.nodes().size(); ++i) {
        const std::string_view href = tree.nodes()[i].link->href();
        // Most links are plain paths: those whose key is no prefix of the
        // page's are passed over without a copy.
        std::string_view plain;
        // This shortcut can only reject. A link that passes, or whose href is not plain, still
        // goes through addressOf(), which also supplies the query.
        if (plainPathKey(href, plain) && prefixGroup(plain) < 0) continue;
        std::optional<Address> a = addressOf(href);
        if (!a) continue;
        // Nodes are visited by rising index, so each group comes out in tree order as choose()
        // needs it.
        if (int32_t g = prefixGroup(a->key); g >= 0) groups[size_t(g)].push_back({static_cast<int32_t>(i), std::move(a->query)});
    }
    return choose(groups);
}

int32_t CurrentItemFinder::find(const LinkIndex& links, const std::unordered_map<const Item*, int32_t>& nodeOf) const {
    if (offSite_) return -1;
    // The index may hold items that this tree does not show; they get -1 and are passed over.
    auto visibleNode = [&nodeOf](const Item* item) {
        auto found = nodeOf.find(item);
        return found == nodeOf.end() ? -1 : found->second;
    };
    std::vector<std::vector<Candidate>> groups(prefixes_.size());
    for (size_t g = 0; g < prefixes_.size(); ++g) {
        // One lookup per prefix replaces the walk over all links, so the work follows the depth of
        // the page's path and the number of links that share a key.
        auto found = links.byKey_.find(address_.key.substr(0, prefixes_[g]));
        if (found == links.byKey_.end()) continue;
        for (const LinkIndex::Entry& e : found->second) {
            const int32_t node = visibleNode(e.item);
            // The index was built without knowing the site's hosts, so links that name a host are
            // checked here.
            if (node >= 0 && isOurs(e.address)) groups[g].push_back({node, e.address.query});
        }
    }
    // These links have no fixed key; each is resolved against this page's path, as in the other
    // overload.
    for (const auto& [item, href] : links.pageRelative_) {
        const int32_t node = visibleNode(item);
        if (node < 0) continue;
        std::optional<Address> a = addressOf(href);
        if (!a) continue;
        if (int32_t g = prefixGroup(a->key); g >= 0) groups[size_t(g)].push_back({node, std::move(a->query)});
    }
    // The index knows no tree order: each group is put back in it.
    for (std::vector<Candidate>& group : groups)
        std::sort(group.begin(), group.end(), [](const Candidate& a, const Candidate& b) { return a.node < b.node; });
    return choose(groups);
}

int32_t CurrentItemFinder::choose(const std::vector<std::vector<Candidate>>& groups) const {
    for (const std::vector<Candidate>& group : groups) {
        if (group.empty()) continue;
        const bool queriesDiffer = std::any_of(group.begin(), group.end(),
                                               [&](const Candidate& c) { return c.query != group[0].query; });
        // When all queries are the same they decide nothing: a lone link to "/a?x=1" is also
        // chosen for the page "/a?x=2".
        if (!queriesDiffer) return group[0].node;
        int32_t best = -1;
        size_t bestSize = 0;
        for (const Candidate& c : group) {
            // An exact match ends the search, even if an earlier candidate already fitted in part.
            if (c.query == address_.query) return c.node;
            bool part = std::includes(address_.query.begin(), address_.query.end(), c.query.begin(), c.query.end());
            // For the page query "a=1&b=2", a candidate without parameters fits with size 0 and
            // one with "a=1" replaces it with size 1, while "c=3" does not fit. The strict
            // comparison keeps the earlier node when sizes are equal.
            if (part && (best < 0 || c.query.size() > bestSize)) {
                best = c.node;
                bestSize = c.query.size();
            }
        }
        // If no query in this group fits, the next shorter prefix gets its turn, so a less
        // specific item can still win.
        if (best >= 0) return best;
    }
    return -1;
}

LinkIndex::LinkIndex(const std::vector<const Item*>& items) {
    for (const Item* item : items) {
        std::string href(item->link()->href());
        if (!url::isNavigable(href)) continue;
        url::Url link = url::parse(href);
        // "b.asp" and "?x=1" lead elsewhere on each page. "//host/b" does not, because it names a
        // host.
        if (link.scheme.empty() && !link.hasAuthority && (link.path.empty() || link.path[0] != '/')) {
            pageRelative_.emplace_back(item, std::move(href));
            continue;
        }
        // An absolute path or a link with a host: the page's path plays no part.
        std::optional<CurrentItemFinder::Address> a = CurrentItemFinder::linkAddress(link, "/");
        // Links that can never be current, such as "mailto:" ones, are left out. The key is looked
        // up before the address is moved into the entry, because the object of a call is evaluated
        // before its arguments.
        if (a) byKey_[a->key].push_back({item, std::move(*a)});
    }
}

}  // namespace qv
