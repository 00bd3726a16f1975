/*
 * Carries one page request from its path to a response and, where the page broke off, a failure.
 * The page is first read and turned into a program, then the request's data is put into a
 * scripting context, and an engine runs the script under a protected call. The natives that the
 * program calls find their run through a RunState on the runner's stack, whose address is stored
 * on each function. Errors become a PageFailure with script lines mapped back to page lines. The
 * page is ended before the engine is handed back, and a failure recorded first wins over later
 * ones.
 */
#include "host/page_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/compiled_pages.h"
#include "host/js_binding.h"
#include "host/page_engine.h"
#include "host/page_parser.h"
#include "platform/automation/platform_errors.h"
#include "platform/shared_metrics.h"
#include "platform/page/scripting_context.h"
#include "platform/automation/class_info.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A hidden symbol as the key, so page script cannot reach the pointer through ordinary property
// access.
constexpr char kRunState[] = DUK_HIDDEN_SYMBOL("qvrun");

// What the natives and the protected call share for one run. It lives on the stack of
// PageRunner::run and the pointers are borrowed, so everything they name has to outlast the
// script.
struct RunState {
    JsBinding* binding = nullptr;
    ScriptEngine* engine = nullptr;
    ScriptingContext* context = nullptr;
    const PageProgram* program = nullptr;
    // The page as kept across requests (its compiled script), or null.
    std::shared_ptr<CompiledPages::Page> compiled;
    // Set while the thrown value is still on the Duktape stack; empty after the run means that the
    // page reached its end.
    std::optional<PageFailure> failure;
};

// Works only while a function made by defineNative is running, since the pointer is read from the
// current function itself. Both pushed values are popped again, so the caller's arguments keep
// their indexes.
RunState& stateOf(duk_context* ctx) {
    duk_push_current_function(ctx);
    duk_get_prop_literal(ctx, -1, kRunState);
    auto* state = static_cast<RunState*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return *state;
}

// $qvLit(k): writes literal k of the page.
duk_ret_t writeLiteral(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding&) -> duk_ret_t {
        RunState& state = stateOf(ctx);
        size_t k = duk_get_uint(ctx, 0);
        // Page script can call $qvLit with a number of its own; an index past the last literal
        // writes nothing.
        if (k < state.program->literals.size()) state.context->response()->write(state.program->literals[k]);
        return 0;
    });
}

// $qvWrite(v): <%= v %>, written as Response.Write(v) writes it.
duk_ret_t writeValue(duk_context* ctx) {
    return JsBinding::guarded(ctx, [&](JsBinding& b) -> duk_ret_t {
        RunState& state = stateOf(ctx);
        std::vector<Variant> args{b.toVariant(0)};
        state.context->response()->invoke("Write", MemberKind::Method, args);
        return 0;
    });
}

// Puts a one-argument native on the global object with the run's state attached. The property is
// neither writable nor configurable, so page script can't replace or delete the functions that its
// own text output goes through.
void defineNative(duk_context* ctx, RunState& state, const char* name, duk_c_function fn) {
    duk_push_global_object(ctx);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, fn, 1);
    duk_push_pointer(ctx, &state);
    duk_put_prop_literal(ctx, -2, kRunState);
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
    duk_pop(ctx);
}

// The fallback stands in for undefined alone: a null property gives the text "null". The safe
// conversion keeps a toString that throws from raising a second error here.
std::string textProperty(duk_context* ctx, duk_idx_t index, const char* name, const char* fallback) {
    duk_get_prop_string(ctx, index, name);
    std::string text = duk_is_undefined(ctx, -1) ? fallback : duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    return text;
}

// Builds a failure at the page line behind a script line. An origin whose file index is out of
// range gives an empty file name instead of reading past the list.
PageFailure at(const PageProgram& program, int scriptLine, std::string source, uint32_t code,
               std::string description) {
    PageProgram::Origin o = program.origin(scriptLine);
    std::string file = o.file < program.files.size() ? program.files[o.file] : std::string();
    return PageFailure{std::move(source), code, std::move(description), std::move(file), o.line};
}

