// The window shell's page messages and answers, as text.
//
// Input: a page message; after a NUL byte, an error text. Properties: parse_bridge_message never
// crashes and reads exactly the JSON objects with a string `cmd`, taking `args` as given (an
// empty object when absent); the answers it encodes are valid UTF-8 JSON of the bridge's form
// whatever bytes they carry, {"ok":true,"value":...} with the value written canonically and
// {"ok":false,"error":...} with the text (invalid bytes as U+FFFD); valid_utf8 leaves valid
// text alone and is idempotent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "platform/unicode/unicode.hpp"
#include "platform/window/bridge_message.hpp"

namespace {

using mv::json::Value;

void check_answer(const std::string& answer, bool ok) {
  FUZZ_CHECK(mv::unicode::is_valid_utf8(answer), answer);
  auto parsed = mv::json::parse(answer);
  FUZZ_CHECK(parsed.ok(), parsed.ok() ? "" : parsed.error() + " in " + answer);
  FUZZ_CHECK(parsed->is_object() && parsed->size() == 2 && (*parsed)["ok"] == ok, answer);
  FUZZ_CHECK(parsed->contains(ok ? "value" : "error"), answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view message_text = input.substr(0, input.find('\0'));
  const std::string_view error_text =
      message_text.size() < input.size() ? input.substr(message_text.size() + 1) : std::string_view();

  auto message = mv::window::parse_bridge_message(message_text);
  auto doc = mv::json::parse(message_text);
  const bool well_formed = doc && doc->is_object() && doc->contains("cmd") && (*doc)["cmd"].is_string();
  FUZZ_CHECK(message.ok() == well_formed, message.ok() ? std::string(message_text) : message.error());
  if (message) {
    FUZZ_CHECK(message->cmd == (*doc)["cmd"].get<std::string>(), message->cmd);
    FUZZ_CHECK(message->args == (doc->contains("args") ? (*doc)["args"] : Value::object()), message->cmd);
    const std::string success = mv::window::encode_success(message->args);
    check_answer(success, true);
    FUZZ_CHECK(mv::json::write((*mv::json::parse(success))["value"]) == mv::json::write(message->args), success);
  } else {
    FUZZ_CHECK(!message.error().empty(), "");
  }

  const std::string failure = mv::window::encode_failure(error_text);
  check_answer(failure, false);
  const std::string cleaned = mv::window::valid_utf8(std::string(error_text));
  FUZZ_CHECK((*mv::json::parse(failure))["error"].get<std::string>() == cleaned, failure);
  FUZZ_CHECK(mv::unicode::is_valid_utf8(cleaned), cleaned);
  FUZZ_CHECK(mv::window::valid_utf8(cleaned) == cleaned, cleaned);
  if (mv::unicode::is_valid_utf8(error_text)) FUZZ_CHECK(cleaned == error_text, cleaned);
  return 0;
}
