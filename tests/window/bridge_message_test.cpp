/*
 * Checks how a bridge message text is read into a command and its arguments, how answers are
 * written back as JSON, and the UTF-8 repair those answers rely on. A randomised test then chains
 * parse_bridge_message, route_call and the encoders on mutated messages. It requires that every
 * outcome is either a routed call or a refusal with text, and that every answer parses as JSON.
 */
#include "platform/window/bridge_message.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "config/capability.hpp"
#include "platform/window/acl.hpp"

namespace mv::window {
namespace {

// args is compared against the dump of the parsed value, so its key order and spacing must match
// that output exactly.
struct ParseCase {
  std::string text;
  std::string cmd;    // expected command, when it parses
  std::string args;   // expected args as JSON
  std::string error;  // expected error prefix, when it does not
};

class ParseBridgeMessageTest : public testing::TestWithParam<ParseCase> {};

// An empty error field selects the success branch. Otherwise only the start of the error text is
// compared, so the detail after the prefix may vary.
TEST_P(ParseBridgeMessageTest, ReadsOrRefuses) {
  const auto& c = GetParam();
  auto message = parse_bridge_message(c.text);
  if (c.error.empty()) {
    ASSERT_TRUE(message) << message.error();
    EXPECT_EQ(message->cmd, c.cmd);
    EXPECT_EQ(message->args.dump(), c.args);
  } else {
    ASSERT_FALSE(message);
    EXPECT_TRUE(message.error().starts_with(c.error)) << message.error();
  }
}

// The rows require that a missing args becomes {} while an explicit null stays null. An empty cmd
// is accepted, and with a duplicate cmd the last one wins. Trailing text, a non-object, a missing
// or non-string cmd and invalid UTF-8 are each refused. 100000 nested brackets must also come back
// as a refusal rather than a crash.
INSTANTIATE_TEST_SUITE_P(
    Messages, ParseBridgeMessageTest,
    testing::Values(
        ParseCase{R"({"cmd":"redact","args":{"input":"x"}})", "redact", R"({"input":"x"})", ""},
        ParseCase{R"({"cmd":"rule_info"})", "rule_info", "{}", ""},
        ParseCase{R"({"args":[1],"cmd":"x"})", "x", "[1]", ""},
        ParseCase{R"({"cmd":"x","args":null})", "x", "null", ""},
        ParseCase{R"({"cmd":"","args":{}})", "", "{}", ""},
        ParseCase{R"({"cmd":"a","cmd":"b"})", "b", "{}", ""},
        ParseCase{"", "", "", "invalid IPC message: "},
        ParseCase{"{", "", "", "invalid IPC message: "},
        ParseCase{R"({"cmd":"x"} trailing)", "", "", "invalid IPC message: "},
        ParseCase{"[\"redact\"]", "", "", "invalid IPC message: expected an object"},
        ParseCase{"\"redact\"", "", "", "invalid IPC message: expected an object"},
        ParseCase{R"({"args":{}})", "", "", "invalid IPC message: missing `cmd`"},
        ParseCase{R"({"cmd":7})", "", "", "invalid IPC message: `cmd` is not a string"},
        ParseCase{R"({"cmd":null})", "", "", "invalid IPC message: `cmd` is not a string"},
        ParseCase{"{\"cmd\":\"\xff\"}", "", "", "invalid IPC message: "},
        ParseCase{std::string(100000, '[') + std::string(100000, ']'), "", "", "invalid IPC message: "}));

// 4 << 20 is 4194304 bytes. The argument must arrive at that full length, so the parser puts no
// size limit on string values.
TEST(ParseBridgeMessageTest, CarriesHugeArgumentsWhole) {
  std::string input(4 << 20, 'a');
  auto message = parse_bridge_message(R"({"cmd":"redact","args":{"input":")" + input + "\"}}");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->args["input"].get<std::string>().size(), input.size());
}

// Success wraps the value under "value" with ok true, and failure puts the text under "error" with
// ok false. Quotes and newlines are escaped in the JSON output.
TEST(EncodeAnswerTest, WritesTheBridgeAnswerForms) {
  EXPECT_EQ(encode_success(json::Value{{"redacted", "<SECRET>"}, {"total", 1}}),
            R"({"ok":true,"value":{"redacted":"<SECRET>","total":1}})");
  EXPECT_EQ(encode_success(nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_failure("missing path"), R"({"ok":false,"error":"missing path"})");
  EXPECT_EQ(encode_failure("say \"hi\"\n"), R"({"ok":false,"error":"say \"hi\"\n"})");
}

