// quorvel tree check: every problem of a store, with its line or row.
#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "host/tree_command/directory_option.h"
#include "host/tree_command/findings_report.h"
#include "host/tree_command/number_option.h"
#include "host/tree_command/output.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/object.h"

namespace qv::tree_command {
namespace {

// Option values as CLI11 fills them in. The two limits arrive as text, and validate() turns them
// into the numbers that run() reads, so validate() has to come first.
struct CheckOptions {
    StoreOptions store;
    bool json = false;
    std::string directory;
    std::string maxLineLengthText = "4096", maxFindingsText = "100";
    int32_t maxLineLength = 4096, maxFindings = 100;

    void validate() {
        store.validate();
        // The upper bound is INT32_MAX because the result is stored in an int32_t. Zero is let
        // through as a setting of its own, meaning no limit.
        maxLineLength = wholeNumber("--max-line-length", maxLineLengthText, 0, INT32_MAX, " (0: no limit)");
        maxFindings = wholeNumber("--max-findings", maxFindingsText, 0, INT32_MAX, " (0: all)");
    }
};

int run(const CheckOptions& o) {
    // The directory is loaded before the tree is opened and checked, because trustees bind in it.
    // A directory file that cannot be read ends the command here with a Failure.
    if (!o.directory.empty()) loadDirectory(o.directory);
    TreeSession session(o.store);
    Ref<Object> tree = session.openTree();
    // Trustees are checked only when --directory was given.
    const StoreFindings findings =
        checkStore(session, tree, CheckSettings{o.maxLineLength, !o.directory.empty()});
    const std::string store = o.store.describe();

    if (o.json) {
        nlohmann::ordered_json out;
        out["store"] = store;
        out["unit"] = findings.unit;
        out["errors"] = findings.errors;
        out["warnings"] = findings.warnings;
        // Set as an array up front, so a store without findings prints [] and not null.
        out["findings"] = nlohmann::ordered_json::array();
        // The finding's position is keyed by the unit, so a database finding looks like {"row":
        // 12, "severity": "error", ...}. --max-findings is not applied here; it only shortens the
        // text output.
        for (const StoreFindings::Entry& f : findings.entries)
            out["findings"].push_back(
                {{findings.unit, f.line}, {"severity", f.error ? "error" : "warning"}, {"message", f.message}});
        writeOut(dumpJson(out) + "\n");
    } else {
        // The cast to size_t keeps the value because validate() passes 0 as the lower bound. A
        // limit of 0 prints every finding.
        std::string text = formatFindings(findings, size_t(o.maxFindings), "--max-findings 0 lists them all");
        text += hintsFor(findings, tree,
                         o.store.ini.empty() ? "give it with --domain NAME" : "set Domain= in the tree's section");
        // findings.file is empty for a database, so the line then names the store by its
        // description. The hints above are added in either case.
        if (findings.entries.empty())
            text += (findings.file.empty() ? store : findings.file) + ": no problems found\n";
        else
            text += std::to_string(findings.errors) + (findings.errors == 1 ? " error, " : " errors, ") +
                    std::to_string(findings.warnings) + (findings.warnings == 1 ? " warning\n" : " warnings\n");
        writeOut(text);
    }
    // Warnings alone still give 0.
    return findings.errors > 0 ? 1 : 0;
}

}  // namespace

Subcommand addCheckCommand(CLI::App& tree) {
    // Shared, because the parser writes into these fields after this function has returned, and
    // both callbacks below read the same object.
    auto o = std::make_shared<CheckOptions>();
    CLI::App* app = tree.add_subcommand("check", "report every problem of a store, with its line or row number");
    app->footer(
        "Checks levels (numbers, at most one deeper than the line before, at most 100), the\n"
        "back-link line, where the tree ends early, empty texts, duplicate shortcuts, links\n"
        "that are not URLs or paths, line lengths, UTF-8 (a warning), access-list trustees\n"
        "(with --directory; they bind in the tree's domain, --domain for a tree given by\n"
        "file) and, in legacy files, records that cycle or cannot be reached. Each finding\n"
        "names the file that holds its line. Hints follow when most findings are of one\n"
        "kind, or the lines read with another separator.\n"
        "Exit status: 0 when no error was found (warnings allowed), 1 when one was or the\n"
        "store cannot be read, 2 for a bad command line.");
    o->store.addTo(*app);
    app->add_flag("--json", o->json, "print the findings as JSON (all of them)");
    app->add_option("--directory", o->directory, "check that every access-list trustee binds in this directory file")
        ->type_name("FILE");
    app->add_option("--max-line-length", o->maxLineLengthText,
                    "report lines longer than this many bytes (default 4096; 0: no limit)")
        ->type_name("N");
    app->add_option("--max-findings", o->maxFindingsText,
                    "print at most this many findings, then count the rest (default 100; 0: all)")
        ->type_name("N");
    return {app, [o] { o->validate(); }, [o] { return run(*o); }};
}

}  // namespace qv::tree_command
