#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/class_info.h"

namespace qv::late_bound {

// Calls into objects of other libraries (trees, items, links, page objects),
// by member name only. A call on an empty reference raises 91 (object not
// set), as a late-bound call on Nothing does.

// Raises 91 when `value` holds no object.
Ref<Object> object(const Variant& value);

// Reads the property `name` of `target`.
Variant read(const Ref<Object>& target, std::string_view name);
// Reads the property `name` of `target` with one index argument.
Variant read(const Ref<Object>& target, std::string_view name, Variant index);
// Calls the method `name` of `target` with one argument.
Variant invokeMethod(const Ref<Object>& target, std::string_view name, Variant argument);

// Makes one-argument calls with one argument list that is reused from call
// to call, so that a loop over thousands of items does not allocate a list
// per call. A call made while another is running through the same object
// (a callee that calls back) gets a list of its own.
class ArgumentList {
public:
    Variant call(const Ref<Object>& target, std::string_view name, MemberKind kind, Variant argument);
    // The same with a text argument lent rather than given: it comes back
    // (with its buffer) when the member did not change it, so a caller that
    // writes line after line from one buffer allocates nothing per call.
    void callLending(const Ref<Object>& target, std::string_view name, MemberKind kind, std::string& text);

private:
    std::vector<Variant> args_;
    bool busy_ = false;
};

inline std::string text(const Ref<Object>& target, std::string_view name) { return read(target, name).toText(); }
inline bool flag(const Ref<Object>& target, std::string_view name) { return read(target, name).toBool(); }

}  // namespace qv::late_bound
