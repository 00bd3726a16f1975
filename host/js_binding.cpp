#include "host/js_binding.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "host/utf8_text.h"
#include "platform/automation/class_info.h"
#include "platform/automation/platform_errors.h"

namespace qv {
namespace {

// Every text that enters the script is well-formed UTF-8: Duktape keeps
// strings as given, and an ill-formed one makes its string built-ins fail
// with an internal error. Ill-formed sequences (from a query such as
// "%ff%fe", a header, a body or a file) reach the page as U+FFFD.
void pushText(duk_context* ctx, std::string_view text) {
    if (isValidUtf8(text)) {
        duk_push_lstring(ctx, text.data(), text.size());
    } else {
        std::string repaired = repairUtf8(text);
        duk_push_lstring(ctx, repaired.data(), repaired.size());
    }
}

// Hidden keys (invisible to script, and applied to a proxy's target without
// running its traps).
#define QV_KEY(name) DUK_HIDDEN_SYMBOL("qv" name)
constexpr char kObject[] = QV_KEY("o");       // on a proxy target: the Object*
constexpr char kTarget[] = QV_KEY("t");       // on a member function: the proxy target
constexpr char kMember[] = QV_KEY("n");       // on a member function: the member name
constexpr char kIsSet[] = QV_KEY("set");      // on an assign function
constexpr char kCell[] = QV_KEY("cell");      // marks a ByRef cell
constexpr char kAutomation[] = QV_KEY("ae");  // marks an automation error
constexpr char kEnumerator[] = QV_KEY("e");   // on an Enumerator: the enumerator proxy
constexpr char kCurrent[] = QV_KEY("cur");    // on an Enumerator: the current item
constexpr char kAtEnd[] = QV_KEY("end");      // on an Enumerator: past the last item
constexpr char kLine[] = QV_KEY("line");      // on an automation error: the script line

// The line of the innermost script function on the call stack; 0 if none.
int callerLine(duk_context* ctx) {
    for (duk_int_t level = -1;; --level) {
        duk_inspect_callstack_entry(ctx, level);
        if (!duk_is_object(ctx, -1)) {
            duk_pop(ctx);
            return 0;
        }
        duk_get_prop_literal(ctx, -1, "lineNumber");
        int line = duk_get_int_default(ctx, -1, 0);
        duk_pop_2(ctx);
        if (line > 0) return line;
    }
}

// Names that script engines and libraries look up on any function; an
// object without a member of that name answers them as a function would.
bool isScriptName(std::string_view name) {
    static const char* const names[] = {"call",      "apply",      "bind",        "constructor", "prototype",
                                        "length",    "name",       "caller",      "arguments",   "toJSON",
                                        "__proto__", "hasOwnProperty", "isPrototypeOf", "propertyIsEnumerable",
                                        "then",      "inspect"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

bool isIdentityName(std::string_view name, bool& valueOf) {
    if (name == "valueOf") return valueOf = true;
    valueOf = false;
    return name == "toString" || name == "toLocaleString";
}

Object* requireObject(JsBinding& b, duk_idx_t index) {
    Object* o = b.objectAt(index);
    if (!o) throw errors::objectNotSet();
    return o;
}

// --- the proxy handler -------------------------------------------------------

// The property name at `index` as the members see it: up to its first NUL
// character, as a C string reads. The text stays Duktape's own (no copy),
// alive as long as the name is on the stack; its address is the same for
// every use of the same name, which the member look-up's cache keys on.
std::string_view memberName(duk_context* ctx, duk_idx_t index) { return duk_get_string(ctx, index); }

duk_ret_t trapGet(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
            duk_push_undefined(ctx);
            return 1;
        }
        std::string_view name = memberName(ctx, 1);
        Object* o = requireObject(b, 0);
        if (name == "$let" || name == "$set") {
            b.pushAssignFunction(0, name == "$set");
            return 1;
        }
        const MemberInfo* m = o->classInfo().find(name, MemberKind::Get);
        if (!m) {
            bool valueOf;
            if (isIdentityName(name, valueOf)) {
                duk_push_heapptr(ctx, valueOf ? b.objectValueOf() : b.objectToString());
                return 1;
            }
            if (isScriptName(name)) {
                duk_get_prop_string(ctx, 0, name.data());
                return 1;
            }
        }
        bool hasIndex = m && !m->params.empty();
        if (m && (m->kind == MemberKind::Method || hasIndex)) {
            // Called afterwards: obj.Name(a, b).
            b.pushMemberFunction(0, 1, m->kind == MemberKind::Get);
            return 1;
        }
        Ref<Object> keep = Ref<Object>::share(o);
        std::vector<Variant> none;
        b.push(o->invoke(name, MemberKind::Get, none));
        return 1;
    });
}

duk_ret_t trapSet(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
            duk_push_false(ctx);
            return 1;
        }
        std::string_view name = memberName(ctx, 1);
        Object* o = requireObject(b, 0);
        Ref<Object> keep = Ref<Object>::share(o);
        JsBinding::Args args;
        b.readArgs(2, 1, false, args);
        Variant& value = args.values[0];
        MemberKind kind = MemberKind::Let;
        if (value.isObject()) {
            kind = MemberKind::Set;
        } else if (value.isNull()) {
            const MemberInfo* m = o->classInfo().find(name, MemberKind::Set);
            if (m && m->kind == MemberKind::Set) {
                kind = MemberKind::Set;
                value = Variant::nothing();
            }
        }
        o->invoke(name, kind, args.values);
        b.writeBack(args);
        duk_push_true(ctx);
        return 1;
    });
}

