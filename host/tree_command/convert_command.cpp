// quorvel tree convert: reads a tree from one store and writes it to
// another through the target store's own saver.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/tree_command/findings_report.h"
#include "host/tree_command/output.h"
#include "host/tree_command/progress_bar.h"
#include "host/tree_command/source_size.h"
#include "host/tree_command/standard_table.h"
#include "host/tree_command/store_options.h"
#include "host/tree_command/subcommand.h"
#include "host/tree_command/tree_session.h"
#include "platform/automation/error.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"
#include "platform/data/connect_string.h"
#include "platform/services.h"

namespace qv::tree_command {
namespace {

namespace fs = std::filesystem;

struct ConvertOptions {
    StoreOptions store;
    std::vector<std::string> to;  // KIND TARGET
    std::string toSeparator, toSelect, toAdd, toClean;
    bool force = false, create = false, lossy = false;
    std::string table;  // the table that --create makes

    bool toText() const { return to[0] == "text"; }
    const std::string& target() const { return to[1]; }

    void validate() {
        store.validate();
        if (to.size() != 2) throw UsageError("--to needs a kind and a target: --to text FILE or --to odbc CONNECTION");
        if (to[0] != "text" && to[0] != "odbc") throw UsageError("--to " + to[0] + ": the kind is text or odbc");
        if (toText()) {
            if (!toSelect.empty() || !toAdd.empty() || !toClean.empty())
                throw UsageError("--to-select, --to-add and --to-clean go with --to odbc");
            if (create) throw UsageError("--create goes with --to odbc");
            to[1] = fs::absolute(to[1]).lexically_normal().string();
            if (to[1] == store.text || to[1] == store.legacy) throw UsageError("the target is the source file");
        } else {
            if (!toSeparator.empty()) throw UsageError("--to-separator goes with --to text");
            if (toAdd.empty() || toClean.empty())
                throw UsageError(
                    "--to odbc needs --to-add SQL (the query whose table takes the rows) and --to-clean SQL");
            if (create) {
                table = tableOfQuery(toAdd);
                if (table.empty())
                    throw UsageError("--create makes the table that --to-add reads, so --to-add must be "
                                     "'SELECT * FROM TABLE'");
            }
        }
    }
    std::string describeTarget() const { return toText() ? target() : maskConnectString(target()); }
};

// Whether the table of the add query holds rows already: its query is
// opened as the saver opens it, and nothing is spliced into it.
bool tableHoldsRows(TreeSession& session, const Ref<Object>& connection, const std::string& addQuery) {
    Ref<Object> rows = session.create("ADODB.Recordset");
    late_bound::set(rows, "ActiveConnection", connection);
    late_bound::let(rows, "Source", Variant(addQuery));
    late_bound::invokeMethod(rows, "Open");
    const bool any = !late_bound::read(rows, "EOF").toBool();
    late_bound::invokeMethod(rows, "Close");
    return any;
}

// What a failed convert undoes on the target side: a SQLite database file
// that the command's connection made, a table that --create made.
class TargetUndo {
public:
    // Errors here are dropped: the failure that stopped the convert is the
    // one reported.
    ~TargetUndo() {
        if (!done_ && !table_.empty()) quietly("Execute", Variant("DROP TABLE " + table_));
        if (connection_) quietly("Close", Variant::omitted());
        if (!done_ && !file_.empty()) currentFileSystem()->removeQuietly(file_);
    }
    void fileMade(std::string path) { file_ = std::move(path); }
    void tableMade(Ref<Object> connection, std::string table) {
        connection_ = std::move(connection);
        table_ = std::move(table);
    }
    void keepConnection(Ref<Object> connection) { connection_ = std::move(connection); }
    void succeeded() { done_ = true; }

private:
    void quietly(std::string_view method, Variant argument) noexcept {
        try {
            std::vector<Variant> args;
            if (!argument.isOmitted()) args.push_back(std::move(argument));
            connection_->invoke(method, MemberKind::Method, args);
        } catch (...) {
        }
    }