// Invalid bytes in error text or in values are replaced with U+FFFD (EF BF BD), so both answers
// still parse as JSON.
TEST(EncodeAnswerTest, StaysValidJsonForTextThatIsNotUtf8) {
  auto answer = json::parse(encode_failure("bad \xff byte"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["error"], "bad \xEF\xBF\xBD byte");
  auto value = json::parse(encode_success(json::Value{{"line", "cut \xc3"}}));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ((*value)["value"]["line"], "cut \xEF\xBF\xBD");
}

struct Utf8Case {
  std::string in;
  std::string out;
};

class ValidUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8Test, ReplacesEveryBadByte) { EXPECT_EQ(valid_utf8(GetParam().in), GetParam().out); }

const std::string kFffd = "\xEF\xBF\xBD";
// Each bad byte becomes its own U+FFFD, while valid 2-, 3- and 4-byte sequences pass through
// unchanged. An overlong form gives 2 replacements, a surrogate gives 3, and a code point above
// U+10FFFF gives 4. A cut-off sequence gives 1 per byte, so "\xE2\x82" gives two.
INSTANTIATE_TEST_SUITE_P(Bytes, ValidUtf8Test,
                         testing::Values(Utf8Case{"plain", "plain"}, Utf8Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                                         Utf8Case{"\xff", kFffd}, Utf8Case{"a\xC3", "a" + kFffd},
                                         Utf8Case{"\xC0\xAF", kFffd + kFffd},           // overlong
                                         Utf8Case{"\xED\xA0\x80", kFffd + kFffd + kFffd},  // surrogate
                                         Utf8Case{"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                                         Utf8Case{"\xE2\x82", kFffd + kFffd}));

// Both texts keep the name's case and punctuation exactly as received.
TEST(RefusalTextTest, NamesTheCommandAsSent) {
  EXPECT_EQ(not_found_text("Redact"), "Command Redact not found");
  EXPECT_EQ(not_allowed_text("plugin:fs|write_file"), "Command plugin:fs|write_file not allowed by ACL");
}

// Mutated messages (bytes flipped, cut, repeated) never throw: each is refused with a text or
// reaches exactly one route.
TEST(BridgeRobustnessTest, MutatedMessagesAreRefusedOrRoutedNeverThrown) {
  // Built once outside the loop and shared by all 20000 rounds.
  const auto authority = config::build_authority();
  const std::string seeds[] = {
      R"({"cmd":"redact","args":{"input":"password=hunter2","useGitleaks":true}})",
      R"({"cmd":"plugin:event|listen","args":{"event":"stream:line","handler":1}})",
      R"({"cmd":"plugin:fs|write_file","args":{"path":"/tmp/x","data":[1,2,3]}})",
      R"({"cmd":"plugin:opener|open_url","args":{"url":"https://example.com"}})",
  };
  // A fixed seed makes the mutations the same on every run, so a failure repeats. The streamed
  // text after << shows which message broke.
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    // Cycles through the four seeds in turn, so each gets 5000 rounds.
    std::string text = seeds[round % 4];
    // Between 1 and 4 edits per round.
    int edits = 1 + static_cast<int>(rng() % 4);
    // The empty check stops edits once a resize or erase has removed everything. Without it, rng()
    // % text.size() would divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = rng() % text.size();
      // The four edits overwrite one byte with any value (which can produce bad UTF-8), erase up
      // to 8 bytes (erase stops at the end), copy up to 16 bytes in place, or cut the text at that
      // point.
      switch (rng() % 4) {
        case 0: text[at] = static_cast<char>(rng() % 256); break;
        case 1: text.erase(at, 1 + rng() % 8); break;
        case 2: text.insert(at, text.substr(at, 1 + rng() % 16)); break;
        case 3: text.resize(at); break;
      }
    }
    // Any exception from parsing, routing or encoding fails the round, not just a wrong result.
    ASSERT_NO_THROW({
      auto message = parse_bridge_message(text);
      if (message) {
        // Routes as window "main" from a local page, the most permissive caller, so a refusal here
        // comes from the command itself.
        auto route = route_call(message->cmd, Caller{"main", true}, authority);
        if (route.kind == Route::Kind::refused) {
          ASSERT_FALSE(route.error.empty());
        }
        // Whatever args survived parsing must encode to valid JSON, including strings with
        // replaced bytes.
        ASSERT_TRUE(json::parse(encode_success(message->args)));
      } else {
        // Every parse failure carries the common prefix, and its text must itself be encodable as
        // a JSON failure.
        ASSERT_TRUE(message.error().starts_with("invalid IPC message: "));
        ASSERT_TRUE(json::parse(encode_failure(message.error())));
      }
    }) << text;
  }
}

}  // namespace
}  // namespace mv::window
