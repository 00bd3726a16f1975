#include "host/compiled_pages.h"

#include <time.h>

#include <vector>

#include "platform/file/file_system.h"
#include "platform/services.h"
#include "platform/shared_metrics.h"

namespace qv {
namespace {

// More pages than a site has; past it the kept ones are dropped and kept
// again as they are asked for.
constexpr size_t kMostPages = 512;

// The file's version as the installed file system tells it.
FileStatus versionOf(const std::string& path) { return currentFileSystem()->stat(path); }

int64_t nowNs() { return currentClock()->wallNs(); }

}  // namespace

struct CompiledPages::Kept {
    std::string root;
    std::vector<FileStatus> versions;  // of page->program.files, in order
    std::shared_ptr<Page> page;
};

CompiledPages& CompiledPages::instance() {
    static CompiledPages pages;
    return pages;
}

void CompiledPages::enable(bool on) {
    std::lock_guard lock(mutex_);
    enabled_ = on;
    if (!on) pages_.clear();
}

bool CompiledPages::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

std::shared_ptr<CompiledPages::Page> CompiledPages::get(const std::string& pagePath,
                                                        const std::string& sitePhysicalRoot) {
    std::shared_ptr<Kept> kept;
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return std::make_shared<Page>(Page{PageParser::parse(pagePath, sitePhysicalRoot), {}});
        if (auto found = pages_.find(pagePath); found != pages_.end()) kept = found->second;
    }
    if (kept && kept->root == sitePhysicalRoot) {
        bool current = true;
        const std::vector<std::string>& files = kept->page->program.files;
        for (size_t i = 0; current && i < files.size(); ++i) {
            current = versionOf(files[i]).sameVersion(kept->versions[i]);
        }
        if (current) {
            metrics::cacheHit(metrics::Cache::Page);
            return kept->page;
        }
    }
    metrics::cacheMiss(metrics::Cache::Page);
    // A file changed while it was read may show a version that does not
    // match what was read; as for a "racily clean" file, a page whose files
    // changed shortly before it was parsed is not kept, only used.
    const int64_t started = nowNs();
    auto fresh = std::make_shared<Kept>();
    fresh->root = sitePhysicalRoot;
    fresh->page = std::make_shared<Page>(Page{PageParser::parse(pagePath, sitePhysicalRoot), {}});
    for (const std::string& file : fresh->page->program.files) {
        FileStatus v = versionOf(file);
        if (!v.settledBefore(started)) return fresh->page;
        fresh->versions.push_back(v);
    }
    std::lock_guard lock(mutex_);
    if (pages_.size() >= kMostPages) {
        metrics::add(metrics::row().cacheEvictions[size_t(metrics::Cache::Page)], pages_.size());
        pages_.clear();
    }
    pages_[pagePath] = fresh;
    return fresh->page;
}

void CompiledPages::keepBytecode(const std::shared_ptr<Page>& page, std::string bytecode) {
    std::lock_guard lock(mutex_);
    if (enabled_ && page->bytecode.empty()) page->bytecode = std::move(bytecode);
}

}  // namespace qv
