// Rendering time of each renderer over a text tree of about N items (three
// levels below the root), measured per call with the tree already loaded,
// beside one fwrite of the same bytes to a file in the same run (counters
// fwrite_ms and ratio: the call's mean time over the fwrite's median). The
// complexity fit over N shows that the time grows linearly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>
#include <map>
#include <string>
#include <unistd.h>

#include "addon/register.h"
#include "core/register.h"
#include "platform/automation/component_registry.h"
#include "platform/page/scripting_context.h"

namespace qv {
namespace {

// Writes a tree file of `items` items: the root, 20 folders, 20 sub-folders
// each, and leaves spread evenly below them.
std::string treeFile(int items) {
    const std::string path = "/tmp/qv_renderers_bench_" + std::to_string(getpid()) + "_" + std::to_string(items) + ".txt";
    std::ofstream out(path, std::ios::binary);
    out << "0;Root;/;main;;;;;;\r\n";
    int written = 1;
    const int leavesPerFolder = std::max(1, (items - 421 + 399) / 400);
    for (int a = 1; a <= 20; ++a) {
        out << "1;Section " << a << ";/s" << a << "/;main;;;;;;\r\n";
        ++written;
        for (int b = 1; b <= 20; ++b) {
            out << "2;Topic " << a << "." << b << ";;;folder.gif;;;;;\r\n";
            ++written;
            for (int c = 1; c <= leavesPerFolder && written < items; ++c, ++written)
                out << "3;Page " << a << "." << b << "." << c << " & more;/p/" << a << "/" << b << "/" << c
                    << ".htm;main;;;;;;\r\n";
        }
    }
    return path;
}

struct Fixture {
    Ref<ScriptingContext> ctx;
    Ref<Object> fenwix;
    Ref<Object> tree;
    int32_t count = 0;

    explicit Fixture(int items) {
        static const bool registered = [] {
            registerCoreComponents(ComponentRegistry::instance());
            registerAddonComponents(ComponentRegistry::instance());
            return true;
        }();
        (void)registered;
        ctx = make<ScriptingContext>("/tmp", "/bench.asp");
        fenwix = ctx->server()->createObject("Quorvel.Fenwix");
        tree = ctx->server()->createObject("Quorvel.Tree");
        const std::string path = treeFile(items);
        tree->let("PhysicalPath", Variant(path));
        count = tree->get("Items").toObject()->get("Count").toI4();
        std::remove(path.c_str());
    }
    ~Fixture() { ctx->endPage(); }

    Ref<Object> renderer(const char* type) {
        Ref<Object> r = fenwix->call("Item", {Variant(type)}).toObject();
        r->set("Tree", tree);
        return r;
    }
};

Fixture& fixture(int items) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[items];
    if (!f) f = std::make_unique<Fixture>(items);
    return *f;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The median time of writing `bytes` to a new file with one fwrite.
double oneFwrite(const std::string& bytes) {
    const std::string path = "/tmp/qv_renderers_bench_" + std::to_string(getpid()) + ".out";
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = Clock::now();
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        times.push_back(secondsSince(start));
    }
    std::remove(path.c_str());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void run(benchmark::State& state, const char* type, const char* method, bool freshRenderer) {
    Fixture& f = fixture(int(state.range(0)));
    Ref<Object> r = f.renderer(type);
    std::string bytes;
    double callSeconds = 0;
    for (auto _ : state) {
        if (freshRenderer) {
            // The popup keeps its arrays between calls; time each call on a
            // renderer that starts empty.
            state.PauseTiming();
            r = f.renderer(type);
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        r->call(method, {});
        callSeconds += secondsSince(start);
        state.PauseTiming();
        bytes = f.ctx->response()->body();
        f.ctx->response()->clear();
        state.ResumeTiming();
    }
    const double fwriteSeconds = oneFwrite(bytes);
    state.SetComplexityN(f.count);
    state.counters["items"] = f.count;
    state.counters["bytes"] = double(bytes.size());
    state.counters["fwrite_ms"] = fwriteSeconds * 1000;
    state.counters["ratio"] = callSeconds / double(state.iterations()) / fwriteSeconds;
}

void BM_TocBuildScript(benchmark::State& state) { run(state, "TOC", "BuildScript", false); }
void BM_PopupBuildMenu(benchmark::State& state) { run(state, "POPUPMENU", "BuildMenu", true); }
void BM_TickerBuildMenu(benchmark::State& state) { run(state, "TICKER", "BuildMenu", false); }

BENCHMARK(BM_TocBuildScript)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PopupBuildMenu)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TickerBuildMenu)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
