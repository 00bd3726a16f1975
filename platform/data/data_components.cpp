/*
 * Gives the registry one factory for each ADO class name, which makes a new object per call and
 * returns it as a plain Object reference.
 */
#include "platform/data/data_components.h"

#include "platform/automation/component_registry.h"
#include "platform/data/connection.h"
#include "platform/data/recordset.h"

namespace qv {

void registerDataComponents(ComponentRegistry& registry) {
    registry.add("ADODB.Connection", [] { return Ref<Object>(make<Connection>()); });
    registry.add("ADODB.Recordset", [] { return Ref<Object>(make<Recordset>()); });
}

}  // namespace qv
