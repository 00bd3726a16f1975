// The JavaScript binding in-process, against a small class registered by
// the test: value mapping both ways, by-reference arguments, assignments
// with arguments, and the engine's stops.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "host/js_binding.h"
#include "host/page_runner.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/platform_errors.h"

namespace qv {
namespace {

// Runs small pages in-process against a purpose-built object and compares the text each one writes
// with a literal. The fixture registers that object's class by name, and its run() starts every
// page by creating an instance as p, so the page snippets use p without declaring it. Success and
// failure both come back as one string, which lets the same assertion check ordinary output,
// script errors and engine stops. The object's members either report how an argument arrived or
// return a chosen kind of value, covering both directions of the mapping.
const char* typeName(VarType t) {
    // Indexed by the enumerator's number, so the order must follow VarType and t must lie in 0 to
    // 9.
    static const char* const names[] = {"Empty", "Null", "I2", "I4", "R8", "Bool", "Date", "Text", "Object", "Omitted"};
    return names[int(t)];
}

// Members with in/out arguments, indexed properties and every value type.
class Probe final : public Object {
public:
    // The int32_t& forces a conversion on the way in and a write back afterwards: a cell holding
    // '9' arrives as 9 and ends as the number 10.
    void bump(int32_t& n) { ++n; }
    void swap(Variant& a, Variant& b) { std::swap(a, b); }
    std::string typeOf(const Variant& v) { return typeName(v.type()); }
    Variant make(const std::string& kind) {
        if (kind == "empty") return Variant();
        if (kind == "null") return Variant::null();
        if (kind == "i2") return Variant(int16_t(-7));
        if (kind == "r8") return Variant(2.5);
        if (kind == "bool") return Variant(true);
        // Script months count from 0, so this February date reads back as "2024-1 13" in the
        // mapping test.
        if (kind == "date") return Variant(dateFromParts(2024, 2, 29, 13, 14, 15));
        if (kind == "nothing") return Variant::nothing();
        return Variant(kind);
    }
    // Valid indexes are 0 to 2; the throw sits inside the conditional expression, so a bad index
    // never reaches the array.
    std::string slot(int32_t i) const { return i >= 0 && i < 3 ? slots_[i] : throw errors::badIndex(); }
    void setSlot(int32_t i, const std::string& v) {
        if (i < 0 || i >= 3) throw errors::badIndex();
        slots_[i] = v;
    }
    Ref<Object> target() const { return target_; }
    void setTarget(const Ref<Object>& t) { target_ = t; }
    // Counts the arguments that really arrived. An undefined in script counts as omitted, so
    // Count(1, undefined) gives 1.
    int32_t count(const Variant& a, const Variant& b) { return int32_t(!a.isOmitted()) + int32_t(!b.isOmitted()); }

    // The table is built on the first call and shared by all instances. Slot is registered twice,
    // as a getter and as a let whose assigned value is the last parameter. Making it the default
    // member is what lets p(2) and $let with an empty name reach it.
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<Probe>("Probe", "Test.Probe")
                                          .method<&Probe::bump>("Bump", {byRef("n")})
                                          .method<&Probe::swap>("Swap", {byRef("a"), byRef("b")})
                                          .method<&Probe::typeOf>("TypeOf", {byVal("v")})
                                          .method<&Probe::make>("Make", {byVal("kind")})
                                          .get<&Probe::slot>("Slot", {byVal("i")})
                                          .let<&Probe::setSlot>("Slot", {byVal("i"), byVal("v")})
                                          .get<&Probe::target>("Target")
                                          .set<&Probe::setTarget>("Target", {byRef("t")})
                                          .method<&Probe::count>("Count", {optionalByVal("a"), optionalByVal("b")})
                                          .defaultMember("Slot")
                                          .build();
        return info;
    }

private:
    // Slots start as empty text, which the Target test relies on. The bound 3 is repeated in slot
    // and setSlot and must change with it.
    std::string slots_[3];
    Ref<Object> target_;
};

class BindingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComponentRegistry::instance().add("Test.Probe", [] { return Ref<Object>(make<Probe>()); });
    }
    // Runs `source` as a page and returns its output ("!" + the error report
    // when it failed).
    std::string run(const std::string& source, ScriptLimits limits = {}) {
        // Must be a writable array, because mkstemp replaces the X's in place with the name it
        // created.
        char name[] = "/tmp/qv-binding-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        close(fd);
        // The temporary stream is destroyed at the end of this statement, which flushes the file
        // before the runner reads it. No newline follows the prefix, so line numbers in source
        // stay unshifted.
        std::ofstream(name, std::ios::binary) << "<% var p = Server.CreateObject(\"Test.Probe\"); %>" << source;
        PageRequest request;
        request.page = name;
        request.limits = limits;
        PageResult result = PageRunner::run(request);
        std::remove(name);
        if (!result.failure) return result.response->body();
        std::string report = result.failure->report();
        // Keeps the first two lines of the report: the inner find locates the first newline, the
        // outer one the second. With fewer newlines the search ends in npos and the whole report
        // is kept.
        return "!" + report.substr(0, report.find('\n', report.find('\n') + 1));
    }
};

