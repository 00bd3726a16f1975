/*
 * Builds the Navigator's Error values by filling entries of core_errors with the offending count,
 * size, URL or ID as text; throwing them is left to the caller.
 */
#include "core/navigator/navigator_errors.h"

namespace qv::navigator_errors {

Error tooManySitemapUrls(size_t count) { return core_errors::kSitemapUrls.raised(std::to_string(count), {}); }

Error sitemapTooLarge(size_t bytes) { return core_errors::kSitemapBytes.raised(std::to_string(bytes), {}); }

Error invalidBaseUrl(const std::string& url, const std::string& why) {
    return core_errors::kInvalidBaseUrl.raised(url, why);
}

Error noVisibleItem(int32_t id) { return core_errors::kNoVisibleItem.raised(std::to_string(id), {}); }

}  // namespace qv::navigator_errors
