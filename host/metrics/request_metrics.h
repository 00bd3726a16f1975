#pragma once

#include <chrono>

#include "host/static_files.h"
#include "platform/shared_metrics.h"

namespace qv::metrics {

// The route of a request as the server resolved it: a POST to a page is an
// editor's save; whatever was refused before it reached a page or a file
// (a bad path, a forbidden or missing file, a method not served) is other.
inline Route routeOf(bool health, bool post, StaticFiles::Kind kind) {
    if (health) return Route::Health;
    if (kind == StaticFiles::Kind::Page) return post ? Route::EditorSave : Route::Page;
    if (kind == StaticFiles::Kind::File) return Route::Static;
    return Route::Other;
}

// Counts an answer with status `status` to a request whose headers came
// in at `began`.
inline void answered(Route route, unsigned status, std::chrono::steady_clock::time_point began) noexcept {
    const size_t statusClass = status >= 100 && status < 600 ? status / 100 - 1 : kStatusClasses - 1;
    Block& b = block();
    add(b.requests[size_t(route)][statusClass]);
    b.requestSeconds[size_t(route)][statusClass].observe(std::chrono::steady_clock::now() - began);
}

}  // namespace qv::metrics
