/*
 * Declares the command line options that name a store, checks that they fit together, and answers
 * questions about the chosen store. The parser fills the fields, and validate() must then run
 * before siteRoot() and describe(), which rely on its absolute paths and on exactly one store
 * being named. Throughout, an empty field means that the option was not given.
 */
#include "host/tree_command/store_options.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <vector>

#include "platform/data/connect_string.h"

namespace qv::tree_command {
namespace {

namespace fs = std::filesystem;

// An empty path stays empty, because a value here would make an option look given. Normalising
// works on the text alone: "/site/a/../quorvel.ini" becomes "/site/quorvel.ini".
void makeAbsolute(std::string& path) {
    if (!path.empty()) path = fs::absolute(path).lexically_normal().string();
}

}  // namespace

// The parser keeps references to these fields and writes them while parsing, so this object must
// stay in place until parsing is done.
void StoreOptions::addTo(CLI::App& command) {
    command.add_option("--ini", ini, "the site's configuration file (quorvel.ini)")->type_name("FILE")->group("Store");
    command.add_option("--tree", treeName, "the tree of --ini, by its section name")->type_name("NAME")->group("Store");
    command
        .add_option("--root", root, "site root for paths of --ini that begin with \"/\" (default: the folder of --ini)")
        ->type_name("DIR")
        ->group("Store");
    command.add_option("--text", text, "a delimited text tree file")->type_name("FILE")->group("Store");
    command.add_option("--separator", separator, "the separator of --text (default \";\")")
        ->type_name("C")
        ->group("Store");
    command.add_option("--odbc", odbc, "an ODBC connection string")->type_name("CONNECTION")->group("Store");
    command.add_option("--select", select, "the query that reads the tree's rows in tree order")
        ->type_name("SQL")
        ->group("Store");
    command.add_option("--add", add, "the query whose table a save adds rows to")->type_name("SQL")->group("Store");
    command.add_option("--clean", clean, "the statement that empties the table before a save")
        ->type_name("SQL")
        ->group("Store");
    command.add_option("--legacy", legacy, "a legacy editor file (read only)")->type_name("FILE")->group("Store");
    command
        .add_option("--domain", domain,
                    "the domain that the trustees and users of a --text, --odbc or --legacy tree bind in, as a "
                    "tree's Domain setting (a tree of --ini has its own)")
        ->type_name("NAME")
        ->group("Store");
}

void StoreOptions::validate() {
    std::vector<std::string> named;
    if (!ini.empty()) named.push_back("--ini");
    if (!text.empty()) named.push_back("--text");
    if (!odbc.empty()) named.push_back("--odbc");
    if (!legacy.empty()) named.push_back("--legacy");
    if (named.empty())
        throw UsageError(
            "No store given (--ini FILE --tree NAME, --text FILE, --odbc CONNECTION --select SQL or --legacy FILE)");
    // With three or more stores the message still names two, the first in the order of the tests
    // above.
    if (named.size() > 1) throw UsageError("Two stores given, " + named[0] + " and " + named[1] + " (name one)");
    // `ok` tells whether the store that the option depends on was given; an option left empty
    // passes in any case.
    auto belongs = [](const std::string& value, const std::string& option, const std::string& store, bool ok) {
        if (!value.empty() && !ok) throw UsageError(option + " goes with " + store);
    };
    belongs(treeName, "--tree", "--ini", !ini.empty());
    belongs(root, "--root", "--ini", !ini.empty());
    belongs(separator, "--separator", "--text", !text.empty());
    belongs(select, "--select", "--odbc", !odbc.empty());
    belongs(add, "--add", "--odbc", !odbc.empty());
    belongs(clean, "--clean", "--odbc", !odbc.empty());
    // Tested apart from the others, as a domain goes with three stores and is barred only from
    // one.
    if (!domain.empty() && !ini.empty())
        throw UsageError(
            "--domain goes with --text, --odbc or --legacy (a tree of --ini takes the Domain of its section)");
    if (!ini.empty() && treeName.empty()) throw UsageError("--ini needs --tree NAME");
    if (!odbc.empty() && select.empty()) throw UsageError("--odbc needs --select SQL");
    // Comes last, so that the checks above see the paths as typed.
    makeAbsolute(ini);
    makeAbsolute(root);
    makeAbsolute(text);
    makeAbsolute(legacy);
}

std::string StoreOptions::siteRoot() const {
    if (!root.empty()) return root;
    // The path is absolute after validate(); a bare "quorvel.ini" would have an empty parent
    // folder.
    if (!ini.empty()) return fs::path(ini).parent_path().string();
    // Read at the time of the call, so the answer follows any change of the current folder.
    return fs::current_path().string();
}

std::string StoreOptions::describe() const {
    if (!ini.empty()) return "the tree '" + treeName + "' of " + ini;
    if (!text.empty()) return text;
    if (!legacy.empty()) return legacy;
    // The one store left once the other three are ruled out.
    return maskConnectString(odbc);
}

}  // namespace qv::tree_command
