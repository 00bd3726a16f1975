#include "core/tree/database_saver.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/acl.h"
#include "core/model/item.h"
#include "core/model/link.h"
#include "core/tree/database_fields.h"
#include "core/tree/item_record.h"
#include "core/tree/tree.h"
#include "core/tree/tree_errors.h"
#include "platform/automation/class_info.h"
#include "platform/automation/component_registry.h"
#include "platform/automation/late_bound.h"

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

// One save: the connection, its transaction and the add recordset, and
// which of them a failure has to undo or close.
class Save {
public:
    explicit Save(Tree& tree) : tree_(tree) {}

    void run() {
        ComponentRegistry& registry = ComponentRegistry::instance();
        connection_ = registry.create("ADODB.Connection");
        late_bound::invokeMethod(connection_, "Open", Variant(tree_.connectString()));
        connectionOpen_ = true;
        late_bound::invokeMethod(connection_, "BeginTrans");
        inTransaction_ = true;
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
    Ref<Object> connection_, recordset_;
    bool connectionOpen_ = false, inTransaction_ = false, recordsetOpen_ = false;
};

}  // namespace

Variant SaveItemsToDatabase(Tree& tree) {
    Save save(tree);
    std::string cause;
    try {
        save.run();
        return Variant();
    } catch (const Error& e) {
        cause = describeFailure(tree, e.description());
    } catch (const std::bad_alloc&) {
        cause = "Out of memory";
    }
    save.abandon();
    throw tree_errors::databaseSave(tree.name(), cause);
}

}  // namespace qv
