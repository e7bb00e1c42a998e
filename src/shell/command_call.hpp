#pragma once
// The command dispatcher: the application's handler for the window shell's calls (and for the
// command harness's lines).

#include "platform/window/command_handler.hpp"

namespace mv::shell {

using window::AppHandle;
using window::CommandCall;
using window::RawBody;
using window::Responder;

// Routes a call by name. Returns false, leaving the call unanswered, when the name is not one of
// the application's commands; the window shell then rejects it with "Command {cmd} not found".
bool dispatch_command(CommandCall call);

}  // namespace mv::shell
