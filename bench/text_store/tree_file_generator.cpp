/*
 * Builds a whole tree file in one string, then writes it out in a single call. One seeded engine
 * supplies all the random draws, so their order is part of the output: adding, removing or moving
 * a draw changes what follows it for the same seed.
 */
#include "bench/text_store/tree_file_generator.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace qv::bench {
namespace {

const char* const kWords[] = {"Products", "Services", "Support",  "About",   "Contact", "News",     "Press",
                              "Careers",  "Widgets",  "Gadgets",  "Manuals", "Pricing", "Partners", "Events",
                              "Training", "Downloads", "Security", "Privacy", "Team",    "History",  "Stores",
                              "Overview", "Reference", "Guides",  "Blog",    "Forum",   "Releases", "Archive"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

class Generator {
public:
    Generator(int64_t items, uint32_t seed) : left_(items), rng_(seed) {}

    std::string run() {
        std::string out;
        // An estimate of 80 bytes a line; longer text only costs a reallocation.
        out.reserve(static_cast<size_t>(left_) * 80);
        out += "-1;Home;/default.htm;_top;\r\n";
        // Depth-first without recursion: each open folder keeps how many
        // children it still has to get.
        std::vector<int> pending;
        // The root counts as one of the items, the back-link line above does not, so a request for
        // one item skips the loop.
        line(out, 0, true);
        pending.push_back(fanOut());
        while (left_ > 0) {
            if (pending.empty()) pending.push_back(fanOut());  // the root had too few descendants: widen it
            if (pending.back() == 0) {
                pending.pop_back();
                continue;
            }
            // Taken before the push below, which makes the new folder the back entry.
            --pending.back();
            // The number of open folders is the level: with only the root open it is 1. A folder
            // at level 5 makes six entries, and its children at level 6 are pages only.
            int level = static_cast<int>(pending.size());
            bool folder = level < 6 && chance(40);
            line(out, level, folder);
            if (folder) pending.push_back(fanOut());
        }
        return out;
    }

private:
    int fanOut() { return std::uniform_int_distribution<int>(5, 12)(rng_); }
    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
    const char* word() { return kWords[std::uniform_int_distribution<size_t>(0, kWordCount - 1)(rng_)]; }

    void line(std::string& out, int level, bool folder) {
        --left_;
        ++made_;
        std::string text = std::string(word()) + " " + (chance(50) ? "and " : "") + word();
        out += std::to_string(level);
        out += ';';
        out += text;
        out += ';';
        out += "/";
        out += word();
        out += "/";
        out += word();
        out += "/page-" + std::to_string(made_) + ".htm";
        out += ';';
        out += chance(80) ? "main" : "_blank";
        out += ';';
        if (chance(20)) out += folder ? "folder.gif" : "page.gif";
        out += ';';
        if (chance(10)) out += "sc" + std::to_string(made_);
        out += ';';
        // Keeps month and day in range: item 20 gives 20 % 9 = 2 and 20 % 10 = 0, so 2024-03-10.
        if (chance(15)) out += "2024-0" + std::to_string(1 + made_ % 9) + "-1" + std::to_string(made_ % 10);
        out += ';';
        if (folder) out += "YES";
        out += ';';
        if (chance(5)) out += "Sales,Staff,";
        out += ";\r\n";
    }

    int64_t left_;
    int64_t made_ = 0;
    std::mt19937 rng_;
};

}  // namespace

void generateTreeFile(const std::string& path, int64_t items, uint32_t seed) {
    std::string text = Generator(items, seed).run();
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Also catches a failed open, because writing to an unopened stream leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace qv::bench
