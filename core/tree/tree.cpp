/*
 * Connects a tree to its store and to the tree cache. DataSource picks a StoreKind, and each load,
 * lookup or save is passed on to it; an ordinary load asks the cache first. A tree served by the
 * cache shares its items through adoptSnapshot, and from then on the snapshot's lease, the changed
 * flag and the watch on the tree's own access list decide together whether it still counts as
 * unchanged. The readers fill the tree through its public setters, and the loaded flag keeps
 * RootItem and Items from loading again.
 */
#include "core/tree/tree.h"
#include "platform/automation/class_info.h"

#include "core/tree/tree_cache.h"
#include "core/core_errors.h"
#include "core/tree/store_kind.h"
#include "platform/automation/late_bound.h"
#include "platform/services.h"

namespace qv {

// A lease joined by the tree's own ACL and its entries, so that a change to them marks the tree as
// changed without detaching the shared snapshot. The pointer back to the tree is not owning:
// forget() must run before the tree dies or takes a new watch, because others may still hold the
// list and its lease.
class Tree::OwnListWatch final : public SnapshotLease {
public:
    explicit OwnListWatch(Tree* tree) : tree_(tree) {}
    void forget() { tree_ = nullptr; }

protected:
    void onDetach() override {
        if (tree_) tree_->changed_ = true;
    }

private:
    Tree* tree_;
};

Tree::Tree() : items_(make<Items>()), acl_(make<ACL>()) {}

Tree::~Tree() {
    if (ownListWatch_) ownListWatch_->forget();
    // A snapshot still shared stays whole for the cache that keeps it.
    if (snapshot_ && !snapshot_->detached()) return;
    root_ = nullptr;
    // Going from the last position to the first leaves the positions still to be visited unmoved:
    // three items go as 3, 2, 1.
    for (int32_t n = items_->count(); n > 0; --n) items_->removeAt(static_cast<size_t>(n));
}

void Tree::onStartPage(Variant& myScriptingContext) {
    Ref<Object> context = late_bound::object(myScriptingContext);
    response_ = late_bound::read(context, "Response").toObject();
}

// An unknown DataSource is no error: nothing is loaded and the loaded flag stays as it was. The
// cache returns true once it has filled the tree, from a kept copy or by running the reader
// itself; false means that the store's reader must run here.
void Tree::loadItems(Variant& vFromItemId, Variant& vMaxLevel) {
    const StoreKind* kind = storeKindFor(dataSource_);
    if (!kind) return;
    if (TreeCache::instance().load(*this, *kind, vFromItemId, vMaxLevel)) return;
    kind->load(*this, vFromItemId, vMaxLevel);
}

void Tree::loadFromStore() {
    const StoreKind* kind = storeKindFor(dataSource_);
    if (!kind) return;
    Variant from = Variant::omitted(), maxLevel = Variant::omitted();
    kind->load(*this, from, maxLevel);
}

// Goes straight to the store, because the cache keeps whole loads and loads from a position, not
// shortcut lookups.
void Tree::loadItemsFromShortCut(std::string& strShortCut, Variant& vMaxLevel) {
    const StoreKind* kind = storeKindFor(dataSource_);
    if (kind) kind->loadShortCut(*this, strShortCut, vMaxLevel);
}

namespace {

// A save never writes a copy that stands in for a store that could not be read.
void refuseStale(const Tree& tree, const StoreKind& kind) {
    // Zero means that the items are not a stale copy. With 40, the save is refused and the message
    // says the copy was read 40 s ago.
    if (tree.staleFor() == 0) return;
    const std::string cause = "the tree holds a copy read " + std::to_string(tree.staleFor()) +
                              " s ago, since its store cannot be read; nothing was saved";
    throw (kind.versionedByFile() ? core_errors::kTextSave : core_errors::kDatabaseSave).raised(tree.name(), cause);
}

}  // namespace

// Without a matching or writable store this returns an empty value quietly, where saveItemsChecked
// raises for an unknown store.
Variant Tree::saveItems() {
    const StoreKind* kind = storeKindFor(dataSource_);
    if (!kind || !kind->writable()) return Variant();
    // Comes before the notice, so a refused save does not make the caches read the store again.
    refuseStale(*this, *kind);
    // Even a failed save may have changed the store; the caches of every
    // worker read it again.
    TreeCache::SavedNotice notice(*this);
    // The notice is destroyed only after save has returned or thrown, so the store's generation
    // moves on once the writing is over, not before.
    return kind->save(*this);
}

std::string Tree::saveItemsChecked(std::string_view expectedVersion) {
    const StoreKind* kind = storeKindFor(dataSource_);
    if (!kind) throw core_errors::kReadOnlyStore.raised(name_, "the data source '" + dataSource_ + "' names no store");
    refuseStale(*this, *kind);
    TreeCache::SavedNotice notice(*this);
    return kind->saveChecked(*this, expectedVersion);
}

// Three things must hold: a snapshot was adopted, none of its objects has changed (the lease is
// not detached), and neither the tree's settings nor its access list has changed. A tree that
// adopted stamp 7 returns 7 until, say, setName runs, and 0 from then on.
uint64_t Tree::cacheStamp() const { return snapshot_ && !snapshot_->detached() && !changed_ ? snapshotStamp_ : 0; }

void Tree::adoptSnapshot(const Ref<Items>& items, const Ref<Item>& root, std::shared_ptr<SnapshotLease> lease,
                         uint64_t stamp) {
    // The fields are assigned directly, since setRoot and setLoaded call beforeChange, which marks
    // the tree as changed and detaches the snapshot it holds.
    items_ = items;
    root_ = root;
    loaded_ = true;
    snapshot_ = std::move(lease);
    snapshotStamp_ = stamp;
    // Cleared last among the fields because the setters called while the tree was being filled,
    // such as setStoredModificationTime, have set it.
    changed_ = false;
    if (ownListWatch_) ownListWatch_->forget();
    ownListWatch_ = std::make_shared<OwnListWatch>(this);
    acl_->joinSnapshot(ownListWatch_);
    // Each entry joins as well as the list, since an entry can be changed through its own
    // reference.
    for (const Ref<ACE>& ace : acl_->entries()) ace->joinSnapshot(ownListWatch_);
}

// The flag is not set here but by the reader or by adoptSnapshot. While it stays false, as with an
// unknown DataSource, the next use of RootItem or Items tries again.
void Tree::loadIfNeeded() {
    if (loaded_) return;
    Variant from = Variant::omitted(), maxLevel = Variant::omitted();
    loadItems(from, maxLevel);
}

Ref<Item> Tree::rootItem() {
    loadIfNeeded();
    return root_;
}

Ref<Items> Tree::items() {
    loadIfNeeded();
    return items_;
}

// Only an unchanged snapshot of the tree cache may have what is drawn from
// it kept for another tree with the same stamp.
uint64_t Tree::snapshotStamp() const { return cacheStamp(); }

Date Tree::dateLastModified() {
    if (dataSource_ != "TEXT") return Date{};
    try {
        // Stored without beforeChange, so asking for the date does not cost the tree its cache
        // stamp.
        modificationTime_ = currentFileSystem()->modificationTime(physicalPath_);
    } catch (const Error& e) {
        throw core_errors::kInvalidPhysicalPath.raised({}, e.description());
    }
    return modificationTime_;
}

void Tree::setTextSeparator(const std::string& v) {
    beforeChange();
    // Only a value made up wholly of spaces is replaced: " |" is kept with its space, while "  "
    // becomes ";".
    textSeparator_ = v.find_first_not_of(' ') == std::string::npos ? std::string(";") : v;
}

const ClassInfo& Tree::classInfo() const {
    // Built once, on the first call, and shared by all trees. The quoted names are what automation
    // callers use, so they must stay stable even if a C++ member is renamed. Properties with a get
    // but no let or set, such as RootItem, Items and ACL, are read-only to those callers.
    static const ClassInfo info =
        ClassBuilder<Tree>("Tree", "Quorvel.Tree")
            .get<&Tree::mResponse>("m_Response")
            .set<&Tree::setMResponse>("m_Response", {byRef("oResponse")})
            .method<&Tree::onStartPage>("OnStartPage", {byRef("myScriptingContext")})
            .method<&Tree::onEndPage>("OnEndPage")
            .method<&Tree::loadItems>("LoadItems", {optionalByRef("vFromItemId"), optionalByRef("vMaxLevel")})
            .method<&Tree::loadItemsFromString>("loadItemsFromString", {byRef("strInputString")})
            .method<&Tree::loadItemsFromShortCut>("LoadItemsFromShortCut",
                                                  {byRef("strShortCut"), optionalByRef("vMaxLevel")})
            .method<&Tree::saveItems>("SaveItems")
            .method<&Tree::saveItemsToHTTP>("saveItemsToHTTP")
            .get<&Tree::rootItem>("RootItem")
            .get<&Tree::items>("Items")
            .get<&Tree::dateLastModified>("DateLastModified")
            .get<&Tree::version>("Version")
            .get<&Tree::name>("Name")
            .let<&Tree::setName>("Name", {byRef("strName")})
            .get<&Tree::domain>("Domain")
            .let<&Tree::setDomain>("Domain", {byRef("strDomain")})
            .get<&Tree::filePathName>("FilePathName")
            .let<&Tree::setFilePathName>("FilePathName", {byRef("strFilePathName")})
            .get<&Tree::treeType>("TreeType")
            .let<&Tree::setTreeType>("TreeType", {byRef("strTreeType")})
            .get<&Tree::connectString>("ConnectString")
            .let<&Tree::setConnectString>("ConnectString", {byRef("strConnectString")})
            .get<&Tree::sqlSelectString>("SQLSelectString")
            .let<&Tree::setSqlSelectString>("SQLSelectString", {byRef("strSQLSelectString")})
            .get<&Tree::sqlCleanString>("SQLCleanString")
            .let<&Tree::setSqlCleanString>("SQLCleanString", {byRef("strSQLCleanString")})
            .get<&Tree::sqlAddString>("SQLAddString")
            .let<&Tree::setSqlAddString>("SQLAddString", {byRef("strSQLAddString")})
            .get<&Tree::textSeparator>("TextSeparator")
            .let<&Tree::setTextSeparator>("TextSeparator", {byRef("strTextSeparator")})
            .get<&Tree::dataSource>("DataSource")
            .let<&Tree::setDataSource>("DataSource", {byRef("strDataSource")})
            .get<&Tree::description>("Description")
            .let<&Tree::setDescription>("Description", {byRef("strDescription")})
            .get<&Tree::acl>("ACL")
            .get<&Tree::physicalPath>("PhysicalPath")
            .let<&Tree::setPhysicalPath>("PhysicalPath", {byRef("strPhysicalPath")})
            .method<&Tree::showDebugInfo>("ShowDebugInfo")
            .method<&Tree::showDebugTreeInfo>("ShowDebugTreeInfo")
            .method<&Tree::showDebugItemInfo>("ShowDebugItemInfo", {byRef("MyItem")})
            .defaultMember("Items")
            .build();
    return info;
}

}  // namespace qv
