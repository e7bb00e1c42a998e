#pragma once
// The one interface between the window shell and a platform's window and web view. Everything
// above it (bridge, access check, plug-ins, asset protocol) is the same on every platform; one
// backend file per platform implements it (gtk_webkitgtk.cpp here).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/window/context.hpp"
#include "platform/window/navigation.hpp"

namespace mv::window {

class Desktop;

// Answers one page message. Called at most once, on the main thread.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void send(std::string json_text) = 0;
};

// A message the page posted to a named handler.
struct PageMessage {
  std::string text;          // the posted string
  bool is_text = false;      // false when the page posted something other than a string
  std::string page_uri;      // the address of the page in the web view when the message arrived
  std::string window_label;  // the window whose web view posted it
};

using MessageHandler = std::function<void(PageMessage, std::unique_ptr<ReplySink>)>;

struct SchemeResponse {
  std::vector<std::uint8_t> body;
  std::string content_type;
};

// Serves one request of the custom scheme by its URL path (still percent-encoded); nothing
// answers "not found".
using SchemeHandler = std::function<std::optional<SchemeResponse>(std::string_view path)>;

// What the web view does with this address (main frame and sub-frames alike, and new windows).
using NavigationFilter = std::function<NavigationVerdict(std::string_view uri, bool new_window)>;

enum class ScriptTime { document_start, document_end };

class Engine {
 public:
  virtual ~Engine() = default;

  // Connects to the display. Fails with a description when there is none.
  // `app_identifier` names the folders that keep the web view's data (local storage).
  virtual Result<void> init(const std::string& app_identifier) = 0;
  // Set up before the window exists.
  virtual void serve_scheme(std::string scheme, SchemeHandler handler) = 0;
  virtual void add_page_script(std::string source, ScriptTime when) = 0;
  virtual void on_message(std::string handler_name, MessageHandler handler) = 0;
  virtual void set_navigation_filter(NavigationFilter filter) = 0;

  virtual Result<void> create_window(const WindowConfig& window, const Icon& icon) = 0;
  virtual void load(std::string url) = 0;
  virtual void evaluate(std::string script) = 0;
  virtual Desktop& desktop() = 0;

  // Runs a task on the main thread; safe from any thread.
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // Runs the event loop on the calling thread until the window closes, then ends the process.
  [[noreturn]] virtual void run() = 0;
};

// The backend of this platform.
std::unique_ptr<Engine> make_engine();

}  // namespace mv::window
