#pragma once

#include <string>
#include <string_view>

#include "host/tree_command/store_options.h"
#include "platform/automation/ref.h"

namespace qv {

class Error;
class Object;
class Response;
class ScriptingContext;

namespace tree_command {

// The page that a tree command runs as: a scripting context for the site
// root, so that trees, registries and renderers are created through
// Server.CreateObject and configured by member name exactly as a page
// creates and configures them. The components must be loaded first.
class TreeSession {
public:
    // With --ini the command enters the site root, as the server does, so
    // that relative database paths of the registry resolve the same way.
    explicit TreeSession(const StoreOptions& store);
    // Ends the page (OnEndPage of every object it created).
    ~TreeSession();
    TreeSession(const TreeSession&) = delete;
    TreeSession& operator=(const TreeSession&) = delete;

    // Server.CreateObject(progId).
    Ref<Object> create(std::string_view progId);
    // The tree the store options name, configured and not loaded yet: a
    // tree of the registry (TreeDb.OpenDb, then Trees(name)) or a new
    // Quorvel.Tree. Raises Failure for a file that cannot be read (the text
    // loader would create a missing file) and a tree the registry lacks.
    Ref<Object> openTree();
    // openTree, then LoadItems (the whole tree), with a progress bar. A
    // load that fails raises Failure with the store's errors (failLoad).
    Ref<Object> openLoadedTree();
    // Gives `tree` the store settings of a --text, --odbc or --legacy store,
    // as a page sets them.
    void configure(const Ref<Object>& tree);
    // Raises Failure when the text or legacy file of `tree` cannot be read
    // or is of the other kind (requireKind).
    static void requireReadableStore(const Ref<Object>& tree);

    const Ref<Response>& response() const { return response_; }

private:
    const StoreOptions& store_;
    Ref<ScriptingContext> context_;
    Ref<Response> response_;
};

// A failure of a component as one line: its description without the
// leading " : ", any connection-string password masked.
std::string describe(const Error& error);

// Raises Failure unless `path` names a regular file that can be read.
void requireReadableFile(const std::string& path);

// Raises Failure when the file at `path` is plainly of the other kind: a
// text tree given as a legacy editor file (`legacy`), or the reverse. A
// load would read nothing, or fail on the first line, without saying why.
void requireKind(const std::string& path, bool legacy);

}  // namespace tree_command
}  // namespace qv
