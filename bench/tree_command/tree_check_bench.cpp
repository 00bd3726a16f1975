// `quorvel tree check` on a generated tree of 1,000,000 items (or the
// sizes given), as a user runs it and in-process:
//   tree_check_bench            1,000,000 items
//   tree_check_bench N...       the given sizes
// Prints, per size, the wall time of the command (median of 5 runs) and of
// TreeCheck.CheckTree alone, with the number of findings.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "bench/text_store/tree_file_generator.h"
#include "core/check/tree_check.h"
#include "core/tree/tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const std::string& folder, const std::string& quorvel, int64_t items) {
    const std::string path = folder + "/tree-" + std::to_string(items) + ".txt";
    qv::bench::generateTreeFile(path, items);
    { std::ifstream(path, std::ios::binary).ignore(std::numeric_limits<std::streamsize>::max()); }

    std::vector<double> command, inProcess;
    int32_t findings = 0;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        // Only the time counts here; the findings are checked in-process below.
        [[maybe_unused]] const int status =
            std::system(("'" + quorvel + "' tree check --text '" + path + "' >/dev/null 2>&1").c_str());
        command.push_back(seconds(start));

        qv::Ref<qv::Tree> tree = qv::make<qv::Tree>();
        tree->setPhysicalPath(path);
        qv::Ref<qv::TreeCheck> checker = qv::make<qv::TreeCheck>();
        qv::Variant v(tree);
        start = Clock::now();
        findings = checker->checkTree(v);
        inProcess.push_back(seconds(start));
    }
    std::printf("%lld items, %.1f MB: quorvel tree check %.3f s, CheckTree %.3f s, %d findings\n",
                static_cast<long long>(items), double(std::filesystem::file_size(path)) / 1e6, median(command),
                median(inProcess), findings);
}

}  // namespace

int main(int argc, char** argv) {
    char name[] = "/tmp/qv-tree-check-bench.XXXXXX";
    const std::string folder = ::mkdtemp(name);
    const std::string quorvel = (std::filesystem::canonical("/proc/self/exe").parent_path() / "quorvel").string();
    std::vector<int64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
    if (sizes.empty()) sizes = {1000000};
    for (int64_t items : sizes) run(folder, quorvel, items);
    std::filesystem::remove_all(folder);
}
