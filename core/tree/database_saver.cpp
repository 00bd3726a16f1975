#include "core/tree/database_saver.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/acl.h"
#include "core/model/item.h"
#include "core/model/link.h"
#include "core/core_errors.h"
#include "core/tree/database_reader.h"
#include "core/tree/item_record.h"
#include "core/tree/store_identity.h"
#include "core/tree/store_lock.h"
#include "core/tree/stored_version.h"
#include "core/tree/tree.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/late_bound.h"
#include "platform/data/connection.h"

namespace qv {
namespace {

// A text as the table stores it: null when empty or only spaces, otherwise
// exactly as it is.
Variant textOrNull(std::string_view text) { return hasNonSpace(text) ? Variant(text) : Variant::null(); }

// The trustee of each access entry followed by ",", or null for an empty
// list. Raises 91 when a page replaced the ACL by an empty reference.
Variant accessListText(const Item& item) {
    bool touched = false;
    const ACL* acl = item.existingAcl(touched);
    if (touched && !acl) throw errors::objectNotSet();
    std::string text;
    if (acl) {
        for (const Ref<ACE>& ace : acl->entries()) {
            text += ace->trustee();
            text += ',';
        }
    }
    return textOrNull(text);
}

// The version check of a checked save: the version the caller read, and
// the version the store holds after the save.
struct VersionCheck {
    std::string_view expected;  // "*": whatever is stored
    std::string saved;
};

// One save: the connection, its transaction and the add recordset, and
// which of them a failure has to undo or close.
class Save {
public:
    explicit Save(Tree& tree) : tree_(tree) {}

    void run(VersionCheck* check = nullptr) {
        ComponentRegistry& registry = ComponentRegistry::instance();
        connection_ = registry.create("ADODB.Connection");
        late_bound::invokeMethod(connection_, "Open", Variant(tree_.connectString()));
        connectionOpen_ = true;
        if (check) {
            beginLocked();
        } else {
            late_bound::invokeMethod(connection_, "BeginTrans");
            inTransaction_ = true;
        }
        if (check) compareVersion(*check);
        late_bound::invokeMethod(connection_, "Execute", Variant(tree_.sqlCleanString()));

        recordset_ = registry.create("ADODB.Recordset");
        late_bound::set(recordset_, "ActiveConnection", connection_);
        late_bound::let(recordset_, "CursorType", Variant(int16_t(2)));
        late_bound::let(recordset_, "LockType", Variant(int16_t(3)));
        late_bound::let(recordset_, "Source", Variant(tree_.sqlAddString()));
        late_bound::invokeMethod(recordset_, "Open");
        recordsetOpen_ = true;

        // Loads a tree that was never loaded, on the loader's own
        // connection, while this transaction is open.
        const Ref<Item> root = tree_.rootItem();
        if (!root) throw errors::objectNotSet();
        const Ref<Link> back = root->backLink();
        if (!back) throw errors::objectNotSet();
        if (hasNonSpace(back->text())) {
            addNew();
            setColumn("QVITEMID", Variant(int32_t(0)));
            setColumn("QVLEVEL", Variant("-1"));
            setColumn("QVTEXT", Variant(back->text()));
            setColumn("QVHREF", textOrNull(back->href()));
            setColumn("QVTARGET", textOrNull(back->target()));
            for (const char* column : {"QVICON", "QVSHORTCUT", "QVDATE", "QVLIKEAFOLDER", "QVACL"})
                setColumn(column, Variant::null());
            update();
        }

        const Ref<Items> items = tree_.items();
        const int32_t count = items->count();
        for (int32_t place = 1; place <= count; ++place) {
            const Ref<Item>& item = items->at(static_cast<size_t>(place));
            if (!item) throw errors::objectNotSet();
            const Ref<Link> link = item->link();
            if (!link) throw errors::objectNotSet();
            addNew();
            setColumn("QVITEMID", Variant(place));
            setColumn("QVLEVEL", Variant(Variant(item->level()).toText()));
            setColumn("QVTEXT", textOrNull(link->text()));
            setColumn("QVHREF", textOrNull(link->href()));
            setColumn("QVTARGET", textOrNull(link->target()));
            setColumn("QVICON", textOrNull(link->icon()));
            setColumn("QVSHORTCUT", textOrNull(item->shortCut()));
            setColumn("QVDATE", textOrNull(item->itemDate()));
            setColumn("QVLIKEAFOLDER", item->likeAFolder() ? Variant("YES") : Variant::null());
            setColumn("QVACL", accessListText(*item));
            update();
        }

        recordsetOpen_ = false;
        late_bound::invokeMethod(recordset_, "Close");
        if (check) {
            // The rows as this transaction wrote them: nobody else can have
            // changed them before the commit.
            check->saved = rowsVersion();
            announce();
        }
        late_bound::invokeMethod(connection_, "CommitTrans");
        inTransaction_ = false;
        connectionOpen_ = false;
        late_bound::invokeMethod(connection_, "Close");
    }

