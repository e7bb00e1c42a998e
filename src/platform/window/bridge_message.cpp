/*
 * Reads a page's JSON call into a command name and its arguments. Each reply is written as a JSON
 * object with an ok flag and either a value or an error text, and is passed through valid_utf8
 * before it is returned. not_allowed_text is the refusal text that route_call reports.
 */
#include "platform/window/bridge_message.hpp"

#include <utility>

#include "platform/unicode/unicode.hpp"

namespace mv::window {
namespace {

const std::string kInvalid = "invalid IPC message: ";

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return make_error(kInvalid + doc.error());
  if (!doc->is_object()) return make_error(kInvalid + "expected an object with `cmd` and `args`");
  auto cmd = doc->find("cmd");
  if (cmd == doc->end()) return make_error(kInvalid + "missing `cmd`");
  if (!cmd->is_string()) return make_error(kInvalid + "`cmd` is not a string");
  // When args is absent it defaults to an empty object. When present it is moved in as any JSON
  // type, without a type check.
  BridgeMessage message{cmd->get<std::string>(), json::Value::object()};
  if (auto args = doc->find("args"); args != doc->end()) message.args = std::move(*args);
  return message;
}

// The value is written straight after the opening text, in one string.
std::string encode_success(const json::Value& value) {
  std::string text = "{\"ok\":true,\"value\":";
  json::write_to(text, value);
  text += '}';
  return valid_utf8(std::move(text));
}

std::string encode_failure(std::string_view error) {
  std::string text = "{\"ok\":false,\"error\":";
  json::write_to(text, json::Value(std::string(error)));
  text += '}';
  return valid_utf8(std::move(text));
}

// The writer escapes every byte that JSON needs escaped, so invalid bytes can only stand inside
// strings, where U+FFFD keeps the text valid JSON.
std::string valid_utf8(std::string text) {
  // Valid text is returned as it is. Otherwise each byte that starts no well-formed sequence
  // becomes U+FFFD, so "a\xC3(" gives "a", U+FFFD, "(", because C3 is not followed by a
  // continuation byte.
  if (unicode::is_valid_utf8(text)) return text;
  std::string out;
  out.reserve(text.size() + 16);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t n = unicode::well_formed_length(rest, 0);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      n = 1;
    } else {
      out.append(rest.substr(0, n));
    }
    rest.remove_prefix(n);
  }
  return out;
}

std::string not_found_text(std::string_view cmd) { return "Command " + std::string(cmd) + " not found"; }
std::string not_allowed_text(std::string_view cmd) { return "Command " + std::string(cmd) + " not allowed by ACL"; }
std::string not_supported_text(std::string_view cmd) {
  return "Command " + std::string(cmd) + " is not supported by this window shell";
}

}  // namespace mv::window
