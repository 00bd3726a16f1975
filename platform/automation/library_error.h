#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/export.h"

namespace qv {

// One entry of a library's error table (the core's in core/core_errors.h,
// the add-on's in addon/addon_errors.h). An entry is the whole fixed part of
// an error; its description is derived from it as
//
//     " : " + text + " (" + word + " " + shown + ") " + cause
//
// with the first "%s" of `text` replaced by the subject (a path, a name).
// The code is 0x80040000 plus `shown`, unless the entry gives its own.
// New errors of a library are new entries of its table; a raise site calls
// raised() on the entry (or a named factory built on it) and never writes
// the number or the text again.
struct QV_API LibraryError {
    constexpr LibraryError(uint32_t shownNumber, std::string_view errorSource, std::string_view fixedText,
                           std::string_view numberWord = "Error")
        : code(libraryCode(shownNumber)), shown(shownNumber), source(errorSource), text(fixedText), word(numberWord) {}
    // An entry whose code is not the one its text shows (kept for pages
    // that test for that code).
    constexpr LibraryError(uint32_t errorCode, uint32_t shownNumber, std::string_view errorSource,
                           std::string_view fixedText)
        : code(errorCode), shown(shownNumber), source(errorSource), text(fixedText), word("Error") {}

    uint32_t code;
    uint32_t shown;
    std::string_view source;
    std::string_view text;
    std::string_view word;

    // The description for `subject` (ignored when `text` has no "%s") and the
    // description of the failure underneath, `cause` (may be empty).
    std::string description(std::string_view subject, std::string_view cause) const;
    // The error with the entry's source.
    Error raised(std::string_view subject, std::string_view cause) const;
    // The same with a source computed at the raise site.
    Error raisedBy(std::string errorSource, std::string_view subject, std::string_view cause) const;
};

}  // namespace qv
