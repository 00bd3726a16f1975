#include "platform/automation/page_scope.h"

#include <vector>

namespace qv {
namespace {
// Read on every object made: the initial-exec model makes that a plain
// thread-pointer load (the library is loaded with the program, never only
// by dlopen), not a call.
[[gnu::tls_model("initial-exec")]] thread_local PageScope* t_current = nullptr;
}

PageScope::PageScope() : previous_(t_current) { t_current = this; }

PageScope::~PageScope() {
    // Objects that outlive the page (its response, while it is being sent)
    // leave the list now; they may be released on another thread later.
    for (Object* o = first_; o;) {
        Object* next = o->scopeNext_;
        o->scopeLink_ = nullptr;
        o->scopeNext_ = nullptr;
        o = next;
    }
    t_current = previous_;
    for (auto& action : endActions_) action();
}

PageScope* PageScope::current() { return t_current; }

void PageScope::join(Object* object) {
    object->scopeNext_ = first_;
    if (first_) first_->scopeLink_ = &object->scopeNext_;
    object->scopeLink_ = &first_;
    first_ = object;
}

void PageScope::leave(Object* object) {
    if (!object->scopeLink_) return;
    *object->scopeLink_ = object->scopeNext_;
    if (object->scopeNext_) object->scopeNext_->scopeLink_ = object->scopeLink_;
    object->scopeLink_ = nullptr;
    object->scopeNext_ = nullptr;
}

size_t PageScope::trackedCount() const {
    size_t n = 0;
    for (const Object* o = first_; o; o = o->scopeNext_) ++n;
    return n;
}

void PageScope::breakCycles() {
    // Hold every object first: breaking one object's references may free
    // others, which then leave the list while we walk it.
    std::vector<Ref<Object>> alive;
    for (Object* o = first_; o; o = o->scopeNext_) alive.push_back(Ref<Object>::share(o));
    for (auto& object : alive) object->breakCycles();
}

}  // namespace qv
