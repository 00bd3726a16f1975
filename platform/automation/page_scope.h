#pragma once

#include <functional>
#include <vector>

#include "platform/automation/object.h"
#include "platform/export.h"

namespace qv {

// The objects made while one page runs on this thread. Every automation
// object made while a scope is installed joins it (an intrusive list, so
// joining costs no allocation) and leaves it when it is destroyed. When the
// page ends, breakCycles() asks each object still alive to drop the object
// references it holds, so no cycle that the page built (items linked to each
// other, an attribute holding its own item, a renderer given itself as its
// tree) outlives the page. A scope is installed for the thread while it
// lives; scopes nest, and an object joins the innermost one.
class QV_API PageScope {
public:
    PageScope();
    ~PageScope();
    PageScope(const PageScope&) = delete;
    PageScope& operator=(const PageScope&) = delete;

    // The scope of the page running on this thread, or null.
    static PageScope* current();

    // Calls breakCycles() on every object of the scope that is still alive.
    void breakCycles();
    size_t trackedCount() const;

    // Runs `action` when the scope ends, after the page's objects have left
    // it (a cache takes back what it lent the page). Actions run in the
    // order they were added, with the enclosing scope installed again.
    void atEnd(std::function<void()> action) { endActions_.push_back(std::move(action)); }

private:
    friend class Object;
    void join(Object* object);
    static void leave(Object* object);

    Object* first_ = nullptr;
    PageScope* previous_;
    std::vector<std::function<void()>> endActions_;
};

}  // namespace qv
