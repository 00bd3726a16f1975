// Loads a generated legacy editor file of 100,000 records (fan-out 10, six
// levels, every record with link values, a date, a label and a scrambled
// access list of two trustees) and reports the time of one whole load: the
// file read once, every record followed by number, every item made.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/tree/editor_file_loader.h"
#include "core/tree/rights_scrambler.h"
#include "core/tree/tree.h"
#include "platform/ini/ini_file.h"

namespace qv {
namespace {

constexpr int kRecords = 100000;
constexpr int kFanOut = 10;
constexpr const char* kDate = "14/05/2003 10:21:07";

// Record n's children are n*10+1 .. n*10+10 (those below kRecords); the
// last child of each run has no Sibling.
std::string generate() {
    const std::string rights = ScrambleRights("Web Editors,Sales,", kDate);
    std::string text = "[HEADER]\r\nDate=" + std::string(kDate) + "\r\n";
    for (int n = 0; n < kRecords; ++n) {
        const std::string id = std::to_string(n);
        text += "[LID" + id + "]\r\n";
        const int firstChild = n * kFanOut + 1;
        text += "Type=" + std::string(firstChild < kRecords ? "2" : "1") + "\r\n";
        if (firstChild < kRecords) text += "Child=" + std::to_string(firstChild) + "\r\n";
        if (n > 0 && n % kFanOut != 0 && n + 1 < kRecords) text += "Sibling=" + std::to_string(n + 1) + "\r\n";
        if (n > 0) text += "Parent=" + std::to_string((n - 1) / kFanOut + 1) + "\r\n";
        text += "Text=Item " + id + "\r\nUrl=/pages/" + id + ".htm\r\nTarget=main\r\nEventImage=icon.gif\r\n";
        text += "Label=item" + id + "\r\nDateNew=2003-05-14\r\nRights=" + rights + "\r\n";
        if (n == 0) text += "RootTitle=Home\r\n";
    }
    return text;
}

void BM_LoadEditorFile(benchmark::State& state) {
    char dir[] = "/tmp/qv-editor-bench.XXXXXX";
    const std::string path = std::string(::mkdtemp(dir)) + "/tree.qve";
    const std::string text = generate();
    std::ofstream(path, std::ios::binary) << text;
    int32_t loaded = 0;
    for (auto _ : state) {
        Ref<Tree> tree = make<Tree>();
        tree->setPhysicalPath(path);
        tree->setDomain("CORP");
        Variant from = Variant::omitted(), maxLevel = Variant::omitted();
        LoadItemsFromEditorFile(*tree, from, maxLevel);
        loaded = tree->loadedItems()->count();
        state.PauseTiming();
        tree = nullptr;  // releasing is not part of the load
        state.ResumeTiming();
    }
    state.counters["items"] = loaded;
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_LoadEditorFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The share of the load that reading and parsing the file takes.
void BM_ParseEditorFile(benchmark::State& state) {
    const std::string text = generate();
    for (auto _ : state) {
        IniFile file = IniFile::parse(text);
        benchmark::DoNotOptimize(file.sectionCount());
    }
}
BENCHMARK(BM_ParseEditorFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
