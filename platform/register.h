#pragma once

#include "platform/export.h"

namespace qv {
class ComponentRegistry;
// Registers the platform's creatable classes: the data-access objects
// "ADODB.Connection" and "ADODB.Recordset".
QV_API void registerPlatformComponents(ComponentRegistry& registry);
}  // namespace qv

// The platform's entry point, named like the component libraries' ones; the
// host calls it before it loads them.
extern "C" QV_API void qvplatform_register_components(qv::ComponentRegistry* registry);
