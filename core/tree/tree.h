#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/model/acl.h"
#include "core/model/item.h"
#include "core/model/items.h"
#include "core/model/snapshot_part.h"
#include "platform/automation/tree_reader.h"
#include "platform/automation/variant.h"

namespace qv {

// One navigation tree as a page sees it: the settings that say where and
// how it is stored, the loaded items, and the operations that load, look up
// and save them. The store is chosen by DataSource (see tree_store.h); the
// tree loads itself on first use of RootItem or Items.
class Tree final : public Object, public TreeReader {
public:
    static constexpr const char* kVersion = "QUORVEL V4.01";

    Tree();
    // Breaks the cycles between the loaded items: empties RootItem, then
    // removes the first entry of Items Count times.
    ~Tree() override;

    // The page's response object (any component may set it).
    const Ref<Object>& mResponse() const { return response_; }
    void setMResponse(const Ref<Object>& response) { response_ = response; }
    // Keeps the context's Response; raises what reading it raises.
    void onStartPage(Variant& myScriptingContext);
    void onEndPage() { response_ = nullptr; }
    // Drops the response (any object may have been set as it); the items
    // break their own links.
    void breakCycles() override { response_ = nullptr; }

    // Runs the reader of the store that DataSource selects; arguments pass
    // on unchanged (omitted stays omitted). The reader's errors pass through.
    void loadItems(Variant& vFromItemId, Variant& vMaxLevel);
    void loadItemsFromShortCut(std::string& strShortCut, Variant& vMaxLevel);
    // Runs the store's writer and returns its result (empty when none runs).
    Variant saveItems();
    // Not automation members, for the tree guard:
    // Loads the whole tree from its store itself, never from the cache.
    void loadFromStore();
    // Saves only while the store holds `expectedVersion` ("*": whatever it
    // holds), comparing and writing in one step (StoreKind::saveChecked),
    // and returns the version stored after the save. Raises 1211 on a
    // conflict, 1212 for a store that cannot be written.
    std::string saveItemsChecked(std::string_view expectedVersion);
    bool loadItemsFromString(std::string& strInputString);
    bool saveItemsToHTTP();

    // Both load first while the tree is not loaded, whatever the load does.
    Ref<Item> rootItem();
    Ref<Items> items();
    // The text file's modification time when DataSource is exactly "TEXT",
    // else the zero date. Raises 1111 when the file's date cannot be read.
    Date dateLastModified();

    std::string version() const { return kVersion; }
    const std::string& name() const { return name_; }
    const std::string& domain() const { return domain_; }
    // PhysicalPath while FilePathName is empty.
    const std::string& filePathName() const { return filePathName_.empty() ? physicalPath_ : filePathName_; }
    const std::string& treeType() const { return treeType_; }
    const std::string& connectString() const { return connectString_; }
    const std::string& sqlSelectString() const { return sqlSelectString_; }
    const std::string& sqlCleanString() const { return sqlCleanString_; }
    const std::string& sqlAddString() const { return sqlAddString_; }
    const std::string& textSeparator() const { return textSeparator_; }
    const std::string& dataSource() const { return dataSource_; }
    const std::string& description() const { return description_; }
    const std::string& physicalPath() const { return physicalPath_; }
    Ref<ACL> acl() const { return acl_; }

    void setName(const std::string& v) { beforeChange(); name_ = v; }
    void setDomain(const std::string& v) { beforeChange(); domain_ = v; }
    void setFilePathName(const std::string& v) { beforeChange(); filePathName_ = v; }
    void setTreeType(const std::string& v) { beforeChange(); treeType_ = v; }
    void setConnectString(const std::string& v) { beforeChange(); connectString_ = v; }
    void setSqlSelectString(const std::string& v) { beforeChange(); sqlSelectString_ = v; }
    void setSqlCleanString(const std::string& v) { beforeChange(); sqlCleanString_ = v; }
    void setSqlAddString(const std::string& v) { beforeChange(); sqlAddString_ = v; }
    // Stores ";" for a value that is empty or only spaces.
    void setTextSeparator(const std::string& v);
    void setDataSource(const std::string& v) { beforeChange(); dataSource_ = v; }
    void setDescription(const std::string& v) { beforeChange(); description_ = v; }
    void setPhysicalPath(const std::string& v) { beforeChange(); physicalPath_ = v; }

