#include "platform/automation/page_scope.h"

#include <vector>

namespace qv {
namespace {
thread_local PageScope* t_current = nullptr;
}

PageScope::PageScope() : previous_(t_current) { t_current = this; }

PageScope::~PageScope() {
    for (auto& [tracker, owner] : tracked_) tracker->scope_ = nullptr;
    t_current = previous_;
}

PageScope* PageScope::current() { return t_current; }

void PageScope::breakCycles() {
    // Hold every tracked object first: breaking one object's links may free
    // others, which then leave the map while we walk it.
    std::vector<Ref<Object>> alive;
    alive.reserve(tracked_.size());
    for (auto& [tracker, owner] : tracked_) alive.push_back(Ref<Object>::share(owner));
    for (auto& object : alive) object->breakCycles();
}

PageTracked::PageTracked(Object* owner) : scope_(t_current) {
    if (scope_) scope_->tracked_.emplace(this, owner);
}

PageTracked::~PageTracked() {
    if (scope_) scope_->tracked_.erase(this);
}

}  // namespace qv
