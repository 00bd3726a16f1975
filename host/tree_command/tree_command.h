#pragma once

namespace qv {

// `quorvel tree SUBCOMMAND ...`: checks, shows, converts and renders trees
// from the command line, through the component registry as a page does.
// `argv[0]` is "tree". Returns the exit status: 0 ok, 1 a finding or a
// failure, 2 a bad command line.
int runTreeCommand(int argc, const char* const* argv);

}  // namespace qv
