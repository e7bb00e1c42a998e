#pragma once
// The permissions granted to the page in the window "main".

#include "platform/window/context.hpp"

namespace mv::config {

// The resolved grants: 102 commands for local pages in the window "main", and the plug-in scopes.
window::Authority build_authority();

}  // namespace mv::config
