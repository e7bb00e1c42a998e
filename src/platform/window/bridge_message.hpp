#pragma once
// The page's messages and the shell's answers, as text. Pure functions: no state, no side
// effects, safe for any input.

#include <string>
#include <string_view>

#include "platform/json/json.hpp"
#include "platform/result.hpp"

namespace mv::window {

struct BridgeMessage {
  std::string cmd;
  json::Value args;  // an empty object when the page sent none
};

// Reads {"cmd": NAME, "args": VALUE}.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// {"ok":true,"value":VALUE} and {"ok":false,"error":TEXT}.
std::string encode_success(const json::Value& value);
std::string encode_failure(std::string_view error);

// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, so what
// reaches the page is always valid.
std::string valid_utf8(std::string text);

std::string not_found_text(std::string_view cmd);    // "Command {cmd} not found"
std::string not_allowed_text(std::string_view cmd);  // "Command {cmd} not allowed by ACL"
std::string not_supported_text(std::string_view cmd);

}  // namespace mv::window