duk_ret_t trapApply(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        Object* o = requireObject(b, 0);
        Ref<Object> keep = Ref<Object>::share(o);
        duk_idx_t count = duk_idx_t(duk_get_length(ctx, 2));
        duk_idx_t first = duk_get_top(ctx);
        for (duk_idx_t i = 0; i < count; ++i) duk_get_prop_index(ctx, 2, duk_uarridx_t(i));
        JsBinding::Args args;
        b.readArgs(first, count, true, args);
        Variant result = o->invokeDispId(kDispIdDefault, MemberKind::Method, args.values);
        b.writeBack(args);
        b.push(result);
        return 1;
    });
}

duk_ret_t trapConstruct(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        throw errors::memberNotFound("new", requireObject(b, 0)->classInfo().source());
    });
}

// Runs when Duktape collects a proxy's target (or destroys the heap).
duk_ret_t targetFinalizer(duk_context* ctx) {
    duk_get_prop_literal(ctx, 0, kObject);
    auto* o = static_cast<Object*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    if (!o) return 0;
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_literal(ctx, 0, kObject);
    JsBinding::of(ctx).releaseHeld(o);
    return 0;
}

// Never called: the proxy's apply trap answers calls. It exists so that the
// proxy is callable and typeof says "function".
duk_ret_t targetBody(duk_context*) { return 0; }

// --- member functions ----------------------------------------------------------

// The target and name that a member or assign function was made for.
// The name's text stays alive with the function, which is running.
Object* memberTarget(JsBinding& b, std::string_view* name) {
    duk_context* ctx = b.context();
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kTarget);
    Object* o = b.objectAt(-1);
    if (name) {
        duk_get_prop_literal(ctx, -2, kMember);
        *name = memberName(ctx, -1);
        duk_pop(ctx);
    }
    duk_pop_2(ctx);
    if (!o) throw errors::objectNotSet();
    return o;
}

duk_ret_t memberCall(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        duk_idx_t count = duk_get_top(ctx);
        std::string_view name;
        Object* o = memberTarget(b, &name);
        Ref<Object> keep = Ref<Object>::share(o);
        JsBinding::Args args;
        b.readArgs(0, count, true, args);
        Variant result = o->invoke(name, MemberKind::Method, args.values);
        b.writeBack(args);
        b.push(result);
        return 1;
    });
}

// valueOf/toString of a property function read without a call
// (Request.QueryString): the property's value without arguments.
Variant memberValue(JsBinding& b) {
    duk_context* ctx = b.context();
    duk_push_this(ctx);
    duk_get_prop_literal(ctx, -1, kTarget);
    Object* o = b.objectAt(-1);
    duk_get_prop_literal(ctx, -2, kMember);
    std::string name = duk_safe_to_string(ctx, -1);
    duk_pop_3(ctx);
    if (!o) throw errors::typeMismatch();
    Ref<Object> keep = Ref<Object>::share(o);
    std::vector<Variant> none;
    return o->invoke(name, MemberKind::Get, none);
}

duk_ret_t memberValueOf(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        b.push(memberValue(b));
        return 1;
    });
}

duk_ret_t memberToString(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        std::string text = memberValue(b).toText();
        pushText(ctx, text);
        return 1;
    });
}

