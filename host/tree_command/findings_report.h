#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/ref.h"

namespace qv {

class Error;
class Object;

namespace tree_command {

class TreeSession;

// What Quorvel.TreeCheck found in one store, read out of the checker.
struct StoreFindings {
    struct Entry {
        int64_t line;  // the line or row, from 1; 0 for the store as a whole
        bool error;
        std::string message;
    };
    std::string unit;  // "line" or "row"
    // The file that holds the lines (the tree's own file, also for a tree
    // of a configuration file); empty for a database.
    std::string file;
    std::vector<Entry> entries;
    int64_t errors = 0, warnings = 0;
};

struct CheckSettings {
    int32_t maxLineLength = 4096;  // 0: no limit
    bool checkTrustees = false;
};

// Checks the store of `tree` (configured, not loaded) with
// Quorvel.TreeCheck, drawing a progress bar. Raises the checker's error
// when the store cannot be read.
StoreFindings checkStore(TreeSession& session, const Ref<Object>& tree, const CheckSettings& settings);

// The findings as lines "FILE:LINE: error: message" ("row N: ..." for a
// database), as compilers write them so that editors jump to the line: at
// most `limit` of them (0: all), then one line that counts the rest and
// ends with `forTheRest` (how to see them). `errorsOnly` leaves warnings out.
std::string formatFindings(const StoreFindings& findings, size_t limit, const std::string& forTheRest,
                           bool errorsOnly = false);

// Lines "hint: ..." for findings that share one cause: most of them of one
// kind, a text file whose lines read with another separator, trustees that
// do not bind in a tree without a domain. `domainOption` says how this
// command gives a tree its domain. Empty when none applies.
std::string hintsFor(const StoreFindings& findings, const Ref<Object>& tree, const std::string& domainOption);

// Raises Failure for a load of `tree` that failed with `error`: the
// error's description, and below it the store's errors that `check`
// finds (the first ten, with their files and lines), so that the failure
// names where the store is broken.
[[noreturn]] void failLoad(TreeSession& session, const Ref<Object>& tree, const Error& error);

}  // namespace tree_command
}  // namespace qv
