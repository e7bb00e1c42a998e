// Stands in for the command dispatcher until the real one is part of the tree, so the window
// shell's tests link. It knows redact, rule_info, start_tail and stop_tail in a trivial form.

#include <thread>

#include "shell/command_call.hpp"

namespace mv::shell {

bool dispatch_command(CommandCall call) {
  const auto& args = std::get<json::Value>(call.args);
  if (call.name == "redact") {
    std::string input = args.value("input", "");
    call.responder->resolve({{"redacted", "[stand-in] " + input}, {"total", 0}});
  } else if (call.name == "rule_info") {
    call.responder->resolve({{"custom", 0}, {"total", 31}});
  } else if (call.name == "start_tail") {
    std::string id = "tail-stand-in";
    std::thread([app = call.app, id] {
      app->emit("stream:line", {{"id", id}, {"line", "[stand-in] a line"}});
    }).detach();
    call.responder->resolve(id);
  } else if (call.name == "stop_tail") {
    call.responder->resolve(false);
  } else {
    return false;
  }
  return true;
}

}  // namespace mv::shell