duk_ret_t assignCall(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        duk_idx_t count = duk_get_top(ctx);
        Object* o = memberTarget(b, nullptr);
        Ref<Object> keep = Ref<Object>::share(o);
        duk_push_current_function(ctx);
        duk_get_prop_literal(ctx, -1, kIsSet);
        bool isSet = duk_to_boolean(ctx, -1);
        duk_pop_2(ctx);
        if (count < 2) throw errors::wrongArgumentCount(isSet ? "$set" : "$let", o->classInfo().source());
        std::string name = duk_safe_to_string(ctx, 0);
        JsBinding::Args args;
        b.readArgs(1, count - 1, false, args);
        Variant& value = args.values.back();
        if (isSet && (value.isNull() || value.isEmpty())) value = Variant::nothing();
        o->invoke(name, isSet ? MemberKind::Set : MemberKind::Let, args.values);
        b.writeBack(args);
        return 0;
    });
}

// valueOf/toString of an object: its default value.
duk_ret_t objectValueOf(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        duk_push_this(ctx);
        Object* o = b.objectAt(-1);
        if (!o || !o->classInfo().findDispId(kDispIdDefault, MemberKind::Get)) return 1;  // the object itself
        Ref<Object> keep = Ref<Object>::share(o);
        std::vector<Variant> none;
        Variant v = o->invokeDispId(kDispIdDefault, MemberKind::Get, none);
        if (v.isObject()) return 1;
        b.push(v);
        return 1;
    });
}

duk_ret_t objectToString(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        duk_push_this(ctx);
        Object* o = b.objectAt(-1);
        std::string text = "[object]";
        if (o) {
            Ref<Object> keep = Ref<Object>::share(o);
            if (o->classInfo().findDispId(kDispIdDefault, MemberKind::Get)) {
                std::vector<Variant> none;
                Variant v = o->invokeDispId(kDispIdDefault, MemberKind::Get, none);
                text = v.isObject() ? "[object " + o->classInfo().name() + "]" : v.toText();
            } else {
                text = "[object " + o->classInfo().name() + "]";
            }
        }
        pushText(ctx, text);
        return 1;
    });
}

// --- ByRef and Enumerator ----------------------------------------------------

duk_ret_t byRefCall(duk_context* ctx) {
    duk_idx_t top = duk_get_top(ctx);
    duk_push_object(ctx);
    if (top > 0)
        duk_dup(ctx, 0);
    else
        duk_push_undefined(ctx);
    duk_put_prop_literal(ctx, -2, "value");
    duk_push_true(ctx);
    duk_put_prop_literal(ctx, -2, kCell);
    return 1;
}

// Moves the enumerator at `self` to its next entry.
void enumFetch(JsBinding& b, duk_idx_t self) {
    duk_context* ctx = b.context();
    duk_get_prop_literal(ctx, self, kEnumerator);
    Object* e = b.objectAt(-1);
    duk_pop(ctx);
    bool got = false;
    std::vector<Variant> args{Variant()};
    if (e) {
        Ref<Object> keep = Ref<Object>::share(e);
        got = e->invoke("Next", MemberKind::Method, args).toBool();
    }
    if (got)
        b.push(args[0]);
    else
        duk_push_undefined(ctx);
    duk_put_prop_literal(ctx, self, kCurrent);
    duk_push_boolean(ctx, !got);
    duk_put_prop_literal(ctx, self, kAtEnd);
}

duk_ret_t enumConstruct(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        if (!duk_is_constructor_call(ctx)) (void)duk_type_error(ctx, "Enumerator must be called with new");
        Object* coll = b.objectAt(0);
        if (!coll) throw errors::typeMismatch("Enumerator");
        if (!coll->classInfo().findDispId(kDispIdNewEnum, MemberKind::Get))
            throw errors::memberNotFound("_NewEnum", coll->classInfo().source());
        Ref<Object> keep = Ref<Object>::share(coll);
        std::vector<Variant> none;
        Ref<Object> e = coll->invokeDispId(kDispIdNewEnum, MemberKind::Get, none).toObject();
        if (!e) throw errors::objectNotSet(coll->classInfo().source());
        duk_push_this(ctx);
        b.push(Variant(e));
        duk_put_prop_literal(ctx, -2, kEnumerator);
        enumFetch(b, duk_get_top_index(ctx));
        return 0;
    });
}

duk_ret_t enumAtEnd(duk_context* ctx) {
    duk_push_this(ctx);
    duk_get_prop_literal(ctx, -1, kAtEnd);
    duk_push_boolean(ctx, duk_is_undefined(ctx, -1) || duk_to_boolean(ctx, -1));
    return 1;
}

