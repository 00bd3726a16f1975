#pragma once

#include <memory>

#include "duktape.h"

namespace qv {

// The script-visible state of a heap at the moment pages may start on it,
// so that a heap can serve page after page with none of them seeing what an
// earlier one left.
//
// Recorded are the global object and every object reachable from it, from
// the engine's built-ins and from the global stash (through property values,
// getters, setters and prototypes): for each its prototype, its flags (also
// whether it is extensible), its own properties in order with their flags
// and values (hidden ones included, such as the time value of
// Date.prototype), its array items and an array's length. Everything
// recorded is kept alive, so a pointer that compares equal is the same
// value.
class HeapBaseline {
public:
    // Records the heap of `ctx` as it is now. Calls into Duktape: runs inside
    // a protected call.
    explicit HeapBaseline(duk_context* ctx);
    ~HeapBaseline();
    HeapBaseline(const HeapBaseline&) = delete;
    HeapBaseline& operator=(const HeapBaseline&) = delete;

    // Brings the heap back to the recorded state after a page: the
    // properties that the page added to the global object after the
    // recorded ones are deleted (also the ones it made non-configurable,
    // such as its var and function declarations). False, with nothing
    // changed, when anything else differs from the record: a recorded
    // object changed in any way, or the global object's recorded part. The
    // heap must then be thrown away. Runs inside a protected call.
    bool restore(duk_context* ctx);

    // Number of objects recorded (for tests and benchmarks).
    size_t objectCount() const;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

}  // namespace qv
