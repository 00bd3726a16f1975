/*
 * Turns an index value into a 1-based position, or 0 when it names none.
 */
#include "core/model/collection_index.h"

#include <cmath>

namespace qv {

int64_t positionFromIndex(const Variant& index) {
    Variant v = index.defaultValue();
    switch (v.type()) {
        case VarType::I2:
        case VarType::I4:
        case VarType::Bool:
            return v.toI4();
        case VarType::R8:
        case VarType::Date: {
            // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
            // gives 4. NaN fails the range test and gives 0.
            double d = std::nearbyint(v.toDouble());
            return (d >= 1 && d <= 2147483647.0) ? int64_t(d) : 0;
        }
        default:
            return 0;
    }
}

}  // namespace qv