duk_ret_t enumItem(duk_context* ctx) {
    duk_push_this(ctx);
    duk_get_prop_literal(ctx, -1, kCurrent);
    return 1;
}

duk_ret_t enumMoveNext(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        duk_push_this(ctx);
        enumFetch(b, duk_get_top_index(ctx));
        return 0;
    });
}

duk_ret_t enumMoveFirst(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        duk_push_this(ctx);
        duk_idx_t self = duk_get_top_index(ctx);
        duk_get_prop_literal(ctx, self, kEnumerator);
        if (Object* e = b.objectAt(-1)) {
            Ref<Object> keep = Ref<Object>::share(e);
            std::vector<Variant> none;
            e->invoke("Reset", MemberKind::Method, none);
        }
        duk_pop(ctx);
        enumFetch(b, self);
        return 0;
    });
}

// Duktape calls this for every value about to be thrown: it keeps the line
// of the throw. Duktape's own lineNumber is where an Error was made, and for
// errors made in native code (builtins such as JSON.parse) not even that.
duk_ret_t errThrowHook(duk_context* ctx) {
    JsBinding::of(ctx).setLastThrowLine(callerLine(ctx));
    duk_dup(ctx, 0);
    return 1;
}

void putFunction(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t nargs) {
    duk_push_c_function(ctx, fn, nargs);
    duk_put_prop_string(ctx, obj < 0 ? obj - 1 : obj, name);
}

// Keeps the value on the stack top reachable from the stash under `key`
// and returns its heap pointer.
void* keep(duk_context* ctx, const char* key) {
    void* p = duk_get_heapptr(ctx, -1);
    duk_push_global_stash(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, key);
    duk_pop_2(ctx);
    return p;
}

}  // namespace

JsBinding::JsBinding(ScriptEngine& engine) : engine_(engine), ctx_(engine.context()) { engine.attach(this); }

void JsBinding::install() {
    duk_push_object(ctx_);
    putFunction(ctx_, -1, "get", &trapGet, 3);
    putFunction(ctx_, -1, "set", &trapSet, 4);
    putFunction(ctx_, -1, "apply", &trapApply, 3);
    putFunction(ctx_, -1, "construct", &trapConstruct, 3);
    handler_ = keep(ctx_, QV_KEY("handler"));

    // Functions for members that are properties: read without a call they
    // still convert to the property's value.
    duk_push_object(ctx_);
    duk_get_global_literal(ctx_, "Function");
    duk_get_prop_literal(ctx_, -1, "prototype");
    duk_set_prototype(ctx_, -3);
    duk_pop(ctx_);
    putFunction(ctx_, -1, "valueOf", &memberValueOf, 0);
    putFunction(ctx_, -1, "toString", &memberToString, 0);
    memberProto_ = keep(ctx_, QV_KEY("memberProto"));

    duk_push_c_function(ctx_, &qv::objectValueOf, 0);
    objValueOf_ = keep(ctx_, QV_KEY("valueOf"));
    duk_push_c_function(ctx_, &qv::objectToString, 0);
    objToString_ = keep(ctx_, QV_KEY("toString"));
    duk_get_global_literal(ctx_, "Date");
    dateCtor_ = keep(ctx_, QV_KEY("Date"));

    duk_push_global_object(ctx_);
    duk_push_string(ctx_, "ByRef");
    duk_push_c_function(ctx_, &byRefCall, 1);
    duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_SET_WRITABLE);

    duk_push_string(ctx_, "Enumerator");
    duk_push_c_function(ctx_, &enumConstruct, 1);
    duk_push_object(ctx_);
    putFunction(ctx_, -1, "atEnd", &enumAtEnd, 0);
    putFunction(ctx_, -1, "item", &enumItem, 0);
    putFunction(ctx_, -1, "moveNext", &enumMoveNext, 0);
    putFunction(ctx_, -1, "moveFirst", &enumMoveFirst, 0);
    duk_put_prop_literal(ctx_, -2, "prototype");
    duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_SET_WRITABLE);

    // The Duktape object goes: Duktape.fin() would hand script the
    // finalizers of proxy targets and Duktape.Pointer forge pointers. Its
    // errThrow hook stays reachable for the engine after the global is gone.
    duk_get_prop_literal(ctx_, -1, "Duktape");
    putFunction(ctx_, -1, "errThrow", &errThrowHook, 1);
    duk_pop(ctx_);
    duk_del_prop_string(ctx_, -1, "Duktape");
    duk_pop(ctx_);
}

