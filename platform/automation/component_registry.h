#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/keyed_collection.h"
#include "platform/automation/object.h"
#include "platform/export.h"

namespace qv {

// ProgID to factory. Each library registers its creatable classes when it
// is loaded (the host calls the library's registration function after
// loading it; tests call it directly). Registration happens before pages
// run; creation may then happen from any thread.
class QV_API ComponentRegistry {
public:
    using Factory = Ref<Object> (*)();

    static ComponentRegistry& instance();

    // Registers `progId` (compared without regard to case); a second
    // registration of the same ProgID replaces the first.
    void add(std::string progId, Factory factory);
    bool contains(std::string_view progId) const { return factories_.find(progId) != nullptr; }
    // A new instance; raises 429 for a ProgID that nobody registered.
    Ref<Object> create(std::string_view progId) const;
    std::vector<std::string> progIds() const;

private:
    ComponentRegistry();
    KeyedCollection<Factory> factories_;
};

// The entry point that each component library exports under this name
// prefix: extern "C" void <library>_register_components(ComponentRegistry*).
using RegisterComponentsFn = void (*)(ComponentRegistry*);

}  // namespace qv
