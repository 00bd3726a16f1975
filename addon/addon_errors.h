#pragma once

#include <string>
#include <string_view>

#include "platform/automation/error.h"

namespace qv::addon_errors {

// The errors that the renderers' library raises itself, in one place.
// Everything else that a renderer meets (a tree's or a page object's error)
// reaches the page unchanged.

inline constexpr std::string_view kFenwixSource = "Quorvel.Fenwix";

// Number of the factory's "invalid Template" error (see README-renderers.md
// for why it is not the code that its text names).
inline constexpr uint32_t kInvalidTemplate = 0x80040546u;
inline constexpr uint32_t kInvalidProperty = libraryCode(1360);

// Fenwix.Item failed after the type was recognised; `templateType` as the
// page passed it, `cause` the description of the failure underneath.
Error invalidTemplate(std::string_view templateType, std::string_view cause);

// A settings assignment that the bag refused; `prefix` is the renderer's
// ("Menu('", "Ticker('", "Toc('"), `key` as the page passed it.
Error invalidProperty(std::string_view prefix, std::string_view key, std::string_view cause);

}  // namespace qv::addon_errors
