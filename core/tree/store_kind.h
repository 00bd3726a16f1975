#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/variant.h"

namespace qv {

class FileLock;
class Tree;

namespace check {
class Findings;
class ProgressSink;
struct CheckOptions;
}  // namespace check

// One kind of store (a delimited text file, a database, a legacy editor
// file): everything that differs between them, in one place. Every caller
// that needs to know where or how a tree is stored (the Tree's loads and
// saves, the worker tree cache, the tree guard, the checker) asks the kind
// that storeKindFor names; no other code looks at DataSource.
//
// Each member receives the tree whose settings name the store; only load,
// loadShortCut and the saves change it.
class StoreKind {
public:
    virtual ~StoreKind() = default;

    // "TEXT", "ODBC" or "QVE".
    virtual std::string_view dataSource() const = 0;

    // The store in one canonical form, the same for every spelling of it:
    // "file:" and the real path of a file; "odbc:" and the database and
    // table that a connection string and the tree's query name (no
    // credentials). Trees with the same identity share their version, lock,
    // save generation and cache entry.
    virtual std::string identity(const Tree& tree) const = 0;
    // What a cached load of `tree` depends on besides the store's version:
    // its `identity` (as identity() gave it) and the settings that change
    // what a load reads.
    virtual std::string cacheKey(const Tree& tree, const std::string& identity) const = 0;
    // Whether the store's version is its file's status (then the cache
    // compares it); a database is read again after its cache time instead.
    virtual bool versionedByFile() const = 0;

    // The store's readers; their errors pass through.
    virtual void load(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) const = 0;
    virtual void loadShortCut(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) const = 0;

    // Whether the kind can be written (a legacy editor file cannot).
    virtual bool writable() const = 0;
    // Writes the tree's items over the store (SaveItems); returns the
    // writer's result. Raises the writer's 1200 or 1201.
    virtual Variant save(Tree& tree) const = 0;
    // Writes the tree's items over the store only while the store still
    // holds `expectedVersion` ("*": whatever it holds), and returns the
    // version it holds after the write. Comparing and writing are one step
    // that every other checked save of the store, in any process and, for a
    // database, on any machine, waits for. Raises kSaveConflict (nothing
    // written) when the version differs, and what save raises.
    virtual std::string saveChecked(Tree& tree, std::string_view expectedVersion) const = 0;

    // The version of what the store holds now, as 32 hex digits, read from
    // the store itself (never a cache); the empty text where there is
    // nothing to version.
    virtual std::string storedVersion(const Tree& tree) const = 0;
    // An exclusive lock on the store that every process of this machine
    // shares; null when it cannot be had within `timeoutMs`.
    virtual std::unique_ptr<FileLock> lockOnThisMachine(const Tree& tree, int timeoutMs) const = 0;

    // Reports every problem of the store (see core/check/store_checks.h).
    virtual void check(const Tree& tree, const check::CheckOptions& options, check::Findings& findings,
                       check::ProgressSink* progress) const = 0;
};

// The kind that a DataSource selects, compared exactly: "TEXT" or empty,
// "ODBC", "QVE". Null for any other text: such a tree loads and saves
// nothing. (The kinds are defined in store_kinds.cpp.)
const StoreKind* storeKindFor(std::string_view dataSource);

}  // namespace qv
