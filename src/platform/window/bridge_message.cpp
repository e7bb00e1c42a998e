#include "platform/window/bridge_message.hpp"

namespace mv::window {
namespace {

const std::string kInvalid = "invalid IPC message: ";

// Writes a value, or nothing when it cannot be written (text that is not UTF-8).
std::optional<std::string> try_write(const json::Value& value) {
  try {
    return json::write(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return make_error(kInvalid + doc.error());
  if (!doc->is_object()) return make_error(kInvalid + "expected an object with `cmd` and `args`");
  auto cmd = doc->find("cmd");
  if (cmd == doc->end()) return make_error(kInvalid + "missing `cmd`");
  if (!cmd->is_string()) return make_error(kInvalid + "`cmd` is not a string");
  BridgeMessage message{cmd->get<std::string>(), json::Value::object()};
  if (auto args = doc->find("args"); args != doc->end()) message.args = std::move(*args);
  return message;
}

std::string encode_success(const json::Value& value) {
  if (auto text = try_write(value)) return "{\"ok\":true,\"value\":" + *text + "}";
  return encode_failure("the answer could not be written as JSON");
}

std::string encode_failure(std::string_view error) {
  auto text = try_write(json::Value(std::string(error)));
  if (!text) {
    // Keep the answer valid JSON whatever the error holds.
    text = json::Value(std::string(error)).dump(-1, ' ', false, json::Value::error_handler_t::replace);
  }
  return "{\"ok\":false,\"error\":" + *text + "}";
}

std::string not_found_text(std::string_view cmd) { return "Command " + std::string(cmd) + " not found"; }
std::string not_allowed_text(std::string_view cmd) { return "Command " + std::string(cmd) + " not allowed by ACL"; }
std::string not_supported_text(std::string_view cmd) {
  return "Command " + std::string(cmd) + " is not supported by this window shell";
}

}  // namespace mv::window
