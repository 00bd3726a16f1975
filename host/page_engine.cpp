#include "host/page_engine.h"

#include <algorithm>
#include <atomic>

namespace qv {
namespace {

std::atomic<bool> g_keep{false};
thread_local std::unique_ptr<PageEngine> t_kept;

// Garbage that a kept heap may carry into the next page.
constexpr size_t kMostGarbageBytes = size_t(1) << 20;

bool sameLimits(const ScriptLimits& a, const ScriptLimits& b) {
    return a.time == b.time && a.memoryBytes == b.memoryBytes;
}

}  // namespace

void PageEngine::keepAcrossPages(bool on) { g_keep.store(on, std::memory_order_relaxed); }

PageEngine::PageEngine(const ScriptLimits& limits) : engine_(limits), binding_(engine_) {}

PageEngine::~PageEngine() {
    // The heap goes first (finalizers release what script held), then the
    // record of it.
    binding_.close();
}

std::unique_ptr<PageEngine> PageEngine::take(const ScriptLimits& limits) {
    std::unique_ptr<PageEngine> kept = std::move(t_kept);
    if (kept && sameLimits(kept->engine_.limits(), limits) && g_keep.load(std::memory_order_relaxed)) {
        kept->engine_.beginPage();
        kept->binding_.beginPage();
        return kept;
    }
    kept.reset();
    std::unique_ptr<PageEngine> fresh(new PageEngine(limits));
    if (!fresh->context() || !fresh->setUp(g_keep.load(std::memory_order_relaxed))) return nullptr;
    return fresh;
}

void PageEngine::giveBack(std::unique_ptr<PageEngine> engine, bool ranToEnd) {
    if (!engine) return;
    engine->engine_.stopClock();
    if (ranToEnd && engine->baseline_ && g_keep.load(std::memory_order_relaxed) && engine->reset())
        t_kept = std::move(engine);
}

bool PageEngine::setUp(bool forKeeping) {
    struct Job {
        PageEngine* self;
        bool forKeeping;
    } job{this, forKeeping};
    auto protectedSetUp = [](duk_context* ctx, void* udata) -> duk_ret_t {
        auto& job = *static_cast<Job*>(udata);
        job.self->binding_.install();
        if (job.forKeeping) job.self->baseline_ = std::make_unique<HeapBaseline>(ctx);
        return 0;
    };
    bool ok = duk_safe_call(context(), protectedSetUp, &job, 0, 1) == 0;
    duk_set_top(context(), 0);
    cleanBytes_ = engine_.bytesInUse();
    return ok;
}

bool PageEngine::reset() {
    duk_context* ctx = context();
    duk_set_top(ctx, 0);
    auto protectedRestore = [](duk_context* ctx, void* udata) -> duk_ret_t {
        duk_push_boolean(ctx, static_cast<PageEngine*>(udata)->baseline_->restore(ctx));
        return 1;
    };
    bool restored = duk_safe_call(ctx, protectedRestore, this, 0, 1) == 0 && duk_get_boolean(ctx, -1);
    duk_set_top(ctx, 0);
    if (!restored) return false;
    // What the page made is unreachable now; most of it went when its last
    // reference did. Cycles (every function and its prototype object) wait
    // for a collection: at once when they hold automation objects, whose
    // finalizers release them (nothing a page made outlives it), else once
    // the garbage of a few pages adds up, so that it never counts against
    // a page's memory limit by more than that.
    if (binding_.heldCount() != 0 || engine_.bytesInUse() > cleanBytes_ + garbageAllowance()) {
        duk_gc(ctx, 0);
        cleanBytes_ = engine_.bytesInUse();
    }
    return binding_.heldCount() == 0;
}

size_t PageEngine::garbageAllowance() const {
    return std::min(kMostGarbageBytes, engine_.limits().memoryBytes / 16);
}

}  // namespace qv
