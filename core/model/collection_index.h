#pragma once

#include <cstdint>

#include "platform/automation/variant.h"

namespace qv {

// The 1-based position that a collection index argument names. Numbers
// (and booleans and dates) convert by the automation rules; a text, an
// empty or a null value is no position: the result is then 0, which every
// collection rejects with its bad-index error.
int64_t positionFromIndex(const Variant& index);

}  // namespace qv
