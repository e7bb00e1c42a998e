#pragma once
// The access check on every page call: which calls run, which go to the command handler, and
// which are refused before anything runs.

#include <string>
#include <string_view>

#include "platform/window/context.hpp"

namespace mv::window {

// Where a call comes from.
struct Caller {
  std::string_view window_label;
  bool local = false;  // the page is the application's own (its origin is a local origin)
};

struct Route {
  enum class Kind { refused, app_command, plugin_command };
  Kind kind = Kind::refused;
  std::string error;        // when refused
  std::string_view group;   // plug-in commands: "event" in "plugin:event|listen"
  std::string_view command; // plug-in commands: "listen"
};

// A call from a page that is not local is refused whatever it names. "plugin:" names run only when
// granted to the calling window; everything else goes to the command handler.
Route route_call(std::string_view cmd, const Caller& caller, const Authority& authority);

// Whether a page at this address is the application's own: its origin is one of `local_origins`
// ("morvellan://localhost"), or it is about:blank / about:srcdoc, which inherit their parent's, or
// a blob: address made by such a page.
bool is_local_page(std::string_view uri, const std::vector<std::string>& local_origins);

}  // namespace mv::window
