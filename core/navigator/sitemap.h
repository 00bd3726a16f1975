#pragma once

#include <string>

#include "core/navigator/visible_tree.h"

namespace qv {

// An XML sitemap (sitemaps.org protocol 0.9) of the items of `visible`:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
//   <url><loc>https://example.org/</loc><lastmod>2026-12-01</lastmod></url>
//   </urlset>
// (lines end LF). Each link is resolved against `baseUrl`, its fragment
// dropped and its percent-encoding made canonical; every URL is listed
// once, in tree order, with the latest date of the items that link to it.
// Left out: empty, "#..." and "javascript:" links, schemes other than http
// and https, URLs of another scheme or host than the base, and URLs longer
// than the protocol's 2,048 characters. lastmod is the date part of an
// ItemDate of the form YYYY-MM-DD (optionally followed by a time).
//
// Raises 1401 when `baseUrl` is not an absolute http or https URL with a
// plain host (letters, digits, "-", ".", an IPv6 address, a port), and 1400 when the sitemap would hold more than 50,000 URLs or
// 52,428,800 bytes, the limits of one sitemap file; nothing is written
// then.
std::string buildSitemap(const VisibleTree& visible, const std::string& baseUrl);

}  // namespace qv
