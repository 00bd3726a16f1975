#include "core/navigator/navigator_errors.h"

namespace qv::navigator_errors {

Error tooManySitemapUrls(size_t count) {
    return Error(libraryCode(1400), kSource,
                 " : the sitemap would hold " + std::to_string(count) +
                     " URLs, more than the 50000 of one sitemap file (Error 1400) ");
}

Error sitemapTooLarge(size_t bytes) {
    return Error(libraryCode(1400), kSource,
                 " : the sitemap would be " + std::to_string(bytes) +
                     " bytes, more than the 52428800 of one sitemap file (Error 1400) ");
}

Error invalidBaseUrl(const std::string& url, const std::string& why) {
    return Error(libraryCode(1401), kSource, " : invalid base URL '" + url + "' (Error 1401) " + why);
}

Error noVisibleItem(int32_t id) {
    return Error(libraryCode(1402), kSource, " : no visible item with ID " + std::to_string(id) + " (Error 1402) ");
}

}  // namespace qv::navigator_errors
