#pragma once

#include <string>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/library_error.h"

namespace qv::addon_errors {

// The errors that the renderers' library raises itself: its error table
// (see platform/automation/library_error.h for how a description is made)
// and the factories the raise sites call. Everything else that a renderer
// meets (a tree's or a page object's error) reaches the page unchanged.

inline constexpr std::string_view kFenwixSource = "Quorvel.Fenwix";

// Fenwix.Item's "invalid Template": its code is 0x80040546 although its
// text names 1300, kept so that pages testing for that code go on working.
inline constexpr LibraryError kInvalidTemplateError{0x80040546u, 1300, kFenwixSource, "invalid Template '%s'"};
// A refused setting; the source is the renderer's ("Toc('KEY')").
inline constexpr LibraryError kInvalidPropertyError{1360, "", "invalid Property"};

inline constexpr uint32_t kInvalidTemplate = kInvalidTemplateError.code;
inline constexpr uint32_t kInvalidProperty = kInvalidPropertyError.code;

// Fenwix.Item failed after the type was recognised; `templateType` as the
// page passed it, `cause` the description of the failure underneath.
Error invalidTemplate(std::string_view templateType, std::string_view cause);

// A settings assignment that the bag refused; `prefix` is the renderer's
// ("Menu('", "Ticker('", "Toc('"), `key` as the page passed it.
Error invalidProperty(std::string_view prefix, std::string_view key, std::string_view cause);

// A tree with more items than a renderer's 16-bit positions reach (32,767):
// Overflow (6), saying which renderer's limit it is and what to draw instead.
Error tooManyItems(std::string_view renderer, std::string_view instead);

}  // namespace qv::addon_errors
