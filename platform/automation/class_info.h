#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/automation/object.h"
#include "platform/automation/platform_errors.h"
#include "platform/automation/text_case.h"
#include "platform/automation/variant.h"
#include "platform/export.h"

namespace qv {

// One parameter of a member: its name as the interface publishes it and
// whether a caller may leave it off. Whether an argument is in/out is not
// described here: the C++ signature alone decides it (a non-const reference
// parameter is written back to the caller's variant, see Holder below).
struct ParamInfo {
    std::string_view name;
    bool optional = false;
};
inline ParamInfo byVal(std::string_view name) { return {name, false}; }
inline ParamInfo optionalByVal(std::string_view name) { return {name, true}; }
// The same as byVal and optionalByVal, for tables that name the published
// interface's ByRef parameters; the C++ parameter decides what is written
// back.
inline ParamInfo byRef(std::string_view name) { return {name, false}; }
inline ParamInfo optionalByRef(std::string_view name) { return {name, true}; }

using Thunk = Variant (*)(Object& self, std::vector<Variant>& args);

// One entry of a class's member table. Let and Set entries list their index
// parameters followed by the assigned value.
struct MemberInfo {
    std::string name;
    MemberKind kind;
    int32_t dispId = 0;
    bool hidden = false;  // true for the standard enumerator member (dispatch id -4)
    std::vector<ParamInfo> params;
    size_t required = 0;
    Thunk thunk = nullptr;
};

// The member table of one automation class, in interface-slot order.
class QV_API ClassInfo {
public:
    ClassInfo(std::string name, std::string source, std::vector<MemberInfo> members);

    // The class name ("Tree") and the source of errors raised inside it
    // without a source of their own ("Quorvel.Tree").
    const std::string& name() const { return name_; }
    const std::string& source() const { return source_; }
    const std::vector<MemberInfo>& members() const { return members_; }

    // The entry for `name` (any case; "" is the default member) and `kind`.
    // A Method request also finds a Get entry and the reverse; a Let request
    // also finds a Set entry and the reverse. Null when there is none.
    const MemberInfo* find(std::string_view name, MemberKind kind) const;
    const MemberInfo* findDispId(int32_t dispId, MemberKind kind) const;

    Variant invoke(Object& self, std::string_view name, MemberKind kind, std::vector<Variant>& args) const;
    Variant invokeDispId(Object& self, int32_t dispId, MemberKind kind, std::vector<Variant>& args) const;

private:
    Variant invokeMember(Object& self, const MemberInfo* m, std::string_view name, MemberKind kind,
                         std::vector<Variant>& args) const;
    std::string name_;
    std::string source_;
    std::vector<MemberInfo> members_;
    // Member positions by name (any case) and by dispatch id, in slot order.
    std::unordered_map<std::string, std::vector<uint16_t>, NoCaseHash, NoCaseEqual> byName_;
    std::unordered_map<int32_t, std::vector<uint16_t>> byDispId_;
};

namespace detail {

template <class F>
struct FnTraits;
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)> {};
// Static members and free functions: called without the object.
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};

template <auto Fn, class C, class... H>
decltype(auto) apply(C& obj, H&... held) {
    if constexpr (std::is_member_function_pointer_v<decltype(Fn)>)
        return (obj.*Fn)(held.get()...);
    else
        return Fn(held.get()...);
}

// Conversion of one argument to the C++ parameter type. Omitted optional
// arguments read as the empty value of the type.
template <class D>
struct Convert;
template <>
struct Convert<std::string> {
    static std::string from(const Variant& v) { return v.isOmitted() ? std::string() : v.toText(); }
};
template <>
struct Convert<int32_t> {
    static int32_t from(const Variant& v) { return v.isOmitted() ? 0 : v.toI4(); }
};
template <>
struct Convert<int16_t> {
    static int16_t from(const Variant& v) { return v.isOmitted() ? int16_t(0) : v.toI2(); }
};
template <>
struct Convert<bool> {
    static bool from(const Variant& v) { return v.isOmitted() ? false : v.toBool(); }
};
template <>
struct Convert<double> {
    static double from(const Variant& v) { return v.isOmitted() ? 0.0 : v.toDouble(); }
};
template <>
struct Convert<Date> {
    static Date from(const Variant& v) { return v.isOmitted() ? Date{} : v.toDate(); }
};
template <class T>
struct Convert<Ref<T>> {
    static Ref<T> from(const Variant& v) {
        Ref<Object> o = v.isOmitted() ? Ref<Object>() : v.toObject();
        if (!o) return {};
        Ref<T> typed = refCast<T>(o);
        if (!typed) throw errors::typeMismatch();
        return typed;
    }
};

