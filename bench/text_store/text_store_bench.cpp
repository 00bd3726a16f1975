// Load and save figures of the text store on generated trees:
//   text_store_bench                 100,000 and 1,000,000 items
//   text_store_bench N...            the given sizes
//   text_store_bench --generate N F  only write a file of N items to F
// Each size is generated into a temporary folder, loaded through
// Tree.LoadItems and saved through Tree.SaveItems, on one thread.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/text_store/tree_file_generator.h"
#include "core/tree/tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Resident and peak memory of the process in bytes.
int64_t statusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == name) {
            int64_t kb = 0;
            in >> kb;
            return kb * 1024;
        }
        std::getline(in, key);
    }
    return 0;
}

void run(const std::string& folder, int64_t items) {
    const std::string path = folder + "/tree-" + std::to_string(items) + ".txt";
    qv::bench::generateTreeFile(path, items);
    const auto bytes = std::filesystem::file_size(path);
    // Warm the page cache the way a served site has it.
    { std::ifstream(path, std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max()); }

    int64_t rssBefore = statusField("VmRSS:");
    qv::Ref<qv::Tree> tree = qv::make<qv::Tree>();
    tree->setPhysicalPath(path);
    qv::Variant from = qv::Variant::omitted(), maxLevel = qv::Variant::omitted();
    auto start = Clock::now();
    tree->loadItems(from, maxLevel);
    double load = seconds(start);
    int64_t rssLoaded = statusField("VmRSS:");
    const int32_t loaded = tree->loadedItems()->count();

    start = Clock::now();
    tree->saveItems();
    double save = seconds(start);
    int64_t rssSaved = statusField("VmRSS:");

    start = Clock::now();
    tree = nullptr;
    double release = seconds(start);

    std::printf("%9lld items  %6.1f MB  load %.3f s (%5.2f M lines/s, %5.0f MB/s)  %4.0f bytes/item  "
                "save %.3f s (%5.2f M lines/s)  +%4.0f bytes/item after save  release %.3f s\n",
                static_cast<long long>(loaded), bytes / 1e6, load, loaded / load / 1e6, bytes / load / 1e6,
                double(rssLoaded - rssBefore) / loaded, save, loaded / save / 1e6,
                double(rssSaved - rssLoaded) / loaded, release);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--generate") {
        qv::bench::generateTreeFile(argv[3], std::stoll(argv[2]));
        return 0;
    }
    std::vector<int64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::stoll(argv[i]));
    if (sizes.empty()) sizes = {100000, 1000000};

    char name[] = "/tmp/qv-text-bench.XXXXXX";
    const std::string folder = ::mkdtemp(name);
    for (int64_t n : sizes) run(folder, n);
    std::filesystem::remove_all(folder);
    std::printf("peak resident memory %.0f MB\n", statusField("VmHWM:") / 1e6);
    return 0;
}