    // Nonzero while the tree holds an unchanged snapshot from the tree cache
    // (the same value for the same snapshot); 0 after any change to the tree
    // or its items, and for trees that were not loaded from the cache.
    uint64_t cacheStamp() const;
    // How long a database tree may be served from the cache before it is
    // read again: seconds, 0 for never from the cache, negative for the
    // default (TreeCacheSeconds of the registry sets it).
    int32_t cacheSeconds() const { return cacheSeconds_; }
    void setCacheSeconds(int32_t seconds) { cacheSeconds_ = seconds; }
    // How long the cache may go on serving the last good copy of a database
    // or legacy tree whose store cannot be read again: seconds, 0 for never,
    // negative for the default (TreeStaleSeconds of the registry sets it).
    int32_t staleSeconds() const { return staleSeconds_; }
    void setStaleSeconds(int32_t seconds) { staleSeconds_ = seconds; }
    // Nonzero while the tree holds such a stale copy: the seconds since its
    // store was last read. A stale tree is never saved.
    int64_t staleFor() const { return staleFor_; }
    void setStaleFor(int64_t seconds) { staleFor_ = seconds; }
    // Takes a snapshot of the tree cache as the tree's items: the tree
    // shares it until anything in it changes (see snapshot_part.h).
    void adoptSnapshot(const Ref<Items>& items, const Ref<Item>& root, std::shared_ptr<SnapshotLease> lease,
                       uint64_t stamp);

    void showDebugInfo();
    void showDebugTreeInfo();
    void showDebugItemInfo(const Ref<Item>& myItem);

    // State for the store readers and writers.
    const Ref<Item>& root() const { return root_; }
    void setRoot(const Ref<Item>& root) {
        beforeChange();
        root_ = root;
    }
    // The loaded items without loading first.
    const Ref<Items>& loadedItems() const { return items_; }
    bool loaded() const { return loaded_; }
    void setLoaded(bool v) {
        beforeChange();
        loaded_ = v;
    }
    Date storedModificationTime() const { return modificationTime_; }
    void setStoredModificationTime(Date d) {
        beforeChange();
        modificationTime_ = d;
    }
    const std::string& editorFileDate() const { return editorFileDate_; }
    void setEditorFileDate(const std::string& v) {
        beforeChange();
        editorFileDate_ = v;
    }

    // The typed read interface (Items and RootItem, loading first).
    const ItemsReader* treeItems() override { return items().get(); }
    const ItemReader* treeRoot() override { return rootItem().get(); }
    uint64_t snapshotStamp() const override;

    const ClassInfo& classInfo() const override;

private:
    void loadIfNeeded();
    // Every member that changes the tree calls this first: the tree stops
    // being an unchanged snapshot, and a shared snapshot becomes its own.
    void beforeChange() {
        changed_ = true;
        if (snapshot_) snapshot_->detach();
    }

    Ref<Object> response_;
    std::string name_, treeType_, filePathName_, textSeparator_ = ";", physicalPath_, dataSource_, connectString_,
        sqlSelectString_, sqlCleanString_, sqlAddString_;
    Date modificationTime_{};
    std::string domain_, editorFileDate_;
    Ref<Item> root_;
    bool loaded_ = false;
    std::string description_;
    Ref<Items> items_;
    Ref<ACL> acl_;
    int32_t cacheSeconds_ = -1;
    int32_t staleSeconds_ = -1;
    int64_t staleFor_ = 0;
    std::shared_ptr<SnapshotLease> snapshot_;
    // Tells the tree when its own access list changes after it took a
    // snapshot (the list is the tree's, not the snapshot's).
    class OwnListWatch;
    std::shared_ptr<OwnListWatch> ownListWatch_;
    uint64_t snapshotStamp_ = 0;
    bool changed_ = false;
};

}  // namespace qv
