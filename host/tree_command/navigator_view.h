#pragma once

#include <string>

#include "platform/automation/ref.h"

namespace qv {

class Object;

namespace tree_command {

class TreeSession;

// A Quorvel.Navigator over `tree`, made through Server.CreateObject as a
// page makes it, so that it writes through the command's Response. The
// visitor is anonymous unless `user` names one (resolved in the directory
// of --directory).
Ref<Object> openNavigator(TreeSession& session, const Ref<Object>& tree, const std::string& user);

}  // namespace tree_command
}  // namespace qv
