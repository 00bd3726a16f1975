#pragma once

#include "platform/export.h"

namespace qv {

class ComponentRegistry;

// Registers the data-access classes under their ProgIDs,
// "ADODB.Connection" and "ADODB.Recordset", so stores create them by name
// as they create every other class.
QV_API void registerDataComponents(ComponentRegistry& registry);

}  // namespace qv
