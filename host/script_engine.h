#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "duktape.h"
#include "host/script_limits.h"

namespace qv {

class JsBinding;

// One Duktape heap with a time limit and a memory limit, for one page run or,
// kept by a worker (see PageEngine), for page after page.
//
// Stopping is uncatchable: once stop() was called (Response.End, or a limit
// was hit), Duktape's timeout check reports true and an interrupt is
// requested, so the next instruction the script would run, also the first
// instruction of its catch or finally block, raises a RangeError again until
// the error has left the script. The runner then asks stopReason() what
// happened instead of looking at the error.
class ScriptEngine {
public:
    // ClientGone: the front asked for the stop (see page_cancel.h), since
    // nobody is there to read the page.
    enum class Stop : uint8_t { None, PageEnded, TimeLimit, MemoryLimit, ClientGone };

    explicit ScriptEngine(const ScriptLimits& limits);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Null when the heap could not be made inside the memory limit.
    duk_context* context() const { return ctx_; }
    const ScriptLimits& limits() const { return limits_; }

    // Destroys the heap now (finalizers run); context() is null afterwards.
    void destroyHeap();
    // Makes the engine ready for the next page on the same heap: no stop,
    // no clock running.
    void beginPage();
    // Starts the time limit; called just before the page's script runs.
    void startClock();
    // Stops the time limit; called when the page's script has ended.
    void stopClock() { clockRunning_ = false; }
    // Stops the script for `why`; the first reason given is kept.
    void stop(Stop why);
    Stop stopReason() const { return stop_; }
    // Bytes the heap holds at the moment (for tests and benchmarks).
    size_t bytesInUse() const { return used_; }
    // Heaps made by this process so far (for tests and benchmarks).
    static uint64_t heapsMade();

    // The binding that serves the heap, found from any context of it.
    JsBinding* binding() const { return binding_; }
    void attach(JsBinding* binding) { binding_ = binding; }
    static ScriptEngine& of(duk_context* ctx);

    // Duktape's hooks (the heap's user data is the engine).
    bool timedOut();
    void* allocate(size_t size);
    void* reallocate(void* ptr, size_t size);
    void free(void* ptr);

private:
    void checkClockNowAndThen();

    ScriptLimits limits_;
    uint32_t allocations_ = 0;
    duk_context* ctx_ = nullptr;
    JsBinding* binding_ = nullptr;
    size_t used_ = 0;
    bool clockRunning_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    Stop stop_ = Stop::None;
};

}  // namespace qv