// Holds one converted argument for the call. A non-const reference
// parameter is an in/out argument: its value is written back afterwards.
template <class A>
struct Holder {
    using D = std::remove_cvref_t<A>;
    static constexpr bool kOut =
        std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
    D value;
    explicit Holder(Variant& arg) : value(Convert<D>::from(arg)) {}
    D& get() { return value; }
    void writeBack(Variant& arg) {
        if constexpr (kOut) arg = Variant(value);
    }
};
// A text parameter taken by const reference reads a text argument in place,
// so calls that pass long texts (Response.Write) copy nothing.
template <>
struct Holder<const std::string&> {
    const std::string* ref;
    std::string converted;
    explicit Holder(Variant& arg) : ref(arg.isText() ? &arg.text() : nullptr) {
        if (!ref) {
            converted = Convert<std::string>::from(arg);
            ref = &converted;
        }
    }
    Holder(Holder&& other) noexcept
        : ref(other.ref == &other.converted ? &converted : other.ref), converted(std::move(other.converted)) {}
    const std::string& get() { return *ref; }
    void writeBack(Variant&) {}
};
template <>
struct Holder<Variant&> {
    Variant& ref;
    explicit Holder(Variant& arg) : ref(arg) {}
    Variant& get() { return ref; }
    void writeBack(Variant&) {}
};
template <>
struct Holder<const Variant&> : Holder<Variant&> {
    using Holder<Variant&>::Holder;
};
template <>
struct Holder<Variant> : Holder<Variant&> {
    using Holder<Variant&>::Holder;
};

template <class C, auto Fn, class... A, size_t... I>
Variant callWith(C& obj, std::vector<Variant>& args, std::tuple<A...>*, std::index_sequence<I...>) {
    using R = typename FnTraits<decltype(Fn)>::Ret;
    std::tuple<Holder<A>...> holders{Holder<A>(args[I])...};
    if constexpr (std::is_void_v<R>) {
        apply<Fn>(obj, std::get<I>(holders)...);
        (std::get<I>(holders).writeBack(args[I]), ...);
        return Variant();
    } else {
        // The typed result is held as it is and made a Variant only in the
        // return statement: a named Variant moved out here made g++ warn of
        // a maybe-uninitialized text under the sanitizers.
        decltype(auto) result = apply<Fn>(obj, std::get<I>(holders)...);
        (std::get<I>(holders).writeBack(args[I]), ...);
        return Variant(std::forward<decltype(result)>(result));
    }
}

template <class C, auto Fn>
Variant thunk(Object& self, std::vector<Variant>& args) {
    using T = FnTraits<decltype(Fn)>;
    return callWith<C, Fn>(static_cast<C&>(self), args, static_cast<typename T::Args*>(nullptr),
                           std::make_index_sequence<T::arity>{});
}

}  // namespace detail

// Builds a class's member table in slot order from its typed C++ members:
//
//   static const ClassInfo info = ClassBuilder<Link>("Link", "Quorvel.Link")
//       .get<&Link::href>("Href")
//       .let<&Link::setHref>("Href")
//       .build();
//
// Parameter descriptions are optional; without them each parameter is a
// required by-value argument. Given, there must be one per C++ parameter.
template <class C>
class ClassBuilder {
public:
    ClassBuilder(std::string name, std::string source) : name_(std::move(name)), source_(std::move(source)) {}

    template <auto Fn>
    ClassBuilder& method(std::string_view name, std::initializer_list<ParamInfo> params = {}) {
        return add<Fn>(name, MemberKind::Method, params);
    }
    template <auto Fn>
    ClassBuilder& get(std::string_view name, std::initializer_list<ParamInfo> params = {}) {
        return add<Fn>(name, MemberKind::Get, params);
    }
    template <auto Fn>
    ClassBuilder& let(std::string_view name, std::initializer_list<ParamInfo> params = {}) {
        return add<Fn>(name, MemberKind::Let, params);
    }
    template <auto Fn>
    ClassBuilder& set(std::string_view name, std::initializer_list<ParamInfo> params = {}) {
        return add<Fn>(name, MemberKind::Set, params);
    }
    // The member reached through the object itself (dispatch id 0).
    ClassBuilder& defaultMember(std::string_view name) {
        default_ = name;
        return *this;
    }
    // The member published as the standard enumerator (dispatch id -4, hidden).
    ClassBuilder& enumeratorMember(std::string_view name) {
        enumerator_ = name;
        return *this;
    }
    ClassInfo build() { return ClassInfo(std::move(name_), std::move(source_), assignDispIds()); }

private:
    template <auto Fn>
    ClassBuilder& add(std::string_view name, MemberKind kind, std::initializer_list<ParamInfo> params) {
        constexpr size_t arity = detail::FnTraits<decltype(Fn)>::arity;
        MemberInfo m;
        m.name = std::string(name);
        m.kind = kind;
        if (params.size() == 0) {
            m.params.resize(arity);
        } else {
            if (params.size() != arity) throw std::logic_error("member table of " + name_ + ": " + m.name);
            m.params.assign(params.begin(), params.end());
        }
        m.required = 0;
        for (size_t i = 0; i < m.params.size(); ++i)
            if (!m.params[i].optional) m.required = i + 1;
        m.thunk = &detail::thunk<C, Fn>;
        members_.push_back(std::move(m));
        return *this;
    }
    std::vector<MemberInfo> assignDispIds();

    std::string name_, source_;
    std::string default_, enumerator_;
    std::vector<MemberInfo> members_;
};

// Dispatch ids: one per distinct member name in slot order from 1; the
// default member takes 0 and the enumerator member -4.
QV_API void assignDispIds(std::vector<MemberInfo>& members, std::string_view defaultMember,
                          std::string_view enumeratorMember);

template <class C>
std::vector<MemberInfo> ClassBuilder<C>::assignDispIds() {
    qv::assignDispIds(members_, default_, enumerator_);
    return std::move(members_);
}

}  // namespace qv
