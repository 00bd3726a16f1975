// A worker's script engine serving page after page, in-process: no page
// sees what an earlier one left (globals, built-ins and their prototypes,
// the binding's own objects), a stopped or failed page is followed by a
// fresh engine, a clean page's engine is kept, and the page objects still
// see OnStartPage and OnEndPage on a kept engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "host/compiled_pages.h"
#include "host/page_engine.h"
#include "host/page_runner.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"

namespace qv {
namespace {

// Counts its OnStartPage and OnEndPage calls.
class PageWatch final : public Object {
public:
    static inline int started = 0, ended = 0;
    void onStartPage(const Ref<Object>&) { ++started; }
    void onEndPage() { ++ended; }
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<PageWatch>("PageWatch", "Test.PageWatch")
                                          .method<&PageWatch::onStartPage>("OnStartPage")
                                          .method<&PageWatch::onEndPage>("OnEndPage")
                                          .build();
        return info;
    }
};

class EngineReuseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComponentRegistry::instance().add("Test.PageWatch", [] { return Ref<Object>(make<PageWatch>()); });
    }
    void SetUp() override {
        PageEngine::keepAcrossPages(true);
        CompiledPages::instance().enable(true);
    }
    void TearDown() override {
        PageEngine::keepAcrossPages(false);
        CompiledPages::instance().enable(false);
        for (const std::string& page : pages_) std::remove(page.c_str());
    }
    // Runs `source` as a page with the same limits every time (a kept engine
    // serves only pages with its limits); the output, or "!" and the first
    // two lines of the error report.
    std::string run(const std::string& source) {
        char name[] = "/tmp/qv-reuse-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        std::ofstream(name, std::ios::binary) << source;
        pages_.push_back(name);
        PageRequest request;
        request.page = name;
        request.limits.time = std::chrono::milliseconds(500);
        request.limits.memoryBytes = size_t(16) << 20;
        PageResult result = PageRunner::run(request);
        if (!result.failure) return result.response->body();
        std::string report = result.failure->report();
        return "!" + report.substr(0, report.find('\n', report.find('\n') + 1));
    }
    std::vector<std::string> pages_;
};

// What a page may leave behind and the expression that sees it from the
// next page. `kept`: the engine may serve the next page (what the page did
// is undone exactly); otherwise the next page gets a new one.
struct Leftover {
    const char* name;
    const char* page;
    const char* seen;
    bool kept;
};

const Leftover kLeftovers[] = {
    {"var", "<% var leftVar = 1; %>", "typeof leftVar != 'undefined'", true},
    {"function", "<% function leftFunction() {} %>", "typeof leftFunction != 'undefined'", true},
    {"implicit global", "<% leftImplicit = 1; %>", "typeof leftImplicit != 'undefined'", true},
    {"global by defineProperty",
     "<% Object.defineProperty(this, 'leftDefined', {value: 1, enumerable: true}); %>",
     "typeof leftDefined != 'undefined'", true},
    {"global getter", "<% Object.defineProperty(this, 'leftGetter', {get: function () { return 1; }}); %>",
     "typeof leftGetter != 'undefined'", true},
    {"global cycle holding a page object", "<% var leftCycle = {r: Response}; leftCycle.self = leftCycle; %>",
     "typeof leftCycle != 'undefined'", true},
    {"replaced global", "<% escape = function () { return 'left'; }; %>", "escape('a') == 'left'", false},
    {"redefined global", "<% Object.defineProperty(this, 'isNaN', {value: 1}); %>", "isNaN === 1", false},
    {"deleted global", "<% delete this.decodeURI; %>", "typeof decodeURI == 'undefined'", false},
    {"frozen global object", "<% Object.freeze(this); %>", "Object.isFrozen(this)", false},
    {"Array.prototype", "<% Array.prototype.leftMethod = function () {}; %>", "[].leftMethod", false},
    {"Array.prototype item", "<% Array.prototype[0] = 'left'; %>", "[][0] == 'left'", false},
    {"Array.prototype length", "<% Array.prototype.length = 2; %>", "Array.prototype.length != 0", false},
    {"Object.prototype", "<% Object.prototype.leftProperty = 1; %>", "({}).leftProperty", false},
    {"Object.prototype getter",
     "<% Object.defineProperty(Object.prototype, 'leftGet', {get: function () { return 1; }}); %>",
     "({}).leftGet", false},
    {"String.prototype.x", "<% String.prototype.x = 1; %>", "''.x", false},
    {"symbol key", "<% Array.prototype[Symbol.for('left')] = 1; %>", "[][Symbol.for('left')]", false},
    {"Math.x", "<% Math.x = 1; %>", "Math.x", false},
    {"JSON.x", "<% JSON.x = 1; %>", "JSON.x", false},
    {"replaced built-in function", "<% Math.max = function () { return -1; }; %>", "Math.max(1, 2) != 2", false},
    {"deleted built-in function", "<% delete JSON.stringify; %>", "typeof JSON.stringify != 'function'", false},
    {"built-in function's own property", "<% Array.prototype.push.left = 1; %>", "[].push.left", false},
    {"changed property flags", "<% Object.defineProperty(Math, 'abs', {enumerable: true}); %>",
     "Object.keys(Math).length != 0", false},
    {"Object.freeze of a built-in", "<% Object.freeze(Math); %>", "Object.isFrozen(Math)", false},
    {"Object.seal of a prototype", "<% Object.seal(Date.prototype); %>", "Object.isSealed(Date.prototype)", false},
    {"non-extensible built-in", "<% Object.preventExtensions(JSON); %>", "!Object.isExtensible(JSON)", false},
    {"changed prototype", "<% Object.setPrototypeOf(Math, Array.prototype); %>",
     "Object.getPrototypeOf(Math) !== Object.prototype", false},
    {"Date.prototype's time value", "<% Date.prototype.setTime(5); %>", "Date.prototype.getTime() === 5", false},
    {"typed array prototype item", "<% Uint8Array.prototype[0] = 7; %>", "Uint8Array.prototype[0] === 7", false},
    {"Buffer.prototype item", "<% Buffer.prototype[0] = 7; %>", "Buffer.prototype[0] === 7", false},
    {"Error.prototype", "<% Error.prototype.name = 'Left'; %>", "new Error('x').name != 'Error'", false},
    {"Function.prototype", "<% Function.prototype.left = 1; %>", "(function () {}).left", false},
    {"a value reached through a built-in", "<% Object.getPrototypeOf(Object.prototype.toString).left = 1; %>",
     "Function.prototype.left", false},
    {"Enumerator.prototype", "<% Enumerator.prototype.left = 1; %>", "Enumerator.prototype.left", false},
    {"ByRef", "<% ByRef.left = 1; %>", "ByRef.left", false},
    {"member function prototype", "<% Object.getPrototypeOf(Request.QueryString).left = 1; %>",
     "Object.getPrototypeOf(Request.QueryString).left", false},
    {"object identity function", "<% Response.valueOf.left = 1; %>", "Response.valueOf.left", false},
    {"stopped by an error", "<% leftBeforeError = 1; Array.prototype.leftError = 1; null.x; %>",
     "typeof leftBeforeError != 'undefined' || [].leftError", false},
    {"stopped by the time limit", "<% leftBeforeLimit = 1; String.prototype.leftSpin = 1; while (true) {} %>",
     "typeof leftBeforeLimit != 'undefined' || ''.leftSpin", false},
    {"stopped by the memory limit",
     "<% leftBeforeMemory = 1; var hog = []; while (true) hog.push(new Array(1000).join('x') + hog.length); %>",
     "typeof leftBeforeMemory != 'undefined' || typeof hog != 'undefined'", false},
    {"ended by Response.End", "<% leftBeforeEnd = 1; Response.End(); %>", "typeof leftBeforeEnd != 'undefined'",
     true},
};

