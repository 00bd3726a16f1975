#pragma once

#include <cstdint>
#include <string>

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

}  // namespace qv
