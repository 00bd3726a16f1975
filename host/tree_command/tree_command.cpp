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
        std::cerr << prefix << ": name a subcommand: check, show, convert, render or sitemap (see --help)\n";
        return 2;
    }
    if (argv[1][0] != '-' && !known(argv[1])) {
        std::cerr << prefix << ": unknown subcommand '" << argv[1] << "' (check, show, convert, render or sitemap)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        std::string where = prefix;
        for (const CLI::App* sub : app.get_subcommands()) where += " " + sub->get_name();
        // CLI11 quotes what it did not expect: a stray connection string
        // keeps its password masked.
        std::cerr << where << ": " << maskConnectString(e.what()) << " (see --help)\n";
        return 2;
    }
    for (const Subcommand& sub : subcommands) {
        if (!sub.app->parsed()) continue;
        const std::string where = prefix + " " + sub.app->get_name();
        try {
            sub.validate();
        } catch (const UsageError& e) {
            std::cerr << where << ": " << e.what() << "\n";
            return 2;
        }
        try {
            ComponentLoader::loadAll(ComponentLoader::executableFolder());
            return sub.run();
        } catch (const ComponentLoader::LoadError& e) {
            std::cerr << where << ": " << e.what() << "\n";
        } catch (const Failure& e) {
            std::cerr << where << ": " << e.what() << "\n";
        } catch (const Error& e) {
            std::cerr << where << ": " << describe(e) << "\n";
        }
        return 1;
    }
    return 2;
}

}  // namespace qv
