#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core_errors.h"
#include "platform/automation/error.h"

namespace qv::navigator_errors {

// The Navigator's errors, made from the entries of core/core_errors.h, with
// source "Quorvel.Navigator". A missing tree or Response is the platform's
// 91 (object not set).
inline constexpr const char* kSource = "Quorvel.Navigator";

// kSitemapUrls, kSitemapBytes: " : the sitemap would hold N URLs, more than
// the 50000 of one sitemap file (Error 1400) ", or the same in bytes.
Error tooManySitemapUrls(size_t count);
Error sitemapTooLarge(size_t bytes);
// kInvalidBaseUrl: " : invalid base URL '" + url + "' (Error 1401) " + why.
Error invalidBaseUrl(const std::string& url, const std::string& why);
// kNoVisibleItem: " : no visible item with ID " + id + " (Error 1402) ".
Error noVisibleItem(int32_t id);

}  // namespace qv::navigator_errors
