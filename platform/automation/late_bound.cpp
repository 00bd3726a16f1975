#include "platform/automation/late_bound.h"

#include <vector>

namespace qv::late_bound {

Ref<Object> object(const Variant& value) {
    Ref<Object> o = value.toObject();
    if (!o) throw errors::objectNotSet();
    return o;
}

Variant read(const Ref<Object>& target, std::string_view name) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    return target->invoke(name, MemberKind::Get, args);
}

Variant read(const Ref<Object>& target, std::string_view name, Variant index) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    args.reserve(1);
    args.push_back(std::move(index));
    return target->invoke(name, MemberKind::Get, args);
}

Variant invokeMethod(const Ref<Object>& target, std::string_view name) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    return target->invoke(name, MemberKind::Method, args);
}

Variant invokeMethod(const Ref<Object>& target, std::string_view name, Variant argument) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    args.reserve(1);
    args.push_back(std::move(argument));
    return target->invoke(name, MemberKind::Method, args);
}

void let(const Ref<Object>& target, std::string_view name, Variant value) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args;
    args.reserve(1);
    args.push_back(std::move(value));
    target->invoke(name, MemberKind::Let, args);
}

void set(const Ref<Object>& target, std::string_view name, const Ref<Object>& value) {
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> args{Variant(value)};
    target->invoke(name, MemberKind::Set, args);
}

Variant ArgumentList::call(const Ref<Object>& target, std::string_view name, MemberKind kind, Variant argument) {
    if (!target) throw errors::objectNotSet();
    if (busy_) {
        std::vector<Variant> args{std::move(argument)};
        return target->invoke(name, kind, args);
    }
    busy_ = true;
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
    if (!target) throw errors::objectNotSet();
    std::vector<Variant> own;
    std::vector<Variant>& args = busy_ ? own : args_;
    const bool borrowed = !busy_;
    busy_ = true;
    struct Release {
        ArgumentList& list;
        std::vector<Variant>& args;
        std::string& text;
        bool borrowed;
        ~Release() {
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
