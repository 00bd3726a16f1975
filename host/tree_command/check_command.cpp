// quorvel tree check: every problem of a store, with its line or row.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "host/tree_command/directory_option.h"
#include "host/tree_command/output.h"
#include "host/tree_command/progress_bar.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/class_info.h"
#include "platform/automation/error.h"
#include "platform/automation/late_bound.h"

namespace qv::tree_command {
namespace {

// Filled by the command-line parser and read by run(); an empty directory means that --directory
// was not given.
struct CheckOptions {
    StoreOptions store;
    bool json = false;
    std::string directory;
    int32_t maxLineLength = 4096;
};

// The object that the checker tells of its progress, by a late-bound call
// of Progress(dblDone, dblTotal).
class ProgressTarget final : public Object {
public:
    // Keeps a reference, so the bar must outlive any call of Progress.
    explicit ProgressTarget(ProgressBar& bar) : bar_(bar) {}
    void progress(double dblDone, double dblTotal) { bar_.update(dblDone, dblTotal); }
    // The description is built on the first call and shared by all targets; it ties the name
    // "Progress" to progress() for the late-bound call.
    const ClassInfo& classInfo() const override {
        static const ClassInfo info =
            ClassBuilder<ProgressTarget>("ProgressTarget", "quorvel tree check")
                .method<&ProgressTarget::progress>("Progress", {byVal("dblDone"), byVal("dblTotal")})
                .build();
        return info;
    }

private:
    ProgressBar& bar_;
};

struct Finding {
    // Not above 0 when the finding has no line or row of its own; the text report then names the
    // store or the query instead.
    int64_t line;
    std::string severity, message;
};

// Lets the checker go through the tree, copies its findings into a vector, then prints them in one
// of two forms. Returns the command's exit status.
int run(const CheckOptions& o) {
    if (!o.directory.empty()) loadDirectory(o.directory);
    TreeSession session(o.store);
    Ref<Object> tree = session.openTree();
    Ref<Object> checker = session.create("Quorvel.TreeCheck");
    late_bound::let(checker, "MaxLineLength", Variant(o.maxLineLength));
    late_bound::let(checker, "CheckTrustees", Variant(!o.directory.empty()));
    int32_t count = 0;
    {
        ProgressBar bar("checking");
        Ref<ProgressTarget> target = make<ProgressTarget>(bar);
        late_bound::set(checker, "Progress", target);
        count = late_bound::invokeMethod(checker, "CheckTree", Variant(tree)).toI4();
        // The checker holds the target and the target refers to the bar, so the link is cut here,
        // before the bar ends with this block.
        late_bound::set(checker, "Progress", Ref<Object>());
    }
    const std::string unit = late_bound::read(checker, "Unit").toText();
    std::vector<Finding> findings;
    findings.reserve(size_t(count));
    int errors = 0;
    // The checker numbers its findings from 1 up to the count that CheckTree returned.
    for (int32_t i = 1; i <= count; ++i) {
        // Read as a double, which holds whole numbers exactly up to 2^53, so a line number may
        // exceed 32 bits.
        Finding f{int64_t(late_bound::read(checker, "Line", Variant(i)).toDouble()),
                  late_bound::read(checker, "Severity", Variant(i)).toText(),
                  late_bound::read(checker, "Message", Variant(i)).toText()};
        if (f.severity == "error") ++errors;
        findings.push_back(std::move(f));
    }
    // Whatever is not an "error" counts as a warning: 5 findings with 2 errors leave 3 warnings.
    const int warnings = count - errors;
    const std::string store = o.store.describe();

    if (o.json) {
        nlohmann::ordered_json out;
        out["store"] = store;
        out["unit"] = unit;
        out["errors"] = errors;
        out["warnings"] = warnings;
        // Set before the loop so that a store without findings gives an empty array and not a
        // missing key.
        out["findings"] = nlohmann::ordered_json::array();
        // The unit is the key of the number, so a database finding looks like {"row": 7,
        // "severity": "error", "message": "..."}.
        for (const Finding& f : findings)
            out["findings"].push_back({{unit, f.line}, {"severity", f.severity}, {"message", f.message}});
        writeOut(dumpJson(out) + "\n");
    } else {
        // file:line: severity: message, as compilers write it, so that
        // editors jump to the line; database rows say "row N".
        std::string text;
        const bool database = unit == "row";
        // With a store described as "menu.txt" the lines start "menu.txt:12: error: " or, without
        // a line number, "menu.txt: error: "; for a database they start "row 12: error: " or
        // "query: error: ".
        for (const Finding& f : findings) {
            if (database)
                text += f.line > 0 ? "row " + std::to_string(f.line) : std::string("query");
            else
                text += f.line > 0 ? store + ":" + std::to_string(f.line) : store;
            text += ": " + f.severity + ": " + visible(f.message) + "\n";
        }
        if (count == 0)
            text += store + ": no problems found\n";
        else
            text += std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
                    (warnings == 1 ? " warning\n" : " warnings\n");
        writeOut(text);
    }
    return errors > 0 ? 1 : 0;
}

}  // namespace

Subcommand addCheckCommand(CLI::App& tree) {
    // The parser writes into these fields later, and the functions returned below run after this
    // one has ended, so they share one object on the heap.
    auto o = std::make_shared<CheckOptions>();
    CLI::App* app = tree.add_subcommand("check", "report every problem of a store, with its line or row number");
    app->footer(
        "Checks levels (numbers, at most one deeper than the line before, at most 100), the\n"
        "back-link line, where the tree ends early, empty texts, duplicate shortcuts, links\n"
        "that are not URLs or paths, line lengths, UTF-8 (a warning), access-list trustees\n"
        "(with --directory) and, in legacy files, records that cycle or cannot be reached.\n"
        "Exit status: 0 when no error was found (warnings allowed), 1 when one was or the\n"
        "store cannot be read, 2 for a bad command line.");
    o->store.addTo(*app);
    app->add_flag("--json", o->json, "print the findings as JSON");
    app->add_option("--directory", o->directory, "check that every access-list trustee binds in this directory file")
        ->type_name("FILE");
    // A negative number is refused while the command line is parsed. The default of 4096 stands
    // here and in CheckOptions, so a change has to be made in both places.
    app->add_option("--max-line-length", o->maxLineLength, "report lines longer than this many bytes (0: no limit)")
        ->type_name("N")
        ->default_val(4096)
        ->check(CLI::NonNegativeNumber);
    return {app, [o] { o->store.validate(); }, [o] { return run(*o); }};
}

}  // namespace qv::tree_command
