// quorvel tree convert: reads a tree from one store and writes it to
// another through the target store's own saver.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/tree_command/output.h"
#include "host/tree_command/progress_bar.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/error.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"
#include "platform/data/connect_string.h"
#include "platform/file/file_system.h"

namespace qv::tree_command {
namespace {

namespace fs = std::filesystem;

// What the command line gave. toText() and target() index `to` without a test, so they may be
// called only once it is known to hold two entries.
struct ConvertOptions {
    StoreOptions store;
    std::vector<std::string> to;  // KIND TARGET
    std::string toSeparator, toSelect, toAdd, toClean;
    bool force = false;

    bool toText() const { return to[0] == "text"; }
    const std::string& target() const { return to[1]; }

    // Checks the options and also rewrites a text target to an absolute path, so it has to come
    // before run() and work on the same object.
    void validate() {
        store.validate();
        if (to.size() != 2) throw UsageError("--to needs a kind and a target: --to text FILE or --to odbc CONNECTION");
        if (to[0] != "text" && to[0] != "odbc") throw UsageError("--to " + to[0] + ": the kind is text or odbc");
        if (toText()) {
            if (!toSelect.empty() || !toAdd.empty() || !toClean.empty())
                throw UsageError("--to-select, --to-add and --to-clean go with --to odbc");
            // With "/srv" as the current folder, "a/../menu.txt" becomes "/srv/menu.txt". The
            // comparison that follows is one of plain strings, so a source path matches only in
            // the same form.
            to[1] = fs::absolute(to[1]).lexically_normal().string();
            if (to[1] == store.text || to[1] == store.legacy) throw UsageError("the target is the source file");
        } else {
            if (!toSeparator.empty()) throw UsageError("--to-separator goes with --to text");
            if (toAdd.empty() || toClean.empty())
                throw UsageError(
                    "--to odbc needs --to-add SQL (the query whose table takes the rows) and --to-clean SQL");
        }
    }
    // For messages: a connect string may carry a password, so it is masked, while a file path is
    // shown whole.
    std::string describeTarget() const { return toText() ? target() : maskConnectString(target()); }
};

// Whether the table of the add query holds rows already: its query is
// opened as the saver opens it, and nothing is spliced into it.
bool tableHoldsRows(TreeSession& session, const std::string& connectString, const std::string& addQuery) {
    // The check has a connection of its own, closed again before the save starts.
    Ref<Object> connection = session.create("ADODB.Connection");
    late_bound::invokeMethod(connection, "Open", Variant(connectString));
    Ref<Object> rows = session.create("ADODB.Recordset");
    late_bound::set(rows, "ActiveConnection", connection);
    late_bound::let(rows, "Source", Variant(addQuery));
    late_bound::invokeMethod(rows, "Open");
    // A recordset just opened stands on its first row, so EOF at this point means that there is
    // none.
    const bool any = !late_bound::read(rows, "EOF").toBool();
    late_bound::invokeMethod(rows, "Close");
    late_bound::invokeMethod(connection, "Close");
    return any;
}

int run(const ConvertOptions& o) {
    TreeSession session(o.store);
    // The tree is loaded before the target is touched, so a source that cannot be read leaves the
    // target as it was.
    Ref<Object> tree = session.openLoadedTree();
    const int32_t count = late_bound::read(late_bound::read(tree, "Items").toObject(), "Count").toI4();
    // The loaded tree takes the target's settings and saves itself: the
    // target store's saver writes exactly what a page's SaveItems writes,
    // replacing a file atomically or the rows in one transaction.
    // Without --force the target file is claimed first, by an exclusive
    // create, so that a file another process makes meanwhile is not
    // replaced either; the save then replaces the empty claim.
    bool claimed = false;
    if (o.toText()) {
        if (!o.force) {
            try {
                files::createNewFile(o.target(), "");
                // Set only after the create succeeded, so the clean-up after a failed save removes
                // nothing but a file that this run made.
                claimed = true;
            } catch (const Error& e) {
                // Tells an existing target from other failures, such as a missing folder.
                // symlink_status does not follow links, so a link whose own target is gone counts
                // as existing too.
                if (fs::exists(fs::symlink_status(o.target())))
                    throw Failure(o.target() + " exists; add --force to replace it");
                throw Failure("cannot write " + o.target() + ": " + describe(e));
            }
        }
        late_bound::let(tree, "DataSource", Variant(std::string("TEXT")));
        late_bound::let(tree, "PhysicalPath", Variant(o.target()));
        // Without --to-separator the tree keeps the separator it has from its source.
        if (!o.toSeparator.empty()) late_bound::let(tree, "TextSeparator", Variant(o.toSeparator));
    } else {
        // With --force the table is not queried at all. Without it, the refusal comes before the
        // tree's settings change and before the --to-clean statement is handed over.
        if (!o.force && tableHoldsRows(session, o.target(), o.toAdd))
            throw Failure("the table of --to-add already holds rows; add --force to replace them");
        late_bound::let(tree, "DataSource", Variant(std::string("ODBC")));
        late_bound::let(tree, "ConnectString", Variant(o.target()));
        // Set even when --to-select was left out; the value is then empty and not the source's
        // query.
        late_bound::let(tree, "SQLSelectString", Variant(o.toSelect));
        late_bound::let(tree, "SQLAddString", Variant(o.toAdd));
        late_bound::let(tree, "SQLCleanString", Variant(o.toClean));
    }
    try {
        // The bar ends with the try block, so it is gone before the result line is written or the
        // claim is removed.
        ProgressBar bar("writing");
        late_bound::invokeMethod(tree, "SaveItems");
    } catch (...) {
        // Left behind, the empty claim would make the next run without --force refuse the target.
        // The bare throw passes on the same exception.
        if (claimed) files::removeFileQuietly(o.target());
        throw;
    }
    writeOut("wrote " + std::to_string(count) + (count == 1 ? " item to " : " items to ") + o.describeTarget() + "\n");
    return 0;
}

}  // namespace

Subcommand addConvertCommand(CLI::App& tree) {
    // Shared by the parser and both functions below: run() relies on the absolute target path that
    // validate() stored in this object.
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* app = tree.add_subcommand("convert", "read a tree from one store and write it to another");
    app->footer(
        "The target is written by the store's own saver, exactly as a page's SaveItems\n"
        "writes it: a text file is replaced atomically, database rows in one transaction\n"
        "(--to-clean empties the table, then the rows are added through --to-add). An\n"
        "existing file, or a table that holds rows, is replaced only with --force.");
    o->store.addTo(*app);
    // Takes exactly two values, as in --to text menu.txt: the kind lands in to[0] and the file or
    // connect string in to[1].
    app->add_option("--to", o->to, "the target: text FILE or odbc CONNECTION")
        ->type_name("KIND TARGET")
        ->expected(2)
        ->required();
    app->add_option("--to-separator", o->toSeparator, "the separator of the target file (default: the source's)")
        ->type_name("C");
    app->add_option("--to-select", o->toSelect, "the target tree's query, kept with its settings")->type_name("SQL");
    app->add_option("--to-add", o->toAdd, "the query whose table takes the rows (SELECT * FROM menu)")
        ->type_name("SQL");
    app->add_option("--to-clean", o->toClean, "the statement that empties the table first (DELETE FROM menu)")
        ->type_name("SQL");
    app->add_flag("--force", o->force, "replace an existing target");
    return {app, [o] { o->validate(); }, [o] { return run(*o); }};
}

}  // namespace qv::tree_command
