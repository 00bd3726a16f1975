/*
 * Turns member names into template arguments, so that a few generic bodies serve a whole table of
 * class members. A call enters through the class info, which selects the instance for its name;
 * that instance passes the name to late_bound on the wrapped object, and the result comes back
 * through wrap. An object reached from a wrapper is therefore a wrapper too, however long the
 * chain.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/automation/class_info.h"
#include "platform/automation/late_bound.h"

namespace qv::test {

// A member name as a template argument.
template <size_t N>
struct MemberName {
    // N counts the literal's closing null: "Link" has N = 5, and view() gives its 4 characters.
    // The array is public because a type used as a template argument may have no private members.
    char text[N];
    constexpr MemberName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// An object of a class that no library knows: it forwards every member the
// renderers use, by name, to the object it wraps, and wraps each object it
// returns in turn. A tree, Response or Server behind it is reached by name
// only, as an object of another library would be.
class ByName final : public Object {
public:
    explicit ByName(Ref<Object> target) : target_(std::move(target)) {}

    static Variant wrap(Variant value) {
        // Plain values and object Variants that hold nothing pass unchanged, so a caller's test
        // for a missing child or sibling still works.
        if (!value.isObject() || !value.toObject()) return value;
        // Each call makes a new wrapper, so two reads of the same member give two different
        // objects and must not be compared by identity.
        return Variant(Ref<Object>(make<ByName>(value.toObject())));
    }

    // The name is part of the function's type, so read<"Text"> and read<"Href"> are separate
    // functions whose addresses the class info below can take.
    template <MemberName name>
    Variant read() const {
        return wrap(late_bound::read(target_, name.view()));
    }
    template <MemberName name>
    Variant readAt(Variant& index) const {
        return wrap(late_bound::read(target_, name.view(), index));
    }
    template <MemberName name>
    Variant call(Variant& argument) const {
        return wrap(late_bound::invokeMethod(target_, name.view(), argument));
    }
    // Passes the Response on as it came; only reading it back wraps it.
    void setResponse(const Ref<Object>& response) { late_bound::set(target_, "m_Response", response); }

    const ClassInfo& classInfo() const override {
        // A member has to be listed here to be reachable through the wrapper. "Item" forwards
        // under the empty name, so an index on the wrapper becomes an index on the target itself.
        static const ClassInfo info = ClassBuilder<ByName>("ByName", "Test.ByName")
                                          .get<&ByName::readAt<"">>("Item", {byRef("index")})
                                          .get<&ByName::read<"m_Response">>("m_Response")
                                          .set<&ByName::setResponse>("m_Response", {byRef("oResponse")})
                                          .get<&ByName::read<"Items">>("Items")
                                          .get<&ByName::read<"RootItem">>("RootItem")
                                          .get<&ByName::read<"Count">>("Count")
                                          .get<&ByName::read<"ID">>("ID")
                                          .get<&ByName::read<"ParentID">>("ParentID")
                                          .get<&ByName::read<"HasChild">>("HasChild")
                                          .get<&ByName::read<"HasSibling">>("HasSibling")
                                          .get<&ByName::read<"Child">>("Child")
                                          .get<&ByName::read<"Sibling">>("Sibling")
                                          .get<&ByName::read<"Link">>("Link")
                                          .get<&ByName::read<"Text">>("Text")
                                          .get<&ByName::read<"Href">>("Href")
                                          .get<&ByName::read<"Target">>("Target")
                                          .get<&ByName::read<"Icon">>("Icon")
                                          .method<&ByName::call<"Write">>("Write", {byVal("varText")})
                                          .method<&ByName::call<"HTMLEncode">>("HTMLEncode", {byVal("text")})
                                          .defaultMember("Item")
                                          .build();
        return info;
    }

private:
    Ref<Object> target_;
};

}  // namespace qv::test
