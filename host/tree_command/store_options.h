#pragma once

#include <string>

#include "host/tree_command/command_errors.h"

namespace CLI {
class App;
}

namespace qv::tree_command {

// The store a tree command reads, named as the registry names it: a tree of
// a configuration file, a text file, a database query or a legacy editor
// file. Exactly one of them.
struct StoreOptions {
    std::string ini, treeName;             // --ini FILE --tree NAME
    std::string text, separator;           // --text FILE [--separator C]
    std::string odbc, select, add, clean;  // --odbc CONNECTION --select SQL [--add SQL --clean SQL]
    std::string legacy;                    // --legacy FILE
    std::string root;                      // --root DIR: the site root for "/" paths of --ini
    std::string domain;                    // --domain NAME: the domain of a tree not of --ini

    // Adds the store options to a subcommand.
    void addTo(CLI::App& command);
    // Raises UsageError unless exactly one store is named with the options
    // it needs and none that belongs to another. Makes the file paths
    // absolute, so that they mean the same after the command enters the
    // site root.
    void validate();

    // The site root: --root, else the folder of --ini, else the current
    // folder.
    std::string siteRoot() const;
    // The store for messages: the file, or the connection string with any
    // password masked.
    std::string describe() const;
};

}  // namespace qv::tree_command
