#include "host/script_engine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/duktape/duktape_hooks.h"
#include "host/page_cancel.h"

extern "C" int qv_duk_exec_timeout_check(void* udata) {
    return udata && static_cast<qv::ScriptEngine*>(udata)->timedOut() ? 1 : 0;
}

namespace qv {
namespace {

// Every block carries its size in front, so the engine can account for
// reallocations and frees. 16 bytes keep the payload aligned for any type.
constexpr size_t kHeader = 16;

void* allocHook(void* udata, duk_size_t size) { return static_cast<ScriptEngine*>(udata)->allocate(size); }
void* reallocHook(void* udata, void* ptr, duk_size_t size) {
    return static_cast<ScriptEngine*>(udata)->reallocate(ptr, size);
}
void freeHook(void* udata, void* ptr) { static_cast<ScriptEngine*>(udata)->free(ptr); }

// Duktape calls this only for errors it cannot recover from (an error thrown
// outside any protected call). It must not return.
[[noreturn]] void fatalHook(void*, const char* msg) {
    std::fprintf(stderr, "quorvel: script engine failure: %s\n", msg ? msg : "unknown");
    std::abort();
}

std::atomic<uint64_t> g_heapsMade{0};

}  // namespace

ScriptEngine::ScriptEngine(const ScriptLimits& limits) : limits_(limits) {
    ctx_ = duk_create_heap(&allocHook, &reallocHook, &freeHook, this, &fatalHook);
    if (ctx_) g_heapsMade.fetch_add(1, std::memory_order_relaxed);
}

uint64_t ScriptEngine::heapsMade() { return g_heapsMade.load(std::memory_order_relaxed); }

ScriptEngine& ScriptEngine::of(duk_context* ctx) {
    // The heap's user data is the engine: a copy of four pointers, where a
    // stash look-up would intern a key and search a property table.
    duk_memory_functions functions;
    duk_get_memory_functions(ctx, &functions);
    return *static_cast<ScriptEngine*>(functions.udata);
}

ScriptEngine::~ScriptEngine() { destroyHeap(); }

void ScriptEngine::destroyHeap() {
    if (!ctx_) return;
    duk_context* ctx = ctx_;
    ctx_ = nullptr;
    clockRunning_ = false;
    duk_destroy_heap(ctx);
}

void ScriptEngine::beginPage() {
    stop_ = Stop::None;
    clockRunning_ = false;
    allocations_ = 0;
}

void ScriptEngine::startClock() {
    clockRunning_ = true;
    deadline_ = std::chrono::steady_clock::now() + limits_.time;
}

void ScriptEngine::stop(Stop why) {
    if (stop_ == Stop::None) stop_ = why;
    if (ctx_) qv_duk_interrupt_now(ctx_);
}

bool ScriptEngine::timedOut() {
    if (stop_ != Stop::None) return true;
    if (clockRunning_ && page_cancel::requested()) {
        stop_ = Stop::ClientGone;
        return true;
    }
    if (clockRunning_ && std::chrono::steady_clock::now() >= deadline_) {
        stop_ = Stop::TimeLimit;
        return true;
    }
    return false;
}

void ScriptEngine::checkClockNowAndThen() {
    // A loop whose body is one slow built-in call (a join of a million
    // elements) runs few instructions between the engine's own looks at the
    // clock; the allocations it makes are many, so look here too. A stop
    // takes effect before the next instruction.
    if (!clockRunning_ || stop_ != Stop::None || (++allocations_ & 63) != 0) return;
    if (page_cancel::requested()) stop(Stop::ClientGone);
    else if (std::chrono::steady_clock::now() >= deadline_) stop(Stop::TimeLimit);
}

void* ScriptEngine::allocate(size_t size) {
    checkClockNowAndThen();
    if (size > limits_.memoryBytes || used_ + size > limits_.memoryBytes) {
        // Duktape collects garbage and retries once before it gives up; the
        // retry lands here again. Only a heap that is running a script is
        // stopped: without one the failure simply reaches the caller.
        if (clockRunning_) stop(Stop::MemoryLimit);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    used_ += size;
    return block + kHeader;
}

void* ScriptEngine::reallocate(void* ptr, size_t size) {
    if (!ptr) return allocate(size);
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    size_t old;
    std::memcpy(&old, block, sizeof old);
    if (size == 0) {
        free(ptr);
        return nullptr;
    }
    checkClockNowAndThen();
    if (size > old && (size - old > limits_.memoryBytes || used_ + (size - old) > limits_.memoryBytes)) {
        if (clockRunning_) stop(Stop::MemoryLimit);
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    used_ = used_ - old + size;
    return grown + kHeader;
}

void ScriptEngine::free(void* ptr) {
    if (!ptr) return;
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    used_ -= size;
    std::free(block);
}

}  // namespace qv