TEST_F(BindingTest, ValuesMapToScriptAndBack) {
    struct Case {
        const char* expr;
        const char* expected;
    } cases[] = {
        // script -> automation
        {"p.TypeOf(1)", "I4"},
        {"p.TypeOf(-2147483648)", "I4"},
        {"p.TypeOf(2147483648)", "R8"},
        {"p.TypeOf(1.5)", "R8"},
        {"p.TypeOf(true)", "Bool"},
        {"p.TypeOf('x')", "Text"},
        {"p.TypeOf(null)", "Null"},
        {"p.TypeOf(new Date(0))", "Date"},
        {"p.TypeOf(p)", "Object"},
        {"p.TypeOf(ByRef(3))", "I4"},
        {"p.Count(1)", "1"},
        {"p.Count(1, undefined)", "1"},
        {"p.Count(undefined, 2)", "2"},
        // automation -> script
        {"typeof p.Make('empty')", "undefined"},
        {"p.Make('null') === null", "True"},
        {"p.Make('nothing') === null", "True"},
        {"p.Make('i2') + 1", "-6"},
        {"p.Make('r8') * 2", "5"},
        {"p.Make('bool') === true", "True"},
        {"p.Make('date').getFullYear() + '-' + p.Make('date').getMonth() + ' ' + p.Make('date').getHours()",
         "2024-1 13"},
        {"typeof p", "function"},
        // writing converts as automation text
        {"true", "True"},
        {"false", "False"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"p.Make('date')", "2024-02-29 13:14:15"},
    };
    // Each expression gets a fresh page and is written with <%= %>, so a boolean result is
    // compared as "True", not "true".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(run(std::string("<%= ") + c.expr + " %>"), c.expected);
    }
}

TEST_F(BindingTest, ByRefCellsSeeInOutArguments) {
    EXPECT_EQ(run("<% var n = ByRef(41); p.Bump(n); %><%= n.value %>"), "42");
    // A cell that holds text is converted to the member's type and back.
    EXPECT_EQ(run("<% var n = ByRef('9'); p.Bump(n); %><%= typeof n.value %> <%= n.value %>"), "number 10");
    // b reading x proves the swap took place. The False shows that the object handed back is not
    // identical to p under ===, so identity can't be used to check it.
    EXPECT_EQ(run("<% var a = ByRef('x'), b = ByRef(p); p.Swap(a, b); %><%= a.value === p %> <%= b.value %>"),
              "False x");
    // Without a cell the argument goes by value and nothing changes.
    EXPECT_EQ(run("<% var n = 41; p.Bump(n); %><%= n %>"), "41");
}

TEST_F(BindingTest, AssignmentsWithArguments) {
    // The value comes last, after the index: 'b' goes to slot 1 and 'c' to slot 2.
    EXPECT_EQ(run("<% p.$let('Slot', 1, 'b'); p.$let('', 2, 'c'); %><%= p.Slot(1) %><%= p(2) %>"), "bc");
    EXPECT_EQ(run("<% p.Target = p; %><%= p.Target.Slot(0) === '' %><% p.Target = null; %><%= p.Target === null %>"),
              "TrueTrue");
    EXPECT_EQ(run("<% p.$set('Target', p); p.$set('Target', null); %><%= p.Target === null %>"), "True");
    // Index 5 is outside 0 to 2, so setSlot throws, and script sees number 9 with the class's
    // registered name as the source.
    EXPECT_EQ(run("<% try { p.$let('Slot', 5, 'x'); } catch (e) { Response.Write(e.number + ' ' + e.source); } %>"),
              "9 Test.Probe");
}

TEST_F(BindingTest, ErrorsCarryNumberSourceAndDescription) {
    EXPECT_EQ(run("<% try { p.Nope(); } catch (e) { Response.Write([e.number, e.source, e.description === e.message, "
                  "e instanceof Error].join('|')); } %>"),
              "438|Test.Probe|true|true");
    // What the page made stays alive while script holds it and goes with it.
    int64_t before = Object::liveCount();
    run("<% var keep = []; for (var i = 0; i < 100; ++i) keep.push(Server.CreateObject('Test.Probe')); %>");
    // The page result is local to run() and already gone here, so the 100 kept objects and p must
    // all have been released for the counts to match.
    EXPECT_EQ(Object::liveCount(), before);
}

TEST_F(BindingTest, StopsCannotBeCaught) {
    // Response.End counts as a normal finish, so its expected text has no "!"; neither the catch,
    // the finally nor the trailing b may add output. The memory case allows 10000 ms so that the
    // 16 MiB limit is reached before the time limit.
    struct Case {
        const char* page;
        int timeMs;
        int memoryMiB;
        const char* expected;
    } cases[] = {
        {"a<% try { Response.End(); } catch (e) { Response.Write('caught'); } finally { Response.Write('f'); } %>b",
         1000, 16, "a"},
        {"<% try { for (;;) {} } catch (e) { Response.Write('caught'); } finally { Response.Write('f'); } %>", 100, 16,
         "!Quorvel.Page error '80004005'\nThe page ran longer than its time limit of 0.1 s and was stopped"},
        // The catch block would loop until the time limit; it never runs.
        {"<% var a = []; try { for (;;) a.push('some text ' + a.length); } catch (e) { for (;;) {} } %>", 10000, 16,
         "!Quorvel.Page error '80004005'\nThe page used more memory than its limit of 16 MiB and was stopped (raise "
         "it with --memory-limit MIB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ScriptLimits limits;
        limits.time = std::chrono::milliseconds(c.timeMs);
        // Shifting by 20 turns MiB into bytes: 16 becomes 16777216. The cast comes first so the
        // shift is done in size_t rather than int.
        limits.memoryBytes = size_t(c.memoryMiB) << 20;
        EXPECT_EQ(run(c.page, limits), c.expected);
    }
}

}  // namespace
}  // namespace qv