// Describes the value the script threw (on the stack top).
PageFailure describeThrow(RunState& state, duk_context* ctx) {
    duk_idx_t e = duk_get_top_index(ctx);
    const PageProgram& program = *state.program;
    // The line: where the binding raised an automation error; where the
    // last throw happened; else (a syntax error found while compiling, and a
    // stop, which Duktape raises between instructions) Duktape's own line.
    bool stopped = state.engine->stopReason() != ScriptEngine::Stop::None;
    int line = state.binding->nativeErrorLine(e);
    if (line == 0 && !stopped) line = state.binding->lastThrowLine();
    if (line == 0 && duk_is_object(ctx, e)) {
        duk_get_prop_literal(ctx, e, "lineNumber");
        line = duk_get_int_default(ctx, -1, 0);
        duk_pop(ctx);
    }
    const ScriptLimits& limits = state.engine->limits();
    // The stop reason is looked at before the value itself, because a stop also arrives as a
    // thrown value and would otherwise be reported as an ordinary script error.
    switch (state.engine->stopReason()) {
        case ScriptEngine::Stop::TimeLimit:
            metrics::limitStopped(metrics::LimitStop::Time);
            return at(program, line, kHostSource, errors::kUnspecified,
                      "The page ran longer than its time limit of " +
                          formatDouble(double(limits.time.count()) / 1000.0) + " s and was stopped");
        case ScriptEngine::Stop::MemoryLimit:
            metrics::limitStopped(metrics::LimitStop::Memory);
            return at(program, line, kHostSource, errors::kUnspecified, memoryLimitReached(limits.memoryBytes));
        case ScriptEngine::Stop::ClientGone:
            return at(program, line, kHostSource, errors::kUnspecified,
                      "The page was stopped because its visitor closed the connection");
        default:
            break;
    }
    if (state.binding->isAutomationError(e)) {
        duk_get_prop_literal(ctx, e, "number");
        // Script sees the code as a signed number; the conversion brings back its bits, so
        // -2147467259 becomes 0x80004005.
        uint32_t code = uint32_t(duk_to_int32(ctx, -1));
        duk_pop(ctx);
        return at(program, line, textProperty(ctx, e, "source", ""), code,
                  withMemoryLimitNote(textProperty(ctx, e, "description", ""), limits.memoryBytes));
    }
    if (duk_is_error(ctx, e)) {
        std::string name = textProperty(ctx, e, "name", "Error");
        std::string message = textProperty(ctx, e, "message", "");
        // Syntax errors name the script line, which is not the page's line;
        // the report gives the page's line instead.
        if (name == "SyntaxError") {
            size_t cut = message.rfind(" (line ");
            if (cut != std::string::npos && message.back() == ')') message.erase(cut);
        }
        return at(program, line, std::move(name), errors::kUnspecified, std::move(message));
    }
    // Script may throw any value; a plain string or number is reported as its text.
    return at(program, line, "Error", errors::kUnspecified, duk_safe_to_string(ctx, e));
}

// Pushes the page's script as a function: the kept compiled form, else
// compiled now (and kept). False with the error pushed when it does not
// compile.
bool loadCompiled(duk_context* ctx, RunState& state) {
    // The bytecode is empty until a first compile has succeeded. Duktape does not validate what it
    // loads, so these bytes must be an unchanged dump from the same Duktape build.
    if (state.compiled && !state.compiled->bytecode.empty()) {
        const std::string& bytecode = state.compiled->bytecode;
        void* buffer = duk_push_fixed_buffer(ctx, bytecode.size());
        std::memcpy(buffer, bytecode.data(), bytecode.size());
        duk_load_function(ctx);
        return true;
    }
    const std::string& script = state.program->script;
    duk_push_lstring(ctx, script.data(), script.size());
    duk_push_string(ctx, "page");
    if (duk_pcompile(ctx, 0) != 0) return false;
    if (state.compiled) {
        // Dumping replaces the function on the stack with a buffer, so a duplicate is dumped and
        // the original stays on top for the call. The bytes are copied out before the pop, which
        // lets the buffer be collected.
        duk_dup_top(ctx);
        duk_dump_function(ctx);
        duk_size_t size = 0;
        const void* data = duk_get_buffer(ctx, -1, &size);
        CompiledPages::instance().keepBytecode(state.compiled, std::string(static_cast<const char*>(data), size));
        duk_pop(ctx);
    }
    return true;
}

// Runs inside duk_safe_call, so an error while the globals are defined returns to PageRunner::run
// instead of reaching the engine's fatal handler, which aborts the process. Errors of the page's
// script are caught here and end up in the state's failure.
duk_ret_t runProtected(duk_context* ctx, void* udata) {
    RunState& state = *static_cast<RunState*>(udata);
    JsBinding& binding = *state.binding;
    binding.defineGlobal("Response", state.context->response());
    binding.defineGlobal("Request", state.context->request());
    binding.defineGlobal("Server", state.context->server());
    defineNative(ctx, state, "$qvLit", &writeLiteral);
    defineNative(ctx, state, "$qvWrite", &writeValue);

    // The clock starts after the set-up and before compiling, so compiling counts towards the time
    // limit. Until it runs, a refused allocation is a plain error and not a memory stop.
    state.engine->startClock();
    if (!loadCompiled(ctx, state) || duk_pcall(ctx, 0) != 0) {
        // A page that ends itself also unwinds through an error; it is no failure, and leaving the
        // field empty still allows the engine to be kept.
        if (state.engine->stopReason() != ScriptEngine::Stop::PageEnded) state.failure = describeThrow(state, ctx);
    }
    return 0;
}

