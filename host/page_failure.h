#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Why a page did not run to its end: an automation error, a JavaScript
// error, or a failure of the host itself (an include that leaves the site
// root, a limit), with the file and line where it happened.
struct PageFailure {
    std::string source;
    uint32_t code = 0;
    std::string description;
    // The file as the user named it (the page as given on the command line,
    // an include as the page's folder joined with its file attribute).
    std::string file;
    int line = 0;

    // The text the command writes to standard error:
    // "SOURCE error 'xxxxxxxx'\nDESCRIPTION\nFILE, line N\n".
    std::string report() const;
};

// The source of failures that the host raises itself.
inline constexpr const char* kHostSource = "Quorvel.Page";

// The description of a page stopped at its memory limit, which bounds the
// script heap and the whole process's address space: it says the limit
// and how to raise it.
std::string memoryLimitReached(size_t memoryBytes);

// `description` of an automation error as a page reports it: a component
// that ran out of memory (its description ends with "Out of memory") ran
// into the page's limit, and the report says so and how to raise it.
std::string withMemoryLimitNote(std::string description, size_t memoryBytes);

}  // namespace qv
