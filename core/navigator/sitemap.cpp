/*
 * Turns the nodes of a visible tree into sitemap XML in two passes. The first resolves each node's
 * link against the base, filters it and brings it to one spelling, so that links to the same page
 * merge into one entry; the second writes the entries as text. Who may see an item is not checked
 * here: the nodes passed in decide that. Both limits raise before anything is returned, so a
 * caller gets a whole sitemap or an error.
 */
#include "core/navigator/sitemap.h"

#include <unordered_map>

#include "core/core_errors.h"
#include "core/navigator/url.h"

namespace qv {
namespace {

constexpr size_t kMaxUrls = 50000;
constexpr size_t kMaxBytes = 52428800;
constexpr size_t kMaxUrlLength = 2048;

std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            case '"': out.append("&quot;"); break;
            case '\'': out.append("&apos;"); break;
            default: out.push_back(c);
        }
    }
    return out;
}

// "YYYY-MM-DD" from an ItemDate that starts with a valid date of that form
// (followed by nothing, or by a blank or "T" and a time), else empty.
std::string lastModified(const std::string& itemDate) {
    // The length check comes first because the code below reads positions 0 to 9 directly.
    if (itemDate.size() < 10) return {};
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (itemDate[i] < '0' || itemDate[i] > '9') return {};
    if (itemDate[4] != '-' || itemDate[7] != '-') return {};
    if (itemDate.size() > 10 && itemDate[10] != ' ' && itemDate[10] != 'T') return {};
    const int month = (itemDate[5] - '0') * 10 + (itemDate[6] - '0');
    const int day = (itemDate[8] - '0') * 10 + (itemDate[9] - '0');
    const int year = std::stoi(itemDate.substr(0, 4));
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes kDays. February gets 29 here, and the leap year test
    // then settles it: 2024-02-29 stays, 2023-02-29 gives an empty result.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return {};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return {};
    return itemDate.substr(0, 10);
}

// A host name or address with an optional port, nothing else: the base
// usually comes from the request's Host header.
bool isPlainAuthority(const std::string& authority) {
    if (authority.empty()) return false;
    for (char c : authority) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string buildSitemap(const VisibleTree& visible, const std::string& baseUrl) {
    url::Url base = url::parse(baseUrl);
    if ((base.scheme != "http" && base.scheme != "https") || !base.hasAuthority || !isPlainAuthority(base.authority))
        throw core_errors::kInvalidBaseUrl.raised(baseUrl, "an absolute http or https URL with a host is needed");
    if (base.path.empty()) base.path.assign(1, '/');
    const std::string authority = url::normaliseAuthority(base.scheme, base.authority);

    struct Entry {
        std::string loc, lastmod;
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> seen;
    for (const VisibleTree::Node& node : visible.nodes()) {
        const std::string_view href = node.link->href();
        if (!url::isNavigable(href)) continue;
        url::Url link = url::parse(href);
        if (!link.scheme.empty() && link.scheme != "http" && link.scheme != "https") continue;
        url::Url target = url::resolve(base, link);
        // An http link under an https base is dropped here even when the host is the same.
        if (target.scheme != base.scheme || url::normaliseAuthority(target.scheme, target.authority) != authority)
            continue;
        // These rewrites must precede the look-up in `seen`, which compares exact text: "/a%7Eb#x"
        // and "/a~b" then become one URL, as do a bare host and the host with "/".
        target.authority = authority;
        target.hasFragment = false;
        target.path = url::normalisePercent(target.path.empty() ? std::string("/") : target.path);
        target.query = url::normalisePercent(target.query);
        std::string loc = url::compose(target);
        // Measured after percent-encoding, where a space counts as three characters, but before
        // XML escaping, where "&" still counts as one.
        if (loc.size() > kMaxUrlLength) continue;
        std::string lastmod = lastModified(node.item->itemDate());
        // The key is a copy, since `loc` is moved into the entry below; the value is the index
        // that entry will take.
        auto [at, added] = seen.emplace(loc, entries.size());
        if (added) {
            entries.push_back({std::move(loc), std::move(lastmod)});
        } else if (lastmod > entries[at->second].lastmod) {
            // Text order is date order for YYYY-MM-DD, and an empty date sorts before all others,
            // so a dated duplicate also fills in an undated entry.
            entries[at->second].lastmod = std::move(lastmod);
        }
    }
    // Counts distinct URLs, so duplicates do not use up the limit; exactly 50000 still passes.
    if (entries.size() > kMaxUrls) throw core_errors::kSitemapUrls.raised(std::to_string(entries.size()), {});

    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const Entry& e : entries) {
        out.append("<url><loc>").append(xmlEscape(e.loc)).append("</loc>");
        if (!e.lastmod.empty()) out.append("<lastmod>").append(e.lastmod).append("</lastmod>");
        out.append("</url>\n");
    }
    out.append("</urlset>\n");
    if (out.size() > kMaxBytes) throw core_errors::kSitemapBytes.raised(std::to_string(out.size()), {});
    return out;
}

}  // namespace qv
