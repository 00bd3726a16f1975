#pragma once

#include <memory>

#include "host/duktape/heap_baseline.h"
#include "host/js_binding.h"
#include "host/script_engine.h"

namespace qv {

// A script engine set up for pages: a heap with the binding installed and
// the state that every page starts from recorded.
//
// Making a heap (its built-ins) and tearing it down is most of what a small
// page costs, so a process that runs page after page keeps its thread's
// engine for the next page once keeping is on (a server's workers). An
// engine is kept only when its page ran to its end without a failure, every
// automation object it handed to script was released, and the heap is back
// in its recorded state (see HeapBaseline: what the page added to the
// global object is removed; anything else it changed makes the heap go).
// Otherwise it is destroyed and the next page gets a new one, so a page that
// was stopped, failed or changed a built-in never leaves anything behind.
class PageEngine {
public:
    // Turns keeping on or off for the process; off drops nothing already
    // kept until that thread's next page.
    static void keepAcrossPages(bool on);

    // An engine for a page with `limits`: this thread's kept engine when its
    // limits are the same, else a new one. Null when no heap can be made
    // inside the memory limit.
    static std::unique_ptr<PageEngine> take(const ScriptLimits& limits);
    // Hands the engine back after its page (after the page's end, OnEndPage
    // included). `ranToEnd`: the page neither failed nor was stopped by a
    // limit. The engine is kept as described above or destroyed, releasing
    // whatever script still held.
    static void giveBack(std::unique_ptr<PageEngine> engine, bool ranToEnd);

    ~PageEngine();
    PageEngine(const PageEngine&) = delete;
    PageEngine& operator=(const PageEngine&) = delete;

    ScriptEngine& engine() { return engine_; }
    JsBinding& binding() { return binding_; }
    duk_context* context() const { return engine_.context(); }

private:
    explicit PageEngine(const ScriptLimits& limits);
    // Installs the binding and, for an engine that may be kept, records the
    // baseline; false when the heap ran out of memory doing so.
    bool setUp(bool forKeeping);
    // Brings the heap back to its baseline after a page; false when it
    // cannot be (the engine must then go).
    bool reset();

    // Garbage that may wait for a later collection.
    size_t garbageAllowance() const;

    ScriptEngine engine_;
    JsBinding binding_;
    std::unique_ptr<HeapBaseline> baseline_;
    // The heap's size after its last collection.
    size_t cleanBytes_ = 0;
};

}  // namespace qv
