#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/ref.h"
#include "platform/export.h"

namespace qv {

class ClassInfo;
class PageScope;
class Variant;

// How a member is called: a method, a property read, or an assignment of a
// value (Let) or of an object reference (Set).
enum class MemberKind : uint8_t { Method, Get, Let, Set };

// Dispatch ids with a fixed meaning.
inline constexpr int32_t kDispIdDefault = 0;
inline constexpr int32_t kDispIdNewEnum = -4;

// Base of every automation class: an intrusive reference count and the one
// late-bound entry point, invoke(). Members are described once per class in
// its ClassInfo (see class_info.h).
//
// Releasing never recurses: an object whose last reference goes away while
// another object is being destroyed on the same thread is queued and
// destroyed after it, so a million-item sibling chain is freed in a loop.
class QV_API Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void addRef() { ++refs_; }
    void release();

    // The member table of the object's class.
    virtual const ClassInfo& classInfo() const = 0;

    // Calls the member `name` (compared without regard to case; "" is the
    // default member) as `kind`. For Let and Set the value is the last
    // argument. Arguments passed by reference may be changed in `args`.
    // Missing optional arguments are filled in as omitted.
    // Raises 438 for an unknown member, 450 for a wrong argument count, and
    // whatever the member raises.
    Variant invoke(std::string_view name, MemberKind kind, std::vector<Variant>& args);
    // The same by dispatch id (0 is the default member, -4 the enumerator).
    Variant invokeDispId(int32_t dispId, MemberKind kind, std::vector<Variant>& args);

    // Convenience calls built on invoke().
    Variant get(std::string_view name);
    Variant call(std::string_view name, std::vector<Variant> args);
    void let(std::string_view name, const Variant& value);
    void set(std::string_view name, const Ref<Object>& value);

    // Called by the page scope when a page ends: drop every object reference
    // the object holds, so that cycles among the page's objects are freed.
    // The default (an object that holds none) does nothing.
    virtual void breakCycles() {}

    // Number of automation objects alive in the process (for leak checks).
    static int64_t liveCount();

protected:
    Object();
    virtual ~Object();

private:
    friend class PageScope;
    friend class ObjectArena;
    // Deletes the object, or destroys it in its arena's block.
    void destroy();

    uint32_t refs_ = 1;
    // For an object made in an ObjectArena: how far back its block starts,
    // in units of 8 bytes; 0 for an object of its own on the heap.
    uint32_t arenaDistance_ = 0;
    // The page scope's list of the objects made during the page (see
    // page_scope.h): the pointer that points at this object, and the next.
    Object** scopeLink_ = nullptr;
    Object* scopeNext_ = nullptr;
};

}  // namespace qv
