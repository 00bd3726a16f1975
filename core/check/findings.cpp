#include "core/check/findings.h"

#include <algorithm>

namespace qv::check {

void Findings::sortByLine() {
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
}

}  // namespace qv::check