    // After a failure: roll back, close the recordset, close the
    // connection, each only where it can run; raises nothing, so the
    // failure that stopped the save is the one reported.
    void abandon() noexcept {
        auto quietly = [](const Ref<Object>& object, bool& state, std::string_view member) {
            if (!object || !state) return;
            state = false;
            try {
                late_bound::invokeMethod(object, member);
            } catch (...) {
            }
        };
        quietly(connection_, inTransaction_, "RollBackTrans");
        quietly(recordset_, recordsetOpen_, "Close");
        quietly(connection_, connectionOpen_, "Close");
    }

private:
    // Opens the transaction of a checked save holding a lock that the
    // database keeps for this tree until the transaction ends, so checked
    // saves from every process and machine run one after the other:
    // PostgreSQL's transaction-level advisory lock keyed by the tree's
    // identity, SQLite's write lock (BEGIN IMMEDIATE). Other databases get
    // this machine's lock beside the transaction.
    void beginLocked() {
        Connection* typed = refCast<Connection>(connection_).get();
        dbms_ = typed ? typed->dbmsName() : std::string();
        if (typed) {
            typed->beginWriteTrans();
        } else {
            late_bound::invokeMethod(connection_, "BeginTrans");
        }
        inTransaction_ = true;
        identity_ = databaseStoreIdentity(tree_.connectString(), tree_.sqlSelectString());
        if (dbms_ == "PostgreSQL") {
            // A number of our own digest: nothing from the settings reaches the SQL.
            late_bound::invokeMethod(connection_, "Execute",
                                     Variant("SELECT pg_advisory_xact_lock(" +
                                             std::to_string(identityNumber(identity_)) + ")"));
        } else if (dbms_ != "SQLite") {
            machineLock_ = lockRunFolder(kStoreLockMs);
            if (!machineLock_) throw core_errors::kLockTree.raised(tree_.name(), "another save of the tree is still running");
        }
    }

    // The rows that the tree's query returns inside this transaction.
    std::string rowsVersion() {
        DatabaseReader reader;
        reader.openOn(tree_, connection_);
        std::string version = databaseRowsVersion(reader);
        reader.close();
        return version;
    }

    void compareVersion(const VersionCheck& check) {
        if (check.expected == "*") return;
        const std::string stored = rowsVersion();
        if (stored != check.expected) throw versionConflict(tree_, stored, check.expected);
    }

    // Tells every server that listens on this PostgreSQL database that the
    // tree changed; delivered when the transaction commits, never before.
    void announce() {
        if (dbms_ != "PostgreSQL") return;
        late_bound::invokeMethod(connection_, "Execute",
                                 Variant("SELECT pg_notify('quorvel_trees', '" +
                                         std::to_string(identityNumber(identity_)) + "')"));
    }

    void addNew() { late_bound::invokeMethod(recordset_, "Addnew"); }
    void update() { late_bound::invokeMethod(recordset_, "Update"); }

    // rs(column) = value. A column that the recordset lacks (3265) is
    // skipped, so a table without, say, QVICON still takes the others.
    void setColumn(std::string_view column, Variant value) {
        std::vector<Variant> args{Variant(column), std::move(value)};
        try {
            recordset_->invoke("", MemberKind::Let, args);
        } catch (const Error& e) {
            if (e.code() != errors::kColumnNotFound) throw;
        }
    }

    Tree& tree_;
    std::string dbms_, identity_;
    std::unique_ptr<FileLock> machineLock_;
    Ref<Object> connection_, recordset_;
    bool connectionOpen_ = false, inTransaction_ = false, recordsetOpen_ = false;
};

}  // namespace

namespace {

void runSave(Tree& tree, VersionCheck* check) {
    Save save(tree);
    std::string cause;
    try {
        save.run(check);
        return;
    } catch (const Error& e) {
        if (e.code() == core_errors::kSaveConflict.code || e.code() == core_errors::kLockTree.code) {
            save.abandon();
            throw;
        }
        cause = describeFailure(tree, e.description());
    } catch (const std::bad_alloc&) {
        cause = "Out of memory";
    }
    save.abandon();
    throw core_errors::kDatabaseSave.raised(tree.name(), cause);
}

}  // namespace

Variant SaveItemsToDatabase(Tree& tree) {
    runSave(tree, nullptr);
    return Variant();
}

std::string SaveItemsToDatabaseChecked(Tree& tree, std::string_view expectedVersion) {
    VersionCheck check{expectedVersion, {}};
    runSave(tree, &check);
    return check.saved;
}

}  // namespace qv
