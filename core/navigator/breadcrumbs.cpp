/*
 * A trail of items is rendered either as visible navigation or as structured data, by appending to
 * one string in trail order. Both renderings ask leadsSomewhere() whether an href may be given
 * out, but the last item is plain text in the HTML and can still carry its URL in the JSON. Every
 * entry of the trail must be set and have a link, because both functions dereference them
 * directly.
 */
#include "core/navigator/breadcrumbs.h"

#include "core/navigator/json_text.h"
#include "platform/page/server.h"

namespace qv {
namespace {

bool leadsSomewhere(std::string_view href) {
    // HTML encoding does not change what a scheme does, so the scheme has to be tested separately
    // before an href is written.
    return url::isNavigable(href) && url::isSafeScheme(url::parse(href).scheme);
}

}  // namespace

std::string breadcrumbsHtml(const std::vector<Ref<Item>>& trail) {
    if (trail.empty()) return {};
    std::string out = "<nav aria-label=\"Breadcrumb\"><ol>\r\n";
    for (size_t i = 0; i < trail.size(); ++i) {
        const Link& link = *trail[i]->link();
        const std::string text = Server::htmlEncode(std::string(link.text()));
        // This is tested before the href, so the current page stays plain text even when its href
        // leads somewhere. A trail of one item gives only this line.
        if (i + 1 == trail.size()) {
            out.append("<li aria-current=\"page\">").append(text).append("</li>\r\n");
        } else if (leadsSomewhere(link.href())) {
            out.append("<li><a href=\"")
                .append(Server::htmlEncode(std::string(link.href())))
                .append("\">")
                .append(text)
                .append("</a></li>\r\n");
        } else {
            out.append("<li>").append(text).append("</li>\r\n");
        }
    }
    out.append("</ol></nav>\r\n");
    return out;
}

std::string breadcrumbsJsonLd(const std::vector<Ref<Item>>& trail, const url::Url& page) {
    if (trail.empty()) return {};
    std::string out = "<script type=\"application/ld+json\">"
                      "{\"@context\":\"https://schema.org\",\"@type\":\"BreadcrumbList\",\"itemListElement\":[";
    for (size_t i = 0; i < trail.size(); ++i) {
        const Link& link = *trail[i]->link();
        if (i > 0) out.push_back(',');
        // Positions count from 1, so the item at index 0 gets position 1.
        out.append("{\"@type\":\"ListItem\",\"position\":").append(std::to_string(i + 1)).append(",\"name\":");
        json::appendString(out, link.text());
        if (leadsSomewhere(link.href())) {
            // On a page at "/a/c.asp", the href "b.asp" becomes "/a/b.asp" under the page's scheme
            // and host.
            url::Url target = url::resolve(page, url::parse(link.href()));
            out.append(",\"item\":");
            json::appendString(out, url::compose(target));
        }
        out.push_back('}');
    }
    out.append("]}</script>\r\n");
    return out;
}

}  // namespace qv
