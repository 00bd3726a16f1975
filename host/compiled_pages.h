#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/page_parser.h"

namespace qv {

// The pages that a worker process parsed and compiled, kept across its
// requests: the page's program (script, literals, the map back to its files)
// and the script's compiled form, used again while none of the page's files
// (the page and its includes) changed: the same device, inode, size and
// modification time in nanoseconds. Only the compiled form is kept; every
// page still starts from fresh globals and built-ins (see PageEngine). Off
// until a process turns it on (a server's workers do).
class CompiledPages {
public:
    struct Page {
        PageProgram program;
        // The compiled script as the engine dumps it; empty until compiled.
        std::string bytecode;
    };

    static CompiledPages& instance();
    void enable(bool on);
    bool enabled() const;

    // The page's program: the kept one while its files are unchanged, else
    // parsed anew (and kept when enabled). Raises what PageParser::parse
    // raises.
    std::shared_ptr<Page> get(const std::string& pagePath, const std::string& sitePhysicalRoot);
    // Keeps the compiled form of a page that get() returned.
    void keepBytecode(const std::shared_ptr<Page>& page, std::string bytecode);

private:
    struct Kept;
    mutable std::mutex mutex_;
    bool enabled_ = false;
    std::unordered_map<std::string, std::shared_ptr<Kept>> pages_;
};

}  // namespace qv