    std::string file_, table_;
    Ref<Object> connection_;
    bool done_ = false;
};

// Readies the database target: makes the table with --create when the add
// query cannot read it, and refuses a table that holds rows without
// --force. Returns what it made, for the summary.
std::string prepareDatabase(TreeSession& session, const ConvertOptions& o, TargetUndo& undo) {
    // SQLite makes a database file when it connects to a missing one: a
    // convert that fails takes it away again.
    const std::string file = sqliteDatabaseFile(o.target());
    if (!file.empty() && !fs::exists(fs::symlink_status(file))) undo.fileMade(fs::absolute(file).string());
    Ref<Object> connection = session.create("ADODB.Connection");
    late_bound::invokeMethod(connection, "Open", Variant(o.target()));
    undo.keepConnection(connection);
    std::string made;
    bool holdsRows = false;
    try {
        holdsRows = tableHoldsRows(session, connection, o.toAdd);
    } catch (const Error& e) {
        if (!o.create) throw Failure(describe(e) + "; --create makes the table of --to-add when it is missing");
        try {
            late_bound::invokeMethod(connection, "Execute", Variant(standardTableStatement(o.table)));
        } catch (const Error&) {
            throw e;  // the table was not missing: why the add query failed says more
        }
        undo.tableMade(connection, o.table);
        made = "created the table " + o.table + " (" + std::string(kStandardColumns) + ")\n";
    }
    if (holdsRows && !o.force)
        throw Failure("the table of --to-add already holds rows; add --force to replace them");
    return made;
}

int run(const ConvertOptions& o) {
    TreeSession session(o.store);
    Ref<Object> tree = session.openTree();
    // A source in which check, with its own defaults, finds errors is
    // written only when --lossy asks for what loads.
    const StoreFindings findings = checkStore(session, tree, CheckSettings{});
    const std::string source = o.store.describe();
    if (findings.errors > 0 && !o.lossy)
        throw Failure(source + " has " + std::to_string(findings.errors) +
                          (findings.errors == 1 ? " error" : " errors") +
                          ", so the target would not get the whole tree; nothing was written (--lossy writes "
                          "what loads)",
                      formatFindings(findings, 100, "'quorvel tree check' lists them all", true) +
                          hintsFor(findings, tree, "give it with --domain NAME"));
    const SourceSize read = sourceSize(session, tree);
    {
        ProgressBar bar("reading");
        try {
            late_bound::invokeMethod(tree, "LoadItems");
        } catch (const Error& e) {
            failLoad(session, tree, e);
        }
    }
    const int32_t count = late_bound::read(late_bound::read(tree, "Items").toObject(), "Count").toI4();
    // The loaded tree takes the target's settings and saves itself: the
    // target store's saver writes exactly what a page's SaveItems writes,
    // replacing a file atomically or the rows in one transaction.
    // Without --force the target file is claimed first, by an exclusive
    // create, so that a file another process makes meanwhile is not
    // replaced either; the save then replaces the empty claim.
    TargetUndo undo;
    std::string made;
    if (o.toText()) {
        if (!o.force) {
            try {
                currentFileSystem()->createNew(o.target(), "");
                undo.fileMade(o.target());
            } catch (const Error& e) {
                if (fs::exists(fs::symlink_status(o.target())))
                    throw Failure(o.target() + " exists; add --force to replace it");
                throw Failure("cannot write " + o.target() + ": " + describe(e));
            }
        }
        late_bound::let(tree, "DataSource", Variant(std::string("TEXT")));
        late_bound::let(tree, "PhysicalPath", Variant(o.target()));
        if (!o.toSeparator.empty()) late_bound::let(tree, "TextSeparator", Variant(o.toSeparator));
    } else {
        made = prepareDatabase(session, o, undo);
        late_bound::let(tree, "DataSource", Variant(std::string("ODBC")));
        late_bound::let(tree, "ConnectString", Variant(o.target()));
        late_bound::let(tree, "SQLSelectString", Variant(o.toSelect));
        late_bound::let(tree, "SQLAddString", Variant(o.toAdd));
        late_bound::let(tree, "SQLCleanString", Variant(o.toClean));
    }
    {
        ProgressBar bar("writing");
        late_bound::invokeMethod(tree, "SaveItems");
    }
    undo.succeeded();
    std::string summary = made + "read " + std::to_string(read.count) + " " + read.unit +
                          (read.count == 1 ? "" : "s") + " from " + source + ", wrote " + std::to_string(count) +
                          (count == 1 ? " item to " : " items to ") + o.describeTarget();
    if (findings.errors > 0)
        summary += " (--lossy: " + std::to_string(findings.errors) +
                   (findings.errors == 1 ? " error" : " errors") + " in the source)";
    writeOut(summary + "\n");
    return 0;
}

}  // namespace

Subcommand addConvertCommand(CLI::App& tree) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App* app = tree.add_subcommand("convert", "read a tree from one store and write it to another");
    app->footer(
        "The target is written by the store's own saver, exactly as a page's SaveItems\n"
        "writes it: a text file is replaced atomically, database rows in one transaction\n"
        "(--to-clean empties the table, then the rows are added through --to-add). An\n"
        "existing file, or a table that holds rows, is replaced only with --force.\n"
        "A source in which 'quorvel tree check' finds errors is refused, with them: a\n"
        "load would fail on them, drop lines, or show what nobody meant (--lossy writes\n"
        "what loads). --create\n"
        "makes the table of --to-add ('SELECT * FROM TABLE') when it is missing, with the\n"
        "sample site's columns. The summary counts the lines (rows, records) read and\n"
        "the items written.");
    o->store.addTo(*app);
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
    app->add_flag("--create", o->create, "make the table of --to-add when it is missing (the standard columns)");
    app->add_flag("--force", o->force, "replace an existing target");
    app->add_flag("--lossy", o->lossy, "write what loads of a source with errors (a load drops or fails on them)");
    return {app, [o] { o->validate(); }, [o] { return run(*o); }};
}

}  // namespace qv::tree_command
