#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace qv::tree_command {

// A command line that cannot be run (exit status 2); what() says why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command that ran and failed, or a store that cannot be read (exit
// status 1); what() says why, in one line. `details` are lines written
// after it as they are (the findings that explain it), each ending in a
// line break.
struct Failure : std::runtime_error {
    explicit Failure(const std::string& what, std::string details = {})
        : std::runtime_error(what), details(std::move(details)) {}
    std::string details;
};

}  // namespace qv::tree_command
