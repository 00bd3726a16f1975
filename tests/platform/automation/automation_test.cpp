// The automation layer: conversions, member tables and invoke, by-reference
// arguments, default members, errors, the keyed collection, release.
#include <gtest/gtest.h>

#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/enumerator.h"
#include "platform/automation/keyed_collection.h"
#include "platform/automation/library_error.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/variant.h"

namespace qv {
namespace {

// Passes only if f raises an Error with exactly this code. The source is compared only when one is
// given, and an exception of another type is not caught here, so it fails the calling test.
void expectError(uint32_t number, const std::function<void()>& f, const std::string& source = "") {
    try {
        f();
        ADD_FAILURE() << "no error raised";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), number) << e.description();
        if (!source.empty()) {
            EXPECT_EQ(e.source(), source);
        }
    }
}

TEST(Conversions, ToText) {
    // A date at midnight is written without its time, and a default Date is the zero day,
    // 1899-12-30. Whole numbers and doubles carry no padding: 0.1 stays 0.1.
    struct Case {
        Variant value;
        std::string text;
    } cases[] = {
        {Variant(), ""},
        {Variant(int32_t(-42)), "-42"},
        {Variant(int16_t(7)), "7"},
        {Variant(0.1), "0.1"},
        {Variant(1e21), "1e+21"},
        {Variant(2.5), "2.5"},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant("abc"), "abc"},
        {Variant(dateFromParts(2024, 2, 29, 0, 0, 0)), "2024-02-29"},
        {Variant(dateFromParts(1999, 12, 31, 23, 59, 58)), "1999-12-31 23:59:58"},
        {Variant(Date{}), "1899-12-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.value.toText(), c.text);
    }
    // Null is not the same as an empty Variant: the empty one becomes an empty text, Null raises.
    expectError(errors::kInvalidUseOfNull, [] { Variant::null().toText(); });
}

TEST(Conversions, ToIntegers) {
    // Halves go to the even neighbour, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2; numbers
    // written as text follow the same rule, so "4.5" gives 4. True is -1, not 1.
    struct Case {
        Variant value;
        int32_t i4;
    } cases[] = {
        {Variant(" 12 "), 12}, {Variant("-3"), -3},    {Variant(2.5), 2},      {Variant(3.5), 4},
        {Variant(-2.5), -2},   {Variant("1e3"), 1000}, {Variant(true), -1},    {Variant(), 0},
        {Variant("4.5"), 4},   {Variant("+7"), 7},     {Variant(int16_t(-9)), -9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toText());
        EXPECT_EQ(c.value.toI4(), c.i4);
    }
    // Spaces around a number are accepted, but the rest of the text must be one decimal number:
    // trailing letters, a doubled sign or a hexadecimal prefix are a type mismatch, not a partial
    // result.
    for (const char* bad : {"", "abc", "1x", "--1", "0x10", " "}) {
        SCOPED_TRACE(bad);
        expectError(errors::kTypeMismatch, [&] { Variant(bad).toI4(); });
    }
    // One past the largest 32-bit value. A number that is well formed but too large is an
    // overflow, not a type mismatch.
    expectError(errors::kOverflow, [] { Variant("2147483648").toI4(); });
    expectError(errors::kOverflow, [] { Variant(1e300).toI4(); });
    EXPECT_EQ(Variant("-2147483648").toI4(), INT32_MIN);
    EXPECT_EQ(Variant(int32_t(32767)).toI2(), 32767);
    // The 16-bit range ends at 32767, so the first value beyond it raises rather than wrapping to
    // -32768.
    expectError(errors::kOverflow, [] { Variant(int32_t(32768)).toI2(); });
    expectError(errors::kInvalidUseOfNull, [] { Variant::null().toI4(); });
}

