#pragma once

#include <string>

#include "platform/automation/error.h"

namespace qv::navigator_errors {

// The Navigator's own errors, raised with source "Quorvel.Navigator". A
// missing tree or Response is the platform's 91 (object not set).
inline constexpr const char* kSource = "Quorvel.Navigator";

// " : the sitemap would hold N URLs, more than the 50000 of one sitemap
// file (Error 1400) ", or the same for its size in bytes.
Error tooManySitemapUrls(size_t count);                          // 1400
Error sitemapTooLarge(size_t bytes);                             // 1400
// " : invalid base URL '" + url + "' (Error 1401) " + why.
Error invalidBaseUrl(const std::string& url, const std::string& why);  // 1401
// " : no visible item with ID " + id + " (Error 1402) ".
Error noVisibleItem(int32_t id);                                 // 1402

}  // namespace qv::navigator_errors
