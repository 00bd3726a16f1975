#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/page_failure.h"
#include "host/script_engine.h"
#include "platform/automation/ref.h"
#include "platform/page/response.h"

namespace qv {

// One request for a page.
struct PageRequest {
    // The page's path as the user gave it (used as given in messages).
    std::string page;
    // The site root; empty for the page's folder.
    std::string root;
    // Server variables, set after the defaults (PATH_TRANSLATED, SCRIPT_NAME,
    // PATH_INFO, QUERY_STRING, REQUEST_METHOD) so they can override them.
    std::vector<std::pair<std::string, std::string>> variables;
    std::string query;
    std::string form;
    std::string body;
    ScriptLimits limits;
    // Whether the run enters the site root (chdir) once the page and its
    // includes are read, so that relative paths in the site's settings (a
    // SQLite Database=) resolve against the root, as under `quorvel serve`,
    // which runs in the root. For a process that runs one page.
    bool enterRoot = false;
};

// What a page run produced.
struct PageResult {
    // The page's response: everything written before the page ended or
    // failed, the status and the headers.
    Ref<Response> response;
    // Set when the page did not run to its end (Response.End is an end).
    std::optional<PageFailure> failure;
};

// Runs pages: parses the page and its includes, makes the page's scripting
// context, takes a script engine (a new one, or the thread's kept one, see
// PageEngine), runs the script, ends the page (OnEndPage, then the objects'
// links are broken) and hands the engine back, which tears it down or
// brings it back to its starting state. The components must be registered before the first run. Pages may
// run on several threads at once, one page per thread at a time.
class PageRunner {
public:
    // `body`: where the response body is written (a previous page's body,
    // kept by a host that runs page after page, or placed in memory that
    // the host sends from).
    static PageResult run(const PageRequest& request, ResponseBody body = {});
};

}  // namespace qv
