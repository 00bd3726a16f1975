// The three kinds of store and the one switch on DataSource.

#include "core/check/store_checks.h"
#include "core/core_errors.h"
#include "core/tree/database_reader.h"
#include "core/tree/database_loader.h"
#include "core/tree/database_saver.h"
#include "core/tree/database_shortcut.h"
#include "core/tree/editor_file_loader.h"
#include "core/tree/store_identity.h"
#include "core/tree/store_kind.h"
#include "core/tree/store_lock.h"
#include "core/tree/stored_version.h"
#include "core/tree/text_loader.h"
#include "core/tree/text_saver.h"
#include "core/tree/text_shortcut.h"
#include "core/tree/tree.h"
#include "platform/services.h"

namespace qv {
namespace {

// A setting as part of a cache key: its length first, so no two lists of
// settings give the same text.
void addKeyPart(std::string& key, std::string_view value) {
    key += std::to_string(value.size());
    key += ':';
    key += value;
}

// What the two file kinds share: a file named by PhysicalPath, versioned by
// its bytes and locked through its folder.
class FileStoreKind : public StoreKind {
public:
    std::string identity(const Tree& tree) const override { return fileStoreIdentity(tree.physicalPath()); }
    std::string cacheKey(const Tree& tree, const std::string& identity) const override {
        std::string key = identity;
        addKeyPart(key, tree.textSeparator());
        addKeyPart(key, tree.editorFileDate());
        return key;
    }
    bool versionedByFile() const override { return true; }
    std::string storedVersion(const Tree& tree) const override { return fileContentVersion(tree.physicalPath()); }
    std::unique_ptr<FileLock> lockOnThisMachine(const Tree& tree, int timeoutMs) const override {
        return currentFileSystem()->lockFile(tree.physicalPath(), timeoutMs);
    }
};

class TextStoreKind final : public FileStoreKind {
public:
    std::string_view dataSource() const override { return "TEXT"; }
    void load(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) const override {
        LoadItemsFromTextFile(tree, vFromItemId, vMaxLevel);
    }
    void loadShortCut(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) const override {
        LoadShortCutFromTextFile(tree, strShortCut, vMaxLevel);
    }
    bool writable() const override { return true; }
    Variant save(Tree& tree) const override { return SaveItemsToTextFile(tree); }

    // Files are shared by the processes of one machine: the folder's lock
    // orders the checked saves, and the file is read again under it.
    std::string saveChecked(Tree& tree, std::string_view expectedVersion) const override {
        // Loaded before the lock: an unloaded tree reads the very file that
        // the save replaces (and may create it).
        tree.rootItem();
        std::unique_ptr<FileLock> lock = lockOnThisMachine(tree, kStoreLockMs);
        if (!lock) throw core_errors::kLockTree.raised(tree.name(), "another save of the tree is still running");
        if (expectedVersion != "*") {
            const std::string stored = storedVersion(tree);
            if (stored != expectedVersion) throw versionConflict(tree, stored, expectedVersion);
        }
        SaveItemsToTextFile(tree);
        return storedVersion(tree);
    }

    void check(const Tree& tree, const check::CheckOptions& options, check::Findings& findings,
               check::ProgressSink* progress) const override {
        check::CheckTextFile(tree, options, findings, progress);
    }
};

class EditorFileStoreKind final : public FileStoreKind {
public:
    std::string_view dataSource() const override { return "QVE"; }
    void load(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) const override {
        LoadItemsFromEditorFile(tree, vFromItemId, vMaxLevel);
    }
    // The legacy format has no shortcut lookup and no writer.
    void loadShortCut(Tree&, std::string&, Variant&) const override {}
    bool writable() const override { return false; }
    Variant save(Tree&) const override { return Variant(); }
    std::string saveChecked(Tree& tree, std::string_view) const override {
        throw core_errors::kReadOnlyStore.raised(tree.name(), "a legacy editor file is read only");
    }
    void check(const Tree& tree, const check::CheckOptions& options, check::Findings& findings,
               check::ProgressSink* progress) const override {
        check::CheckEditorFile(tree, options, findings, progress);
    }
};

class DatabaseStoreKind final : public StoreKind {
public:
    std::string_view dataSource() const override { return "ODBC"; }
    std::string identity(const Tree& tree) const override {
        return databaseStoreIdentity(tree.connectString(), tree.sqlSelectString());
    }
    // The connection string and the query as given too: other credentials
    // or another query over the same table may read other rows.
    std::string cacheKey(const Tree& tree, const std::string& identity) const override {
        std::string key = identity;
        addKeyPart(key, tree.connectString());
        addKeyPart(key, tree.sqlSelectString());
        addKeyPart(key, tree.textSeparator());
        return key;
    }
    bool versionedByFile() const override { return false; }
    void load(Tree& tree, Variant& vFromItemId, Variant& vMaxLevel) const override {
        LoadItemsFromDatabase(tree, vFromItemId, vMaxLevel);
    }
    void loadShortCut(Tree& tree, std::string& strShortCut, Variant& vMaxLevel) const override {
        LoadShortCutFromDatabase(tree, strShortCut, vMaxLevel);
    }
    bool writable() const override { return true; }
    Variant save(Tree& tree) const override { return SaveItemsToDatabase(tree); }
    std::string saveChecked(Tree& tree, std::string_view expectedVersion) const override {
        tree.rootItem();
        return SaveItemsToDatabaseChecked(tree, expectedVersion);
    }
    std::string storedVersion(const Tree& tree) const override {
        DatabaseReader reader;
        try {
            reader.open(tree);
            std::string version = databaseRowsVersion(reader);
            reader.close();
            return version;
        } catch (const Error& e) {
            reader.closeQuietly();
            throw core_errors::kDatabaseLoad.raised(tree.name(), describeFailure(tree, e.description()));
        }
    }
    std::unique_ptr<FileLock> lockOnThisMachine(const Tree&, int timeoutMs) const override {
        return lockRunFolder(timeoutMs);
    }
    void check(const Tree& tree, const check::CheckOptions& options, check::Findings& findings,
               check::ProgressSink* progress) const override {
        check::CheckDatabase(tree, options, findings, progress);
    }
};

const TextStoreKind kTextStore;
const DatabaseStoreKind kDatabaseStore;
const EditorFileStoreKind kEditorFileStore;

}  // namespace

const StoreKind* storeKindFor(std::string_view dataSource) {
    if (dataSource.empty() || dataSource == "TEXT") return &kTextStore;
    if (dataSource == "ODBC") return &kDatabaseStore;
    if (dataSource == "QVE") return &kEditorFileStore;
    return nullptr;
}

}  // namespace qv