JsBinding::~JsBinding() { close(); }

void JsBinding::close() {
    if (closed_) return;
    closed_ = true;
    engine_.destroyHeap();
    ctx_ = nullptr;
    // Finalizers normally ran during destruction; whatever is left is dropped.
    auto left = std::move(held_);
    for (auto& [object, count] : left)
        for (uint32_t i = 0; i < count; ++i) object->release();
}

JsBinding& JsBinding::of(duk_context* ctx) { return *ScriptEngine::of(ctx).binding(); }

void JsBinding::pushProxy(const Ref<Object>& object) {
    duk_push_c_function(ctx_, &targetBody, 0);
    duk_push_pointer(ctx_, object.get());
    duk_put_prop_literal(ctx_, -2, kObject);
    duk_push_c_function(ctx_, &targetFinalizer, 1);
    duk_set_finalizer(ctx_, -2);
    object->addRef();
    ++held_[object.get()];
    duk_push_heapptr(ctx_, handler_);
    duk_push_proxy(ctx_, 0);
}

void JsBinding::releaseHeld(Object* object) {
    auto it = held_.find(object);
    if (it == held_.end()) return;
    if (--it->second == 0) held_.erase(it);
    object->release();
}

Object* JsBinding::objectAt(duk_idx_t index) {
    if (!duk_is_function(ctx_, index)) return nullptr;
    duk_get_prop_literal(ctx_, index, kObject);
    auto* o = static_cast<Object*>(duk_get_pointer(ctx_, -1));
    duk_pop(ctx_);
    // Only pointers that the binding handed out count.
    return o && held_.count(o) ? o : nullptr;
}

void JsBinding::pushMemberFunction(duk_idx_t target, duk_idx_t name, bool isProperty) {
    target = duk_normalize_index(ctx_, target);
    name = duk_normalize_index(ctx_, name);
    duk_push_c_function(ctx_, &memberCall, DUK_VARARGS);
    duk_dup(ctx_, target);
    duk_put_prop_literal(ctx_, -2, kTarget);
    // The name as the members see it; the same string when it holds no NUL.
    duk_size_t size = 0;
    const char* text = duk_get_lstring(ctx_, name, &size);
    if (std::strlen(text) == size)
        duk_dup(ctx_, name);
    else
        duk_push_string(ctx_, text);
    duk_put_prop_literal(ctx_, -2, kMember);
    if (isProperty) {
        duk_push_heapptr(ctx_, memberProto_);
        duk_set_prototype(ctx_, -2);
    }
}

void JsBinding::pushAssignFunction(duk_idx_t target, bool isSet) {
    target = duk_normalize_index(ctx_, target);
    duk_push_c_function(ctx_, &assignCall, DUK_VARARGS);
    duk_dup(ctx_, target);
    duk_put_prop_literal(ctx_, -2, kTarget);
    duk_push_boolean(ctx_, isSet);
    duk_put_prop_literal(ctx_, -2, kIsSet);
}

void JsBinding::push(const Variant& v) {
    switch (v.type()) {
        case VarType::Empty:
        case VarType::Omitted:
            duk_push_undefined(ctx_);
            break;
        case VarType::Null:
            duk_push_null(ctx_);
            break;
        case VarType::I2:
            duk_push_int(ctx_, v.i2());
            break;
        case VarType::I4:
            duk_push_int(ctx_, v.i4());
            break;
        case VarType::R8:
            duk_push_number(ctx_, v.r8());
            break;
        case VarType::Bool:
            duk_push_boolean(ctx_, v.boolean());
            break;
        case VarType::Date: {
            duk_push_heapptr(ctx_, dateCtor_);
            duk_push_number(ctx_, double(unixTimeFromDate(v.date())) * 1000.0);
            duk_new(ctx_, 1);
            break;
        }
        case VarType::Text:
            pushText(ctx_, v.text());
            break;
        case VarType::Object:
            if (v.object())
                pushProxy(v.object());
            else
                duk_push_null(ctx_);
            break;
    }
}