TEST(Conversions, BoolDateAndObjects) {
    // Text may be the word true or false, with spaces around it, or a number, where "-1" counts as
    // true. Other words such as "yes" are refused rather than taken as false.
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant(" False ").toBool());
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_FALSE(Variant(int32_t(0)).toBool());
    expectError(errors::kTypeMismatch, [] { Variant("yes").toBool(); });
    Date d = Variant("2020-01-02 03:04:05").toDate();
    EXPECT_EQ(formatDate(d), "2020-01-02 03:04:05");
    // Going to a Date and back must return the very same second, so neither direction may lose a
    // fraction by cutting it off.
    EXPECT_EQ(unixTimeFromDate(dateFromUnixTime(1700000000)), 1700000000);
    // Nothing and an empty Variant both convert to a null object without an error; it is asking
    // Nothing for a text that raises.
    EXPECT_EQ(Variant::nothing().toObject(), nullptr);
    EXPECT_EQ(Variant().toObject(), nullptr);
    expectError(errors::kTypeMismatch, [] { Variant("x").toObject(); });
    expectError(errors::kObjectNotSet, [] { Variant::nothing().toText(); });
}

// A small class exercising every kind of member.
class Probe final : public Object {
public:
    // The fields are public so that the tests can compare what a call by name left behind without
    // going through the member table again.
    std::string name_ = "probe";
    // The key most recently passed to Properties, by reading or by writing; it shows that a call
    // without a member name arrived there.
    std::string lastKey_;
    // One value for all keys: reading Properties returns whatever was stored last, under any key.
    Variant stored_;
    const std::string& name() const { return name_; }
    void setName(const std::string& v) { name_ = v; }
    // In/out: appends "!" to the caller's text.
    bool shout(std::string& text) {
        text += "!";
        return true;
    }
    // Tells an argument left out apart from one that was passed, which an ordinary empty value
    // could not show.
    std::string optionalArgs(const Variant& a, const Variant& b) {
        return std::string(a.isOmitted() ? "omitted" : a.toText()) + "," + (b.isOmitted() ? "omitted" : b.toText());
    }
    Variant property(const std::string& key) {
        lastKey_ = key;
        return stored_;
    }
    void setProperty(const std::string& key, const Variant& value) {
        lastKey_ = key;
        stored_ = value;
    }
    Ref<Enumerator> newEnum() { return Enumerator::create({Variant("a"), Variant("b")}); }
    // Returns another counted reference to this same object, so a call passed on through Self
    // records its key in the Probe it started from.
    Ref<Probe> self() { return Ref<Probe>::share(this); }
    const ClassInfo& classInfo() const override {
        // Built once, on the first call, and shared by all Probes. The order of the chain matters:
        // Name comes first and must stay the first member listed. A getter and a setter registered
        // under one name form one property with one id.
        static const ClassInfo info = ClassBuilder<Probe>("Probe", "Test.Probe")
                                          .get<&Probe::name>("Name")
                                          .let<&Probe::setName>("Name", {byRef("v")})
                                          .method<&Probe::shout>("Shout", {byRef("text")})
                                          .method<&Probe::optionalArgs>("Opt", {optionalByRef("a"), optionalByRef("b")})
                                          .get<&Probe::property>("Properties", {byRef("sKey")})
                                          .let<&Probe::setProperty>("Properties", {byRef("sKey"), byRef("value")})
                                          .get<&Probe::self>("Self")
                                          .get<&Probe::newEnum>("NewEnum")
                                          .defaultMember("Properties")
                                          .enumeratorMember("NewEnum")
                                          .build();
        return info;
    }
};

TEST(Invoke, MembersByNameInAnyCase) {
    Ref<Probe> p = make<Probe>();
    EXPECT_EQ(p->get("NAME").toText(), "probe");
    p->let("name", Variant("x"));
    EXPECT_EQ(p->name_, "x");
    // The arguments sit in a named vector because invoke writes changes back into it: "hi" goes in
    // and "hi!" is read from args[0] afterwards.
    std::vector<Variant> args{Variant("hi")};
    EXPECT_TRUE(p->invoke("shout", MemberKind::Method, args).toBool());
    EXPECT_EQ(args[0].toText(), "hi!") << "in/out argument written back";
    // Both parameters are declared optional, so missing ones arrive marked as omitted instead of
    // raising a wrong argument count.
    EXPECT_EQ(p->call("Opt", {}).toText(), "omitted,omitted");
    EXPECT_EQ(p->call("Opt", {Variant(int32_t(1))}).toText(), "1,omitted");
}

