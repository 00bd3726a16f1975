#include "host/tree_command/navigator_view.h"

#include "host/tree_command/tree_session.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"

namespace qv::tree_command {

Ref<Object> openNavigator(TreeSession& session, const Ref<Object>& tree, const std::string& user) {
    Ref<Object> navigator = session.create("Quorvel.Navigator");
    navigator->set("Tree", tree);
    if (!user.empty()) navigator->let("User", Variant(user));
    return navigator;
}

}  // namespace qv::tree_command
