#pragma once

#include <unordered_map>

#include "platform/automation/object.h"
#include "platform/export.h"

namespace qv {

class PageTracked;

// The objects made while one page runs on this thread. Objects that can
// form reference cycles (items linked to each other) register themselves
// through a PageTracked member; when the page ends, breakCycles() asks each
// of them that is still alive to drop its links, so nothing a page made
// outlives the page. A scope is installed for the thread while it lives;
// scopes nest.
class QV_API PageScope {
public:
    PageScope();
    ~PageScope();
    PageScope(const PageScope&) = delete;
    PageScope& operator=(const PageScope&) = delete;

    // The scope of the page running on this thread, or null.
    static PageScope* current();

    // Calls breakCycles() on every tracked object that is still alive.
    void breakCycles();
    size_t trackedCount() const { return tracked_.size(); }

private:
    friend class PageTracked;
    std::unordered_map<PageTracked*, Object*> tracked_;
    PageScope* previous_;
};

// A member of a class whose objects may form cycles. It registers its owner
// with the thread's current page scope for the owner's lifetime.
class QV_API PageTracked {
public:
    explicit PageTracked(Object* owner);
    ~PageTracked();
    PageTracked(const PageTracked&) = delete;
    PageTracked& operator=(const PageTracked&) = delete;

private:
    friend class PageScope;
    PageScope* scope_;
};

}  // namespace qv
