// The late-bound call helper: each call reaches the member as the right
// kind with its argument, every call on an empty reference raises 91, and
// the reused argument list lends a text back and survives a callee that
// calls back through it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/automation/class_info.h"
#include "platform/automation/late_bound.h"
#include "tests/support/error_of.h"

namespace qv {
namespace {

// The list that Recorder::appendTwice calls back through.
late_bound::ArgumentList* sharedList = nullptr;

// Turns each late-bound call into something visible: texts gather in Value, Target holds an
// object, and Item answers with its index. It has both a let and a set property, so that a call
// arriving as the wrong kind would find no matching member.
class Recorder : public Object {
public:
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<Recorder>("Recorder", "Test.Recorder")
                                          .get<&Recorder::value>("Value")
                                          .let<&Recorder::setValue>("Value")
                                          .get<&Recorder::target>("Target")
                                          .set<&Recorder::setTarget>("Target")
                                          .get<&Recorder::itemAt>("Item")
                                          .method<&Recorder::clear>("Clear")
                                          .method<&Recorder::append>("Append")
                                          .method<&Recorder::appendTwice>("AppendTwice")
                                          .build();
        return info;
    }

    std::string value() const { return value_; }
    void setValue(const std::string& v) { value_ = v; }
    Ref<Object> target() const { return target_; }
    void setTarget(const Ref<Object>& t) { target_ = t; }
    std::string itemAt(int32_t i) const { return "item " + std::to_string(i); }
    void clear() { value_.clear(); }
    // Adds to the text instead of replacing it, so that a lost or repeated call changes the
    // result.
    void append(const std::string& text) { value_ += text; }
    // Calls Append of its Target twice through the shared list, while the
    // call that reached it still holds that list.
    void appendTwice(const std::string& text) {
        // This call reuses the list that still carries this method's own argument. The second call
        // sends text again, so it comes out right only if the first left the outer argument
        // intact.
        sharedList->call(target_, "Append", MemberKind::Method, Variant(text));
        sharedList->call(target_, "Append", MemberKind::Method, Variant(text));
    }

private:
    std::string value_;
    // A counted reference: a Recorder that is its own Target keeps itself alive until the property
    // is cleared.
    Ref<Object> target_;
};

// Goes through each way of calling, with and without an argument, and through both methods of the
// argument list. Every one must raise the same code and text, whichever member was named.
TEST(LateBound, EveryCallOnAnEmptyReferenceRaises91) {
    const Ref<Object> none;
    late_bound::ArgumentList list;
    std::string text = "kept";
    const std::function<void()> calls[] = {
        [&] { late_bound::object(Variant::nothing()); },
        [&] { late_bound::read(none, "Value"); },
        [&] { late_bound::read(none, "Item", Variant(1)); },
        [&] { late_bound::invokeMethod(none, "Clear"); },
        [&] { late_bound::invokeMethod(none, "Append", Variant("x")); },
        [&] { late_bound::let(none, "Value", Variant("x")); },
        [&] { late_bound::set(none, "Target", none); },
        [&] { list.call(none, "Append", MemberKind::Method, Variant("x")); },
        [&] { list.callLending(none, "Append", MemberKind::Method, text); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        // The index tells which entry of the table failed, as the lambdas have no names.
        SCOPED_TRACE(i);
        const Error e = testing::errorOf(calls[i]);
        EXPECT_EQ(e.code(), 91u);
        EXPECT_EQ(e.description(), "Object variable not set");
    }
    // The last entry lent this text to a call that raised, and the caller must still have it
    // afterwards.
    EXPECT_EQ(text, "kept");
}

TEST(LateBound, CallsReachTheMemberAsTheirKind) {
    Ref<Recorder> recorder = make<Recorder>();
    // Both references hold the same object: target is for calls by name, recorder for direct
    // access to the class.
    const Ref<Object> target(recorder);
    late_bound::let(target, "Value", Variant("abc"));
    EXPECT_EQ(late_bound::read(target, "Value").toText(), "abc");
    late_bound::invokeMethod(target, "Append", Variant("def"));
    EXPECT_EQ(late_bound::text(target, "Value"), "abcdef");
    late_bound::invokeMethod(target, "Clear");
    EXPECT_EQ(late_bound::text(target, "Value"), "");
    EXPECT_EQ(late_bound::read(target, "Item", Variant(7)).toText(), "item 7");
    // Uses the object itself as the value, so that the pointer comparison below shows the
    // reference passed through unchanged rather than copied.
    late_bound::set(target, "Target", target);
    EXPECT_EQ(late_bound::read(target, "Target").toObject().get(), target.get());
    // Breaks the reference from the object to itself, without which it would never be released. It
    // also shows that an empty reference is a valid value to set; only the object being called
    // must not be empty.
    late_bound::set(target, "Target", Ref<Object>());
}

TEST(LateBound, ArgumentListLendsTextsAndSurvivesCallBacks) {
    Ref<Recorder> recorder = make<Recorder>();
    const Ref<Object> target(recorder);
    std::string text = "line";
    late_bound::ArgumentList list;
    list.callLending(target, "Append", MemberKind::Method, text);
    // Lends the same text a second time: had the first call not given it back, the value would not
    // be "lineline".
    list.callLending(target, "Append", MemberKind::Method, text);
    EXPECT_EQ(text, "line");
    EXPECT_EQ(recorder->value(), "lineline");

    // A second object receives the nested calls, so its value holds only what came through the
    // shared list.
    Ref<Recorder> other = make<Recorder>();
    recorder->setTarget(other);
    // Points at a local list, so it is set just for this one call and cleared before the list goes
    // out of scope.
    sharedList = &list;
    // Three calls use one list here: AppendTwice, and within it two calls of Append, each adding
    // "ab", which makes "abab".
    list.call(target, "AppendTwice", MemberKind::Method, Variant("ab"));
    sharedList = nullptr;
    recorder->setTarget(nullptr);
    EXPECT_EQ(other->value(), "abab");
}

}  // namespace
}  // namespace qv
