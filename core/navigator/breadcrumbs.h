#pragma once

#include <string>
#include <vector>

#include "core/model/item.h"
#include "core/navigator/url.h"

namespace qv {

// The trail from the top item to the current item as breadcrumbs, in the
// WAI-ARIA breadcrumb pattern:
//   <nav aria-label="Breadcrumb"><ol>
//   <li><a href="/">Home</a></li>
//   <li aria-current="page">Widgets</li>
//   </ol></nav>
// (lines end CR LF). Every item but the last is a link when its href leads
// somewhere (not empty, "#..." or "javascript:") by a safe scheme (none,
// http, https, mailto); texts are HTML-encoded, hrefs attribute-encoded.
// An empty trail gives the empty text.
std::string breadcrumbsHtml(const std::vector<Ref<Item>>& trail);

// The same trail as a schema.org BreadcrumbList in a
// <script type="application/ld+json"> block: one ListItem per item with its
// position and name, and, for a link that leads somewhere, its URL resolved
// against `page` (the page's own URL; absolute when the host is known).
// "<", ">" and "&" are written as \u escapes, so no text can end the script
// block. An empty trail gives the empty text.
std::string breadcrumbsJsonLd(const std::vector<Ref<Item>>& trail, const url::Url& page);

}  // namespace qv
