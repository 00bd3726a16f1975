#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "duktape.h"
#include "host/script_engine.h"
#include "platform/automation/error.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"
#include "platform/page/response.h"

namespace qv {

// The JavaScript face of automation objects on one engine.
//
// Each automation object reaches script as a Proxy whose target is a native
// function (so the object is callable: obj(a) calls its default member):
//   obj.Name            a property without arguments is read at once; any
//                       other member gives a function that calls it
//   obj.Name = v        Set for objects (and null where the member takes an
//                       object), Let otherwise
//   obj.Name(a, b)      Method or Get with arguments; trailing undefined
//                       arguments count as omitted
//   obj(a)              the default member
//   obj.$let("Name", a, ..., v) / obj.$set(...)   assignment with arguments
//   ByRef(v)            a cell {value: v} handed by reference
//   new Enumerator(c)   atEnd(), moveNext(), item(), moveFirst() over the
//                       standard enumerator member of c (else error 438)
// Automation errors become JS Error objects with number, source,
// description and message; Response.End and the engine's limits stop the
// script in a way the script cannot catch (see ScriptEngine).
//
// The binding keeps one reference to every object that script holds and
// drops it when Duktape collects the proxy (or, at the latest, in close()).
class JsBinding {
public:
    // The engine must have a heap; the binding serves it from now on.
    explicit JsBinding(ScriptEngine& engine);
    // Sets the engine up for pages: installs the globals ByRef and
    // Enumerator and removes the Duktape object (its fin() and Pointer could
    // reach the binding's internals). Calls into Duktape, so it runs inside
    // a protected call.
    void install();
    // Forgets what the previous page on the same heap left in the binding
    // (the line of its last throw).
    void beginPage() { lastThrowLine_ = 0; }
    // Calls close().
    ~JsBinding();
    JsBinding(const JsBinding&) = delete;
    JsBinding& operator=(const JsBinding&) = delete;

    // Destroys the engine's heap, then drops every reference script still
    // held. After this the binding must not be used.
    void close();

    // The binding that serves `ctx`.
    static JsBinding& of(duk_context* ctx);
    ScriptEngine& engine() { return engine_; }
    duk_context* context() const { return ctx_; }

    // Pushes `value` as its JS counterpart.
    void push(const Variant& value);
    // The automation value for the JS value at `index`.
    Variant toVariant(duk_idx_t index);
    // The automation object behind a proxy at `index`, or null.
    Object* objectAt(duk_idx_t index);
    // Makes `object` the global `name` (not writable, not deletable).
    void defineGlobal(const char* name, const Ref<Object>& object);
    // Throws `error` into script as a JS Error with number, source and
    // description. Does not return.
    [[noreturn]] void throwError(const Error& error);

    // Runs the body of a native function: a qv::Error becomes a JS error,
    // PageEnded stops the script, and a stopped script gets no further call.
    template <class F>
    static duk_ret_t guarded(duk_context* ctx, F&& body);

    // Whether the value at `index` is an automation error thrown by throwError.
    bool isAutomationError(duk_idx_t index);
    // The script line where throwError raised the error at `index`; 0 for
    // other values.
    int nativeErrorLine(duk_idx_t index);
    // The script line of the last throw; 0 when it did not come from script
    // (a syntax error found while compiling).
    int lastThrowLine() const { return lastThrowLine_; }
    void setLastThrowLine(int line) { lastThrowLine_ = line; }

    // Number of automation objects that script holds (for tests).
    size_t heldCount() const { return held_.size(); }

    // Used by the natives.
    void pushProxy(const Ref<Object>& object);
    // `name`: the stack index of the member's name.
    void pushMemberFunction(duk_idx_t target, duk_idx_t name, bool isProperty);
    void pushAssignFunction(duk_idx_t target, bool isSet);
    void releaseHeld(Object* object);
    void* memberPrototype() const { return memberProto_; }
    void* objectValueOf() const { return objValueOf_; }
    void* objectToString() const { return objToString_; }

    // Arguments read from script, with the cells of ByRef arguments so
    // changed values can be written back.
    struct Args {
        std::vector<Variant> values;
        std::vector<std::pair<size_t, duk_idx_t>> cells;
    };
    // Converts stack values [first, first + count) into `out`; trailing
    // undefined values are dropped (omitted) when `dropTrailing`.
    void readArgs(duk_idx_t first, duk_idx_t count, bool dropTrailing, Args& out);
    // Stores the values of ByRef arguments back into their cells.
    void writeBack(const Args& args);

private:
    ScriptEngine& engine_;
    duk_context* ctx_;
    bool closed_ = false;
    std::unordered_map<Object*, uint32_t> held_;
    void* handler_ = nullptr;
    void* memberProto_ = nullptr;
    void* objValueOf_ = nullptr;
    void* objToString_ = nullptr;
    void* dateCtor_ = nullptr;
    int lastThrowLine_ = 0;
};

template <class F>
duk_ret_t JsBinding::guarded(duk_context* ctx, F&& body) {
    JsBinding& binding = of(ctx);
    std::optional<Error> failure;
    bool outOfMemory = false;
    if (binding.engine().stopReason() == ScriptEngine::Stop::None) {
        try {
            return body(binding);
        } catch (Error& e) {
            failure = std::move(e);
        } catch (PageEnded&) {
            binding.engine().stop(ScriptEngine::Stop::PageEnded);
        } catch (std::bad_alloc&) {
            // The worker's address space is bounded: running out of it is
            // the page passing its memory limit, and stops it for good.
            binding.engine().stop(ScriptEngine::Stop::MemoryLimit);
            outOfMemory = true;
        }
    }
    if (failure) binding.throwError(*failure);
    if (outOfMemory) (void)duk_error(ctx, DUK_ERR_RANGE_ERROR, "out of memory");
    (void)duk_error(ctx, DUK_ERR_RANGE_ERROR, "the page was stopped");
    return 0;
}

}  // namespace qv