TEST(Invoke, DefaultMemberAndDispIds) {
    Ref<Probe> p = make<Probe>();
    // For an assignment the new value is the last argument, after the property's own: "KEY" is the
    // key and 5 the value.
    std::vector<Variant> set{Variant("KEY"), Variant(int32_t(5))};
    p->invoke("", MemberKind::Let, set);
    EXPECT_EQ(p->lastKey_, "KEY");
    std::vector<Variant> get{Variant("KEY")};
    // Reading a property with the Method kind is allowed: it falls to the getter, as the call
    // syntax obj("KEY") needs.
    EXPECT_EQ(p->invoke("", MemberKind::Method, get).toI4(), 5);
    // A property without arguments passes arguments on to the default
    // member of its value.
    std::vector<Variant> through{Variant("other")};
    p->invoke("Self", MemberKind::Method, through);
    EXPECT_EQ(p->lastKey_, "other");
    // The object's default value is its default member read without arguments.
    const ClassInfo& info = p->classInfo();
    // Naming a member as default or enumerator gives it the reserved id that callers look for.
    EXPECT_EQ(info.find("properties", MemberKind::Get)->dispId, kDispIdDefault);
    EXPECT_EQ(info.find("NewEnum", MemberKind::Get)->dispId, kDispIdNewEnum);
    EXPECT_TRUE(info.find("NewEnum", MemberKind::Get)->hidden);
    EXPECT_EQ(info.find("Name", MemberKind::Let)->dispId, info.find("Name", MemberKind::Get)->dispId);
    EXPECT_EQ(info.members().front().name, "Name") << "slot order kept";
}

TEST(Invoke, Errors) {
    Ref<Probe> p = make<Probe>();
    expectError(errors::kMemberNotFound, [&] { p->get("Missing"); }, "Test.Probe");
    expectError(errors::kWrongArgumentCount, [&] { p->call("Shout", {}); }, "Test.Probe");
    // Too many arguments are refused just as too few are; none are silently dropped.
    expectError(errors::kWrongArgumentCount, [&] { p->call("Shout", {Variant("a"), Variant("b")}); });
    // A conversion failure inside a member is raised with the class as source.
    expectError(errors::kInvalidUseOfNull, [&] { p->let("Name", Variant::null()); }, "Test.Probe");
}

