// What one page costs inside one process: a script engine set up for pages
// and torn down, and whole page runs (parse, context, engine, script, end)
// of a tiny page and of a page that creates a tree and writes its Version.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "duktape.h"
#include "host/component_loader.h"
#include "host/js_binding.h"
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

void runPage(benchmark::State& state, const char* text, const char* expected) {
    std::string page = writePage(text);
    PageRequest request;
    request.page = page;
    for (auto _ : state) {
        PageResult result = PageRunner::run(request);
        if (result.failure || result.response->body() != expected) {
            state.SkipWithError(result.failure ? result.failure->report().c_str() : "unexpected output");
            break;
        }
    }
    std::remove(page.c_str());
}

void BM_TinyPage(benchmark::State& state) { runPage(state, "<p><%= 6 * 7 %></p>", "<p>42</p>"); }
BENCHMARK(BM_TinyPage)->Unit(benchmark::kMicrosecond);

void BM_TreeVersionPage(benchmark::State& state) {
    ComponentLoader::loadAll(ComponentLoader::componentFolder());
    runPage(state, "<% var t = Server.CreateObject(\"Quorvel.Tree\"); %><%= t.Version %>", "QUORVEL V4.01");
}
BENCHMARK(BM_TreeVersionPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
