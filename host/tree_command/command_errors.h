#pragma once

#include <stdexcept>

namespace qv::tree_command {

// A command line that cannot be run (exit status 2); what() says why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command that ran and failed, or a store that cannot be read (exit
// status 1); what() says why, in one line.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace qv::tree_command