TEST(LibraryError, DerivesCodeAndDescriptionFromTheEntry) {
    // The code is worked out from the number: 1100 is 0x44C, and 0x80040000 + 0x44C gives
    // 0x8004044C. An entry that lists a code first, as kOwnCode does, keeps that code and uses its
    // number only in the text.
    static constexpr LibraryError kWithSubject{1100, "Test.Tree", "unable to load '%s'"};
    static constexpr LibraryError kLowerCase{1104, "Test.TreeDb", "Unable to load '%s'", "error"};
    static constexpr LibraryError kOwnCode{0x80040546u, 1300, "Test.Fenwix", "invalid Template '%s'"};
    static constexpr LibraryError kNoSubject{1110, "Test.Tree", "The Physical path property is empty"};
    static_assert(kWithSubject.code == 0x8004044Cu && kOwnCode.code == 0x80040546u);
    struct Case {
        // A reference is enough, because the entries are static and outlive the table.
        const LibraryError& entry;
        std::string subject, cause, description;
    } cases[] = {
        {kWithSubject, "/a/%s.txt", "File not found", " : unable to load '/a/%s.txt' (Error 1100) File not found"},
        {kLowerCase, "q.ini", "", " : Unable to load 'q.ini' (error 1104) "},
        {kOwnCode, "MENU", "why", " : invalid Template 'MENU' (Error 1300) why"},
        {kNoSubject, "ignored", "", " : The Physical path property is empty (Error 1110) "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The subject is put in as plain text, so a %s inside it survives, as in '/a/%s.txt'. An
        // entry without a placeholder ignores its subject, and an empty cause still leaves the
        // space after the bracket.
        const Error e = c.entry.raised(c.subject, c.cause);
        EXPECT_EQ(e.code(), c.entry.code);
        EXPECT_EQ(e.source(), c.entry.source);
        EXPECT_EQ(e.description(), c.description);
    }
    // raisedBy puts the given source in place of the entry's own.
    EXPECT_EQ(kNoSubject.raisedBy("Toc('X')", {}, "c").source(), "Toc('X')");
}

TEST(KeyedCollection, OrderCaseAndErrors) {
    KeyedCollection<int> c;
    c.add("Alpha", 1);
    c.add("beta", 2);
    c.add("Gamma", 3);
    EXPECT_EQ(*c.find("ALPHA"), 1);
    // Positions count from 1, so 2 is beta.
    EXPECT_EQ(c.at(2), 2);
    expectError(errors::kDuplicateKey, [&] { c.add("BETA", 9); });
    // The refused duplicate must leave the collection as it was.
    EXPECT_EQ(c.count(), 3u);
    c.remove("Beta");
    // Removing an entry closes the gap: Gamma moves from position 3 to 2, for at and positionOf
    // alike.
    EXPECT_EQ(c.at(2), 3);
    EXPECT_EQ(c.positionOf("gamma"), 2u);
    expectError(errors::kInvalidArgument, [&] { c.remove("beta"); });
    expectError(errors::kBadIndex, [&] { c.at(0); });
    // Two entries are left, so 3 is just past the end and 0 just before the start.
    expectError(errors::kBadIndex, [&] { c.at(3); });
    c.add("beta", 4);  // a removed key can come back
    // A key that comes back goes to the end, not to its old place 2.
    EXPECT_EQ(c.keyAt(3), "beta");
}

TEST(Enumerator, NextSkipReset) {
    Ref<Enumerator> e = Enumerator::create({Variant("a"), Variant("b"), Variant("c")});
    Variant v;
    ASSERT_TRUE(e->next(v));
    EXPECT_EQ(v.toText(), "a");
    // Passes over b, so the next item read is c.
    EXPECT_TRUE(e->skip(1));
    std::vector<Variant> args{Variant()};
    // Called by name, Next hands its item back through the argument and returns whether there was
    // one.
    EXPECT_TRUE(e->invoke("Next", MemberKind::Method, args).toBool());
    EXPECT_EQ(args[0].toText(), "c");
    EXPECT_FALSE(e->next(v));
    e->reset();
    // Skipping 4 of 3 items answers false, and starting from the reset position proves that reset
    // rewound the list.
    EXPECT_FALSE(e->skip(4));
}

// An object holding a chain of others: releasing the head frees them all in
// a loop, not by recursion.
class Node final : public Object {
public:
    // The owning reference: each node keeps the one after it alive.
    Ref<Node> next;
    const ClassInfo& classInfo() const override {
        static const ClassInfo info = ClassBuilder<Node>("Node", "Test.Node").build();
        return info;
    }
};

TEST(Release, LongChainDoesNotRecurse) {
    // Compared with a starting count, since other objects may be alive already.
    int64_t before = Object::liveCount();
    {
        Ref<Node> head = make<Node>();
        // A plain pointer is enough to append with, because the chain from head owns every node; a
        // counted reference here would keep the last node alive apart from the chain.
        Node* tail = head.get();
        for (int i = 0; i < 1000000; ++i) {
            tail->next = make<Node>();
            tail = tail->next.get();
        }
        // The head plus the 1000000 nodes added in the loop.
        EXPECT_EQ(Object::liveCount() - before, 1000001);
    }
    EXPECT_EQ(Object::liveCount(), before);
}

TEST(ComponentRegistry, CreatesByProgIdInAnyCase) {
    ComponentRegistry& r = ComponentRegistry::instance();
    // The registry is one shared instance, so this name stays registered for later tests in the
    // same process.
    r.add("Test.Probe", [] { return Ref<Object>(make<Probe>()); });
    EXPECT_TRUE(r.contains("test.probe"));
    EXPECT_EQ(r.create("TEST.PROBE")->classInfo().name(), "Probe");
    expectError(errors::kCannotCreateObject, [&] { r.create("No.Such"); });
}

}  // namespace
}  // namespace qv
