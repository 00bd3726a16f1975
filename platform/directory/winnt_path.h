#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qv {

inline constexpr std::string_view kWinNtPrefix = "WinNT://";

// The names of a WinNT path ("WinNT://A/B/C" gives A, B, C): up to three,
// without allocating, since binding is on the hot path of every check.
struct WinNtPathNames {
    std::string_view items[3];
    std::size_t count = 0;
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    void push_back(std::string_view n) { items[count++] = n; }
    std::string_view operator[](std::size_t i) const { return items[i]; }
    const std::string_view* begin() const { return items; }
    const std::string_view* end() const { return items + count; }
};

// The names of `path`, or nothing when it is not "WinNT://" (any case)
// followed by one to three non-empty names separated by "/". Every directory
// accepts exactly these paths.
std::optional<WinNtPathNames> splitWinNtPath(std::string_view path);

}  // namespace qv