// Strips trailing slashes but leaves "/" whole, so that cutting the root off a path inside it
// leaves a path starting with a slash.
std::string normalRoot(const std::string& root) {
    std::string r = fs::absolute(root).lexically_normal().string();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

}  // namespace

PageResult PageRunner::run(const PageRequest& request, ResponseBody body) {
    PageResult result;
    std::string physical = fs::absolute(request.page).lexically_normal().string();
    std::string root = normalRoot(request.root.empty() ? fs::path(physical).parent_path().string() : request.root);
    // With root "/srv/site", the page "/srv/site/a/b" gets "/a/b". Under root "/" nothing is cut,
    // as the slash belongs to the path. A page outside the root gets a slash and its file name.
    std::string virtualPath = PageParser::isInside(physical, root) && physical.size() > root.size()
                                  ? physical.substr(root == "/" ? 0 : root.size())
                                  : "/" + fs::path(physical).filename().string();

    std::shared_ptr<CompiledPages::Page> page;
    try {
        page = CompiledPages::instance().get(request.page, root);
    } catch (PageFailure& failure) {
        // No context exists yet, so a bare response takes the body and the caller still gets one
        // to send.
        result.response = make<Response>();
        result.response->writeInto(std::move(body));
        result.failure = std::move(failure);
        return result;
    }
    const PageProgram& program = page->program;
    // Comes after the page is read and both paths are absolute, since a relative page path would
    // mean another file once the directory has changed. The change applies to the whole process.
    if (request.enterRoot && ::chdir(root.c_str()) != 0) {
        result.response = make<Response>();
        result.response->writeInto(std::move(body));
        result.failure = PageFailure{kHostSource, errors::kUnspecified,
                                     "The site root '" + root + "' cannot be entered: " + std::strerror(errno),
                                     request.page, 0};
        return result;
    }

    Ref<ScriptingContext> context = make<ScriptingContext>(root, virtualPath);
    result.response = context->response();
    result.response->writeInto(std::move(body));
    Ref<Request> req = context->request();
    // The method is derived from the data: any form or body text makes it POST. A caller's
    // variable can still override it below.
    bool posted = !request.form.empty() || !request.body.empty();
    req->setServerVariable("PATH_TRANSLATED", physical);
    req->setServerVariable("SCRIPT_NAME", virtualPath);
    req->setServerVariable("PATH_INFO", virtualPath);
    req->setServerVariable("QUERY_STRING", request.query);
    req->setServerVariable("REQUEST_METHOD", posted ? "POST" : "GET");
    for (const auto& [name, value] : request.variables) req->setServerVariable(name, value);
    req->setQueryString(request.query);
    req->setForm(request.form);
    req->setBody(request.body);

    std::unique_ptr<PageEngine> pageEngine = PageEngine::take(request.limits);
    if (!pageEngine) {
        result.failure = PageFailure{kHostSource, errors::kUnspecified,
                                     "The memory limit is too small to start the script engine", request.page, 0};
        // The context was already set up, so the page is ended even though no script ran.
        context->endPage();
        return result;
    }
    ScriptEngine& engine = pageEngine->engine();
    RunState state;
    state.binding = &pageEngine->binding();
    state.engine = &engine;
    state.context = context.get();
    state.program = &program;
    // Left null when pages are not kept, which makes loadCompiled compile the script and drop the
    // bytecode.
    if (CompiledPages::instance().enabled()) state.compiled = page;
    // A failure already described by the protected call is kept, as it carries the page's line.
    if (duk_safe_call(engine.context(), &runProtected, &state, 0, 1) != 0 && !state.failure) {
        // Setting the engine up failed (out of memory, in practice).
        state.failure = PageFailure{kHostSource, errors::kUnspecified,
                                    std::string("The script engine failed: ") +
                                        duk_safe_to_string(engine.context(), -1),
                                    request.page, 0};
    }
    // Must precede giveBack, because ending the page may still need the engine. An error raised
    // here has no script line of its own and is placed at the program's last line.
    try {
        context->endPage();
    } catch (Error& e) {
        if (!state.failure)
            state.failure = at(program, int(program.lines.size()), e.source(), e.code(), e.description());
    }
    PageEngine::giveBack(std::move(pageEngine), !state.failure);
    result.failure = std::move(state.failure);
    return result;
}

}  // namespace qv
