#include "platform/automation/object.h"

#include <new>

#include <atomic>

#include "platform/automation/class_info.h"
#include "platform/automation/object_arena.h"
#include "platform/automation/page_scope.h"
#include "platform/automation/variant.h"

namespace qv {
namespace {

std::atomic<int64_t> g_live{0};

// Objects whose count reached zero while another destruction was running on
// this thread. Destroying them here, one after the other, keeps the stack
// flat however long a chain of references is.
struct ReleaseQueue {
    std::vector<Object*> pending;
    bool draining = false;
};
// Read on every last release; a plain thread-pointer load (see page_scope.cpp).
[[gnu::tls_model("initial-exec")]] thread_local ReleaseQueue t_queue;

}  // namespace

Object::Object() {
    g_live.fetch_add(1, std::memory_order_relaxed);
    if (PageScope* scope = PageScope::current()) scope->join(this);
}

Object::~Object() {
    PageScope::leave(this);
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

int64_t Object::liveCount() { return g_live.load(std::memory_order_relaxed); }

void Object::release() {
    if (--refs_ != 0) return;
    ReleaseQueue& q = t_queue;
    if (q.draining) {
        // Releases run in destructors, where nothing may throw: when the
        // queue cannot grow (the process is out of memory, a page past its
        // limit), the object goes at once, one level deeper.
        try {
            q.pending.push_back(this);
        } catch (const std::bad_alloc&) {
            destroy();
        }
        return;
    }
    q.draining = true;
    destroy();
    while (!q.pending.empty()) {
        Object* next = q.pending.back();
        q.pending.pop_back();
        next->destroy();
    }
    q.draining = false;
    if (q.pending.capacity() > 4096) q.pending.shrink_to_fit();
}

void Object::destroy() {
    if (arenaDistance_ == 0) {
        delete this;
        return;
    }
    const uint32_t distance = arenaDistance_;
    this->~Object();  // the destructor of the object's own class
    ObjectArena::objectGone(this, distance);
}

Variant Object::invoke(std::string_view name, MemberKind kind, std::vector<Variant>& args) {
    return classInfo().invoke(*this, name, kind, args);
}

Variant Object::invokeDispId(int32_t dispId, MemberKind kind, std::vector<Variant>& args) {
    return classInfo().invokeDispId(*this, dispId, kind, args);
}

Variant Object::get(std::string_view name) {
    std::vector<Variant> args;
    return invoke(name, MemberKind::Get, args);
}

Variant Object::call(std::string_view name, std::vector<Variant> args) {
    return invoke(name, MemberKind::Method, args);
}

void Object::let(std::string_view name, const Variant& value) {
    std::vector<Variant> args{value};
    invoke(name, MemberKind::Let, args);
}

void Object::set(std::string_view name, const Ref<Object>& value) {
    std::vector<Variant> args{Variant(value)};
    invoke(name, MemberKind::Set, args);
}

}  // namespace qv
