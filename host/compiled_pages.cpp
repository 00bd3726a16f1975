#include "host/compiled_pages.h"

#include <sys/stat.h>
#include <time.h>

#include <vector>

namespace qv {
namespace {

// More pages than a site has; past it the kept ones are dropped and kept
// again as they are asked for.
constexpr size_t kMostPages = 512;

struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileVersion& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

bool versionOf(const std::string& path, FileVersion& v) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    v = FileVersion{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

// Whether `modified` lies a safe margin (more than the file system's clock
// step) before `start`.
bool settledBefore(const timespec& modified, const timespec& start) {
    const int64_t margin = 100'000'000;  // 100 ms
    const int64_t m = int64_t(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
    const int64_t s = int64_t(start.tv_sec) * 1'000'000'000 + start.tv_nsec;
    return m + margin < s;
}

}  // namespace

struct CompiledPages::Kept {
    std::string root;
    std::vector<FileVersion> versions;  // of page->program.files, in order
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
            FileVersion now;
            current = versionOf(files[i], now) && now == kept->versions[i];
        }
        if (current) return kept->page;
    }
    // A file changed while it was read may show a version that does not
    // match what was read; as for a "racily clean" file, a page whose files
    // changed shortly before it was parsed is not kept, only used.
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME, &started);
    auto fresh = std::make_shared<Kept>();
    fresh->root = sitePhysicalRoot;
    fresh->page = std::make_shared<Page>(Page{PageParser::parse(pagePath, sitePhysicalRoot), {}});
    for (const std::string& file : fresh->page->program.files) {
        FileVersion v;
        if (!versionOf(file, v) || !settledBefore(v.modified, started)) return fresh->page;
        fresh->versions.push_back(v);
    }
    std::lock_guard lock(mutex_);
    if (pages_.size() >= kMostPages) pages_.clear();
    pages_[pagePath] = fresh;
    return fresh->page;
}

void CompiledPages::keepBytecode(const std::shared_ptr<Page>& page, std::string bytecode) {
    std::lock_guard lock(mutex_);
    if (enabled_ && page->bytecode.empty()) page->bytecode = std::move(bytecode);
}

}  // namespace qv
