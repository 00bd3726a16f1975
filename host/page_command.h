#pragma once

#include "host/page_runner.h"

namespace qv {

// `quorvel page`: runs one page in this process, writes its body to the
// standard output and, when it failed, its report to the standard error.
// Returns the exit status (0, or 1 for a failed page).
//
// The page's limits hold as they do in a server's worker process, without
// starting one: the engine stops a script at the time limit and its heap at
// the memory limit; the process's address space is bounded (see
// boundAddressSpace), so memory outside the script heap counts too; and
// outside the page's code, a timer at the deadline (the time limit plus a
// second: native code that does not return) and the fatal signals (a
// crash) end the process with the report that a lost worker gives. The
// components must be loaded before.
int runPageCommand(const PageRequest& request);

}  // namespace qv
