/*
 * Sets up a scripting page for a tree command and opens the tree that the store options name.
 * openTree takes the tree from a registry file, or creates one and passes it to configure; either
 * way requireReadableStore checks its file before the items are loaded. openLoadedTree goes on to
 * load the items and hands a failed load to failLoad. The session keeps a reference to the store
 * options, so they have to outlive it.
 */
#include "host/tree_command/tree_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/tree_command/findings_report.h"
#include "host/tree_command/progress_bar.h"
#include "platform/automation/class_info.h"
#include "platform/automation/error.h"
#include "platform/automation/late_bound.h"
#include "platform/data/connect_string.h"
#include "platform/page/scripting_context.h"

namespace qv::tree_command {
namespace {

namespace fs = std::filesystem;

// The virtual path the command's page has; nothing reads it but
// Server.MapPath of relative paths, which a tree command never uses.
constexpr const char* kPagePath = "/quorvel-tree";

void let(const Ref<Object>& target, std::string_view name, const std::string& value) {
    late_bound::let(target, name, Variant(value));
}

}  // namespace

std::string describe(const Error& error) {
    std::string text = error.description();
    size_t begin = text.find_first_not_of(" :");
    // Text made up of separators alone becomes empty. Otherwise " : Bad key\r\n" loses both ends
    // and becomes "Bad key"; a line break further inside turns into spaces below.
    text.erase(0, begin == std::string::npos ? text.size() : begin);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) text.pop_back();
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return maskConnectString(text);
}

void requireReadableFile(const std::string& path) {
    // With an error code is_directory does not throw: a missing path counts as no folder, and
    // access() then gives the reason through errno.
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw Failure("cannot read " + path + ": it is a folder");
    if (::access(path.c_str(), R_OK) != 0) throw Failure("cannot read " + path + ": " + std::strerror(errno));
}

TreeSession::TreeSession(const StoreOptions& store) : store_(store) {
    const std::string root = store.siteRoot();
    // The change of directory holds for the whole process, and the destructor does not undo it.
    if (!store.ini.empty() && ::chdir(root.c_str()) != 0)
        throw Failure("cannot enter the site root " + root + ": " + std::strerror(errno));
    context_ = make<ScriptingContext>(root, kPagePath);
    response_ = context_->response();
}

TreeSession::~TreeSession() {
    try {
        context_->endPage();
    } catch (const Error&) {
        // OnEndPage failures cannot change what the command wrote.
    }
}

Ref<Object> TreeSession::create(std::string_view progId) {
    return context_->server()->createObject(std::string(progId));
}

void TreeSession::configure(const Ref<Object>& tree) {
    const StoreOptions& s = store_;
    // The first store that is set wins, in the order text, legacy, odbc. A file store is named
    // after its file: "/data/menu.txt" gives "menu".
    if (!s.text.empty()) {
        let(tree, "DataSource", "TEXT");
        let(tree, "Name", fs::path(s.text).stem().string());
        let(tree, "PhysicalPath", s.text);
        // Set only when given, so that the tree otherwise keeps the separator it has.
        if (!s.separator.empty()) let(tree, "TextSeparator", s.separator);
    } else if (!s.legacy.empty()) {
        let(tree, "DataSource", "QVE");
        let(tree, "Name", fs::path(s.legacy).stem().string());
        let(tree, "PhysicalPath", s.legacy);
    } else if (!s.odbc.empty()) {
        let(tree, "DataSource", "ODBC");
        let(tree, "Name", "database");
        let(tree, "ConnectString", s.odbc);
        let(tree, "SQLSelectString", s.select);
        let(tree, "SQLAddString", s.add);
        let(tree, "SQLCleanString", s.clean);
    }
    if (!s.domain.empty()) let(tree, "Domain", s.domain);
}

void TreeSession::requireReadableStore(const Ref<Object>& tree) {
    const std::string source = late_bound::read(tree, "DataSource").toText();
    // An empty source counts as text. Other sources, such as ODBC, are not checked here.
    if (source.empty() || source == "TEXT" || source == "QVE") {
        const std::string path = late_bound::read(tree, "PhysicalPath").toText();
        // Has to come before requireKind, which takes a file it cannot open for an empty one and
        // raises nothing.
        requireReadableFile(path);
        requireKind(path, source == "QVE");
    }
}

void requireKind(const std::string& path, bool legacy) {
    // The first line that says something: a legacy editor file starts with
    // a [SECTION] (comments start with ";"), a text tree with a level.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool section = false, found = false;
    while (!found && std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        // A legacy file with "; note" and then "[Main]" is judged by its second line; in a text
        // tree "; note" already decides, and it is no section. The '\r' among the blanks lets an
        // empty line with a CRLF ending count as empty.
        if (first == std::string::npos || (legacy && line[first] == ';')) continue;
        found = true;
        section = line[first] == '[';
    }
    if (!found) return;  // an empty file is an empty tree of either kind
    if (legacy && !section)
        throw Failure(path + " is not a legacy editor file (it does not start with a [SECTION]); a text tree is read "
                             "with --text");
    if (!legacy && section)
        throw Failure(path + " is a legacy editor file, not a text tree (it starts with a [SECTION]); read it with "
                             "--legacy");
}

Ref<Object> TreeSession::openTree() {
    Ref<Object> tree;
    if (!store_.ini.empty()) {
        requireReadableFile(store_.ini);
        Ref<Object> registry = create("Quorvel.TreeDb");
        std::vector<Variant> args{Variant(store_.ini)};
        registry->invoke("OpenDb", MemberKind::Method, args);
        Ref<Object> trees = late_bound::read(registry, "Trees").toObject();
        try {
            // Whatever Error the lookup raises is reported as a missing tree.
            tree = late_bound::read(trees, "Item", Variant(store_.treeName)).toObject();
        } catch (const Error&) {
            throw Failure(store_.ini + " has no tree named '" + store_.treeName + "'");
        }
    } else {
        tree = create("Quorvel.Tree");
        configure(tree);
    }
    requireReadableStore(tree);
    return tree;
}

Ref<Object> TreeSession::openLoadedTree() {
    Ref<Object> tree = openTree();
    try {
        // The bar lives inside the try block, so it is destroyed before failLoad runs.
        ProgressBar bar("reading");
        late_bound::invokeMethod(tree, "LoadItems");
    } catch (const Error& e) {
        failLoad(*this, tree, e);
    }
    return tree;
}

}  // namespace qv::tree_command
