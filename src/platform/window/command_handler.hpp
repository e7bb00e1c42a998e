#pragma once
// What the window shell hands to the application's command handler: one named call, its
// arguments, the calling web view's application handle and a responder that takes exactly one
// answer. The application implements the handler; the window shell knows nothing of its commands.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/json.hpp"

namespace mv::window {

// The application as its commands see it: broadcasts named events with JSON payloads to every web
// view. Safe to call from any thread; failed deliveries are ignored.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual void emit(std::string_view event, const json::Value& payload) = 0;
};

// Settles one page call. Exactly one of the two is called, once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(json::Value value) = 0;
  virtual void reject(std::string error) = 0;
};

using RawBody = std::vector<std::uint8_t>;

struct CommandCall {
  std::string name;
  std::variant<json::Value, RawBody> args;  // the page always sends a JSON object
  std::shared_ptr<AppHandle> app;           // the calling web view's application handle
  std::unique_ptr<Responder> responder;
};

// Takes a call by name. Returns false, leaving the call unanswered, when the name is not one of
// the application's commands; the window shell then rejects it with "Command {cmd} not found".
using CommandHandler = std::function<bool(CommandCall)>;

}  // namespace mv::window
