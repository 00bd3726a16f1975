/*
 * Builds the command line of the tree subcommands with CLI11, parses it and runs the one that was
 * chosen. Control passes through three stages: the first word is checked by hand, the parser reads
 * the rest, and the chosen subcommand validates its options before it runs. Problems of the
 * command line end in status 2 with a hint at the help, and the failures caught after validation
 * end in status 1. Components are loaded only once validation has passed, so a mistyped option is
 * reported without them.
 */
#include "host/tree_command/tree_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "host/component_loader.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/error.h"
#include "platform/data/connect_string.h"

namespace qv {

using namespace tree_command;

namespace {

// One line on standard error, as the host's other messages are written:
// "quorvel tree check: Sentence." A bad command line adds where to look.
void tell(const std::string& where, std::string text, bool usage = false) {
    // Only an ASCII letter is raised, so a message that opens with a slash or a quote keeps its
    // first character.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    if (usage) text += ": run '" + where + " --help'";
    // The full stop comes after the hint: "No subcommand given" with usage ends as "No subcommand
    // given: run 'quorvel tree --help'."
    if (text.empty() || (text.back() != '.' && text.back() != '?' && text.back() != '!')) text += '.';
    std::cerr << where << ": " << text << "\n";
}

}  // namespace

int runTreeCommand(int argc, const char* const* argv) {
    CLI::App app("Checks, shows, converts and renders navigation trees, and writes their sitemaps.", "quorvel tree");
    app.set_help_flag("-h,--help", "show this help (also after a subcommand)");
    app.require_subcommand(1, 1);
    app.footer(
        "Every subcommand reads one store, named as the registry names it:\n"
        "  --ini FILE --tree NAME    a tree of a site's quorvel.ini\n"
        "  --text FILE [--separator C]\n"
        "  --odbc CONNECTION --select SQL [--add SQL --clean SQL]\n"
        "  --legacy FILE             a legacy editor file\n"
        "  --domain NAME             the domain of a tree given by file or query\n"
        "Exit status: 0 ok, 1 a finding or a failure, 2 a bad command line.\n"
        "Run 'quorvel tree SUBCOMMAND --help' for a subcommand's options.");
    std::vector<Subcommand> subcommands{addCheckCommand(app), addShowCommand(app), addConvertCommand(app),
                                        addRenderCommand(app), addSitemapCommand(app)};
    const std::string prefix = "quorvel tree";
    auto known = [&](const std::string& name) {
        for (const Subcommand& sub : subcommands)
            if (sub.app->get_name() == name) return true;
        return false;
    };
    if (argc < 2) {
        tell(prefix, "No subcommand given", true);
        return 2;
    }
    // Checked ahead of the parser so that the message can name the word. A leading dash is left to
    // the parser, since it may be --help.
    if (argv[1][0] != '-' && !known(argv[1])) {
        tell(prefix, "Unknown subcommand '" + maskConnectString(argv[1]) + "'", true);
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::string where = prefix;
        // A bad option after "check" is reported as "quorvel tree check", so the hint leads to
        // that subcommand's own help.
        for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
        // CLI11 quotes what it did not expect: a stray connection string
        // keeps its password masked.
        tell(where, maskConnectString(e.what()), true);
        return 2;
    }
    for (const Subcommand& sub : subcommands) {
        if (!sub.app->parsed()) continue;
        const std::string where = prefix + " " + sub.app->get_name();
        try {
            sub.validate();
        } catch (const UsageError& e) {
            tell(where, e.what(), true);
            return 2;
        }
        try {
            ComponentLoader::loadAll(ComponentLoader::componentFolder());
            return sub.run();
        } catch (const ComponentLoader::LoadError& e) {
            tell(where, e.what());
        } catch (const Failure& e) {
            tell(where, e.what());
            std::cerr << e.details;
        } catch (const Error& e) {
            tell(where, describe(e));
        }
        // Each handler above falls through to here; a Failure has also written its details, as
        // they stand, below its message.
        return 1;
    }
    return 2;
}

}  // namespace qv
