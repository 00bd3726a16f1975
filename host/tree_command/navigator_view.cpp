/*
 * Builds a navigator bound to one tree and, when a name is given, to one visitor.
 */
#include "host/tree_command/navigator_view.h"

#include "host/tree_command/tree_session.h"
#include "platform/automation/late_bound.h"
#include "platform/automation/object.h"
#include "platform/automation/variant.h"

namespace qv::tree_command {

Ref<Object> openNavigator(TreeSession& session, const Ref<Object>& tree, const std::string& user) {
    Ref<Object> navigator = session.create("Quorvel.Navigator");
    late_bound::set(navigator, "Tree", tree);
    // An empty name leaves User unassigned instead of assigning an empty text; the sitemap command
    // passes one to get the anonymous view.
    if (!user.empty()) late_bound::let(navigator, "User", Variant(user));
    return navigator;
}

}  // namespace qv::tree_command
