#pragma once
// Configuring and building the application: plug-ins, the command handler, then the window from
// the application context record.

#include <memory>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "platform/window/context.hpp"
#include "platform/window/plugin.hpp"
#include "platform/window/router.hpp"

namespace mv::window {

// The custom scheme that serves the embedded page, and the origin its pages have.
inline constexpr std::string_view kAssetScheme = "morvellan";
inline constexpr std::string_view kAssetOrigin = "morvellan://localhost";

class App {
 public:
  struct State;
  explicit App(std::unique_ptr<State> state);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Hands the calling thread to the event loop; the process ends from inside it.
  [[noreturn]] void run();

 private:
  std::unique_ptr<State> state_;
};

class Builder {
 public:
  Builder& plugin(const Plugin& plugin);
  Builder& invoke_handler(CommandHandler handler);
  // A script run in every page, after the plug-ins' scripts.
  Builder& page_script(std::string source, ScriptTime when = ScriptTime::document_end);

  // Connects to the display and creates the window "main" with its web view as the record says.
  Result<std::unique_ptr<App>> build(AppContext context);

 private:
  std::vector<const Plugin*> plugins_;
  CommandHandler handler_;
  std::vector<std::pair<std::string, ScriptTime>> page_scripts_;
};

}  // namespace mv::window
