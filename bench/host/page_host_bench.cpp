// What one page costs inside one process: a script engine set up for pages
// and torn down, and whole page runs (parse, context, engine, script, end)
// of a tiny page and of a page that creates a tree and writes its Version,
// each with a new engine per page (as `quorvel page` runs) and with a kept
// engine and compiled pages (as a server's workers run them); and the
// binding's cost per member call from script.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "duktape.h"
#include "host/compiled_pages.h"
#include "host/component_loader.h"
#include "host/js_binding.h"
#include "host/page_engine.h"
#include "host/page_runner.h"

namespace qv {
namespace {

std::string writePage(const char* text) {
    char name[] = "/tmp/qv-bench-page-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

duk_ret_t installOnly(duk_context*, void* binding) {
    static_cast<JsBinding*>(binding)->install();
    return 0;
}

void BM_EngineSetUpAndTearDown(benchmark::State& state) {
    for (auto _ : state) {
        ScriptEngine engine(ScriptLimits{});
        JsBinding binding(engine);
        duk_safe_call(engine.context(), &installOnly, &binding, 0, 1);
        binding.close();
    }
}
BENCHMARK(BM_EngineSetUpAndTearDown)->Unit(benchmark::kMicrosecond);

// Keeps the engine and the compiled pages across pages while it lives.
struct WorkerMode {
    explicit WorkerMode(bool on) : on_(on) {
        PageEngine::keepAcrossPages(on);
        CompiledPages::instance().enable(on);
    }
    ~WorkerMode() {
        PageEngine::keepAcrossPages(false);
        CompiledPages::instance().enable(false);
    }
    bool on_;
};

void runPage(benchmark::State& state, const char* text, const char* expected) {
    std::string page = writePage(text);
    PageRequest request;
    request.page = page;
    WorkerMode mode(state.range(0) != 0);
    const uint64_t heaps = ScriptEngine::heapsMade();
    for (auto _ : state) {
        PageResult result = PageRunner::run(request);
        if (result.failure || result.response->body() != expected) {
            state.SkipWithError(result.failure ? result.failure->report().c_str() : "unexpected output");
            break;
        }
    }
    state.counters["heaps"] = double(ScriptEngine::heapsMade() - heaps);
    std::remove(page.c_str());
}

void BM_TinyPage(benchmark::State& state) { runPage(state, "<p><%= 6 * 7 %></p>", "<p>42</p>"); }
BENCHMARK(BM_TinyPage)->Unit(benchmark::kMicrosecond)->ArgName("kept")->Arg(0)->Arg(1);

void BM_TreeVersionPage(benchmark::State& state) {
    ComponentLoader::loadAll(ComponentLoader::componentFolder());
    runPage(state, "<% var t = Server.CreateObject(\"Quorvel.Tree\"); %><%= t.Version %>", "QUORVEL V4.01");
}
BENCHMARK(BM_TreeVersionPage)->Unit(benchmark::kMicrosecond)->ArgName("kept")->Arg(0)->Arg(1);

// 10,000 property reads and 10,000 method calls on a page object: the
// binding's traps per access.
void BM_MemberCalls(benchmark::State& state) {
    runPage(state,
            "<% var n = 0; for (var i = 0; i < 10000; ++i) { n += Request.Body.length; "
            "n += Server.HTMLEncode('a').length; } %><%= n %>",
            "10000");
}
BENCHMARK(BM_MemberCalls)->Unit(benchmark::kMicrosecond)->ArgName("kept")->Arg(0)->Arg(1);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