Variant JsBinding::toVariant(duk_idx_t index) {
    index = duk_normalize_index(ctx_, index);
    switch (duk_get_type(ctx_, index)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NONE:
            return Variant();
        case DUK_TYPE_NULL:
            return Variant::null();
        case DUK_TYPE_BOOLEAN:
            return Variant(bool(duk_get_boolean(ctx_, index)));
        case DUK_TYPE_NUMBER: {
            double d = duk_get_number(ctx_, index);
            if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0) return Variant(int32_t(d));
            return Variant(d);
        }
        case DUK_TYPE_STRING: {
            duk_size_t len = 0;
            const char* s = duk_get_lstring(ctx_, index, &len);
            return Variant(std::string(s, len));
        }
        default:
            break;
    }
    if (Object* o = objectAt(index)) return Variant(Ref<Object>::share(o));
    if (duk_is_object(ctx_, index) && !duk_is_function(ctx_, index)) {
        if (duk_has_prop_literal(ctx_, index, kCell)) {
            duk_get_prop_literal(ctx_, index, "value");
            bool nested = duk_is_object(ctx_, -1) && duk_has_prop_literal(ctx_, -1, kCell);
            Variant inner = nested ? Variant() : toVariant(-1);
            duk_pop(ctx_);
            return inner;
        }
        duk_push_heapptr(ctx_, dateCtor_);
        bool isDate = duk_instanceof(ctx_, index, -1);
        duk_pop(ctx_);
        if (isDate) {
            duk_get_prop_literal(ctx_, index, "getTime");
            duk_dup(ctx_, index);
            duk_call_method(ctx_, 0);
            double ms = duk_to_number(ctx_, -1);
            duk_pop(ctx_);
            if (std::isnan(ms)) throw errors::typeMismatch();
            double secs = std::floor(ms / 1000.0);
            Date d = dateFromUnixTime(int64_t(secs));
            double fraction = (ms - secs * 1000.0) / 86400000.0;
            d.days += d.days < 0 ? -fraction : fraction;
            return Variant(d);
        }
    }
    // Any other value (an array, a plain object, a function) goes as its text.
    duk_dup(ctx_, index);
    duk_size_t len = 0;
    const char* s = duk_to_lstring(ctx_, -1, &len);
    Variant text(std::string(s, len));
    duk_pop(ctx_);
    return text;
}

void JsBinding::readArgs(duk_idx_t first, duk_idx_t count, bool dropTrailing, Args& out) {
    first = duk_normalize_index(ctx_, first);
    out.values.reserve(size_t(count));
    duk_idx_t used = count;
    if (dropTrailing)
        while (used > 0 && duk_is_undefined(ctx_, first + used - 1)) --used;
    for (duk_idx_t i = 0; i < used; ++i) {
        duk_idx_t at = first + i;
        if (duk_is_object(ctx_, at) && !duk_is_function(ctx_, at) && duk_has_prop_literal(ctx_, at, kCell))
            out.cells.emplace_back(out.values.size(), at);
        out.values.push_back(toVariant(at));
    }
}

void JsBinding::writeBack(const Args& args) {
    for (const auto& [position, cell] : args.cells) {
        push(args.values[position]);
        duk_put_prop_literal(ctx_, cell, "value");
    }
}

void JsBinding::defineGlobal(const char* name, const Ref<Object>& object) {
    duk_push_global_object(ctx_);
    duk_push_string(ctx_, name);
    pushProxy(object);
    duk_def_prop(ctx_, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
    duk_pop(ctx_);
}

void JsBinding::throwError(const Error& error) {
    duk_push_error_object(ctx_, DUK_ERR_ERROR, "%s", error.description().c_str());
    duk_push_int(ctx_, error.number());
    duk_put_prop_literal(ctx_, -2, "number");
    pushText(ctx_, error.source());
    duk_put_prop_literal(ctx_, -2, "source");
    pushText(ctx_, error.description());
    duk_put_prop_literal(ctx_, -2, "description");
    duk_push_true(ctx_);
    duk_put_prop_literal(ctx_, -2, kAutomation);
    // Duktape's own lineNumber for an error made in native code is not the
    // calling line; the caller's activation knows it.
    duk_push_int(ctx_, callerLine(ctx_));
    duk_put_prop_literal(ctx_, -2, kLine);
    (void)duk_throw(ctx_);
    __builtin_unreachable();
}

bool JsBinding::isAutomationError(duk_idx_t index) {
    return duk_is_object(ctx_, index) && duk_has_prop_literal(ctx_, index, kAutomation);
}

int JsBinding::nativeErrorLine(duk_idx_t index) {
    if (!duk_is_object(ctx_, index)) return 0;
    duk_get_prop_literal(ctx_, index, kLine);
    int line = duk_get_int_default(ctx_, -1, 0);
    duk_pop(ctx_);
    return line;
}

}  // namespace qv
