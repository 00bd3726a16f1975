#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/class_info.h"
#include "platform/export.h"

namespace qv::late_bound {

// The one way product code calls an object by member name: objects of other
// libraries (the add-on reaching trees, items, links), the data-access
// objects that the core creates by ProgID, and the page objects. A call on
// an empty reference raises 91 (object not set), as a late-bound call on
// Nothing does; everything else is what the member raises.
// (Object::get/call/let/set remain as conveniences for tests.)

// Raises 91 when `value` holds no object.
QV_API Ref<Object> object(const Variant& value);

// Reads the property `name` of `target`.
QV_API Variant read(const Ref<Object>& target, std::string_view name);
// Reads the property `name` of `target` with one index argument.
QV_API Variant read(const Ref<Object>& target, std::string_view name, Variant index);
// Calls the method `name` of `target` without arguments.
QV_API Variant invokeMethod(const Ref<Object>& target, std::string_view name);
// Calls the method `name` of `target` with one argument.
QV_API Variant invokeMethod(const Ref<Object>& target, std::string_view name, Variant argument);
// Assigns `value` to the property `name` (Let).
QV_API void let(const Ref<Object>& target, std::string_view name, Variant value);
// Assigns the object reference `value` to the property `name` (Set).
QV_API void set(const Ref<Object>& target, std::string_view name, const Ref<Object>& value);

// Makes one-argument calls with one argument list that is reused from call
// to call, so that a loop over thousands of items does not allocate a list
// per call. A call made while another is running through the same object
// (a callee that calls back) gets a list of its own.
class QV_API ArgumentList {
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
