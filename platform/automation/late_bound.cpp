/*
 * Turns a member name and kind into a call of Object::invoke, checking the target first so that an
 * empty reference raises 91. The free functions build a new argument vector per call, while
 * ArgumentList keeps one and marks it with busy_ as long as a call runs. No lock guards that flag,
 * so threads must not share an ArgumentList.
 */
#include "platform/automation/late_bound.h"

#include <vector>

namespace qv::late_bound {

Ref<Object> object(const Variant& value) {
    Ref<Object> o = value.toObject();
    if (!o) throw errors::objectNotSet();
    return o;
}

namespace {

Variant callWithout(const Ref<Object>& target, std::string_view name, MemberKind kind) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    return target->invoke(name, kind, args);
}

Variant callWithOne(const Ref<Object>& target, std::string_view name, MemberKind kind, Variant argument) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    args.reserve(1);
    args.push_back(std::move(argument));
    return target->invoke(name, kind, args);
}

}  // namespace

Variant read(const Ref<Object>& target, std::string_view name) { return callWithout(target, name, MemberKind::Get); }

Variant read(const Ref<Object>& target, std::string_view name, Variant index) {
    return callWithOne(target, name, MemberKind::Get, std::move(index));
}

Variant invokeMethod(const Ref<Object>& target, std::string_view name) {
    return callWithout(target, name, MemberKind::Method);
}

Variant invokeMethod(const Ref<Object>& target, std::string_view name, Variant argument) {
    return callWithOne(target, name, MemberKind::Method, std::move(argument));
}

void let(const Ref<Object>& target, std::string_view name, Variant value) {
    callWithOne(target, name, MemberKind::Let, std::move(value));
}

void set(const Ref<Object>& target, std::string_view name, const Ref<Object>& value) {
    callWithOne(target, name, MemberKind::Set, Variant(value));
}

Variant ArgumentList::call(const Ref<Object>& target, std::string_view name, MemberKind kind, Variant argument) {
    if (!target) throw errors::objectNotSet();
    // A callee may call back through this list while args_ still holds the outer argument, so the
    // nested call uses a local vector and leaves busy_ alone.
    if (busy_) {
        std::vector<Variant> args{std::move(argument)};
        return target->invoke(name, kind, args);
    }
    busy_ = true;
    // Runs on a throw too. The argument is destroyed while busy_ is still set, so a call made
    // during its destruction stays off args_.
    struct Release {
        ArgumentList& list;
        ~Release() {
            list.args_.clear();
            list.busy_ = false;
        }
    } release{*this};
    args_.clear();
    args_.push_back(std::move(argument));
    return target->invoke(name, kind, args_);
}

void ArgumentList::callLending(const Ref<Object>& target, std::string_view name, MemberKind kind, std::string& text) {
    // Checked before text is moved from, so error 91 leaves the caller's buffer intact.
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> own;
    std::vector<Variant>& args = busy_ ? own : args_;
    // Read before busy_ is set: a nested call that cleared the flag would open args_ to reuse
    // while the outer member still works on it.
    const bool borrowed = !busy_;
    busy_ = true;
    struct Release {
        ArgumentList& list;
        std::vector<Variant>& args;
        std::string& text;
        bool borrowed;
        ~Release() {
            // Also hands the text back when the member throws; an argument replaced by a non-text
            // value is not copied back.
            if (!args.empty() && args.front().isText()) text = std::move(args.front()).toText();
            args.clear();
            if (borrowed) list.busy_ = false;
        }
    } release{*this, args, text, borrowed};
    args.clear();
    args.push_back(Variant(std::move(text)));
    target->invoke(name, kind, args);
}

}  // namespace qv::late_bound