TEST_F(EngineReuseTest, NoPageSeesWhatAnEarlierPageLeft) {
    const std::string clean = "<%= 1 %>";
    for (const Leftover& c : kLeftovers) {
        SCOPED_TRACE(c.name);
        // A clean page first, so that the engine is a kept one.
        ASSERT_EQ(run(clean), "1");
        const uint64_t before = ScriptEngine::heapsMade();
        run(c.page);
        EXPECT_EQ(ScriptEngine::heapsMade(), before) << "the page itself ran on the kept engine";
        EXPECT_EQ(run(std::string("<%= (") + c.seen + ") ? 'left' : 'clean' %>"), "clean");
        EXPECT_EQ(ScriptEngine::heapsMade() == before, c.kept) << "a new engine after the page";
    }
}

TEST_F(EngineReuseTest, ACleanEngineServesPageAfterPage) {
    const std::string page = "<% var n = 0; for (var i = 0; i < 10; ++i) n += i; function f() {} %><%= n %>";
    ASSERT_EQ(run(page), "45");
    const uint64_t before = ScriptEngine::heapsMade();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(run(page), "45");
    EXPECT_EQ(ScriptEngine::heapsMade(), before);
}

TEST_F(EngineReuseTest, ErrorsReadTheSameOnAKeptEngine) {
    // Each page is its own file: the errors name the page and the line.
    const std::string failing =
        "<p>\n<% var t = Server.CreateObject('No.Such'); %>\n<% [].x.y; %>";
    PageEngine::keepAcrossPages(false);
    const std::string fresh = run(failing);
    PageEngine::keepAcrossPages(true);
    ASSERT_EQ(run("<%= 2 %>"), "2");
    std::string kept = run(failing);
    ASSERT_NE(fresh.find("No.Such"), std::string::npos) << fresh;
    EXPECT_EQ(kept.substr(kept.find('\n')), fresh.substr(fresh.find('\n')));
    EXPECT_EQ(run("<% try { Server.CreateObject('No.Such'); } catch (e) { %><%= e.number %>|<%= e.source %>|<%= "
                  "e.description %><% } %>"),
              run("<% try { Server.CreateObject('No.Such'); } catch (e) { %><%= e.number %>|<%= e.source %>|<%= "
                  "e.description %><% } %>"));
}

TEST_F(EngineReuseTest, PageObjectsStartAndEndOnAKeptEngine) {
    ASSERT_EQ(run("<%= 3 %>"), "3");
    PageWatch::started = PageWatch::ended = 0;
    const uint64_t before = ScriptEngine::heapsMade();
    const int64_t live = Object::liveCount();
    // The object is also held by a cycle of script objects, which only a
    // collection frees: it must not outlive its page all the same.
    const std::string page =
        "<% var w = Server.CreateObject('Test.PageWatch'); var c = {w: w}; c.c = c; %>ok";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(run(page), "ok");
    EXPECT_EQ(ScriptEngine::heapsMade(), before);
    EXPECT_EQ(PageWatch::started, 3);
    EXPECT_EQ(PageWatch::ended, 3);
    EXPECT_EQ(Object::liveCount(), live);
}

}  // namespace
}  // namespace qv
