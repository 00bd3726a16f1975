#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace qv::tree_command {

// One subcommand of `quorvel tree`: its parser (with its help), the check
// of its command line after parsing (raises UsageError), and the work
// (returns the exit status; raises Failure or the components' errors).
// The components are loaded between the two.
struct Subcommand {
    CLI::App* app = nullptr;
    std::function<void()> validate;
    std::function<int()> run;
};

Subcommand addCheckCommand(CLI::App& tree);
Subcommand addShowCommand(CLI::App& tree);
Subcommand addConvertCommand(CLI::App& tree);
Subcommand addRenderCommand(CLI::App& tree);
Subcommand addSitemapCommand(CLI::App& tree);

}  // namespace qv::tree_command
