#include "shell/command_call.hpp"

#include <gtest/gtest.h>

#include <dirent.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"
#include "rules/rule_store.hpp"
#include "support/command_harness.hpp"

namespace mv::shell {
namespace {

using json::Value;
using test::FakeApp;
using test::run_command;
using test::run_command_bytes;

Value parse(const char* text) { return *json::parse(text); }

TEST(DispatchCommand, DeclinesNamesThatAreNotCommandsAndAnswersNothing) {
  for (const char* name : {"Redact", "REDACT", " redact", "redact ", "", "redacted", "sync_rule", "start_tai1",
                           "list_ruleS", "plugin:event|listen", "set-rules"}) {
    auto outcome = run_command(name, parse(R"({"input":"x"})"));
    EXPECT_FALSE(outcome.known) << '"' << name << '"';
    EXPECT_FALSE(outcome.answer.has_value()) << '"' << name << '"';
  }
}

struct ArgumentCase {
  const char* command;
  const char* args;
  const char* error;
};

TEST(DispatchCommand, AnswersTheFirstArgumentThatCannotBeRead) {
  const ArgumentCase cases[] = {
      {"redact", "{}", "invalid args `input` for command `redact`: command redact missing required key input"},
      {"redact", "[]", "invalid args `input` for command `redact`: command redact missing required key input"},
      {"redact", R"("input")", "invalid args `input` for command `redact`: command redact missing required key input"},
      {"redact", R"({"Input":"x"})",
       "invalid args `input` for command `redact`: command redact missing required key input"},
      {"redact", R"({"input":null})",
       "invalid args `input` for command `redact`: invalid type: null, expected a borrowed string"},
      {"redact", R"({"input":5})",
       "invalid args `input` for command `redact`: invalid type: integer `5`, expected a borrowed string"},
      {"redact", R"({"input":-2.5,"useGitleaks":"yes"})",
       "invalid args `input` for command `redact`: invalid type: floating point `-2.5`, expected a borrowed string"},
      {"redact", R"({"input":"a@b.example","useGitleaks":"yes"})",
       "invalid args `useGitleaks` for command `redact`: invalid type: string \"yes\", expected a boolean"},
      {"redact", R"({"input":"x","useGitleaks":0})",
       "invalid args `useGitleaks` for command `redact`: invalid type: integer `0`, expected a boolean"},
      {"set_rules", "{}",
       "invalid args `payload` for command `set_rules`: command set_rules missing required key payload"},
      {"set_rules", R"({"payload":null})",
       "invalid args `payload` for command `set_rules`: invalid type: null, expected struct RulesPayload"},
      {"set_rules", R"({"payload":"rules"})",
       "invalid args `payload` for command `set_rules`: invalid type: string \"rules\", expected struct RulesPayload"},
      {"set_rules", R"({"payload":{}})", "invalid args `payload` for command `set_rules`: missing field `rules`"},
      {"set_rules", R"({"payload":{"rules":null}})",
       "invalid args `payload` for command `set_rules`: invalid type: null, expected a sequence"},
      {"set_rules", R"({"payload":[]})",
       "invalid args `payload` for command `set_rules`: invalid length 0, expected struct RulesPayload with 1 element"},
      {"start_tail", "{}",
       "invalid args `path` for command `start_tail`: command start_tail missing required key path"},
      {"start_tail", R"({"path":["a"]})",
       "invalid args `path` for command `start_tail`: invalid type: sequence, expected a string"},
      {"stop_tail", "{}", "invalid args `id` for command `stop_tail`: command stop_tail missing required key id"},
      {"stop_tail", R"({"id":true})",
       "invalid args `id` for command `stop_tail`: invalid type: boolean `true`, expected a string"},
      {"stop_tail", R"({"id":{}})", "invalid args `id` for command `stop_tail`: invalid type: map, expected a string"},
      {"sync_rules", "{}",
       "invalid args `rulesUrl` for command `sync_rules`: command sync_rules missing required key rulesUrl"},
      {"sync_rules", R"({"rulesUrl":1,"jwksUrl":2})",
       "invalid args `rulesUrl` for command `sync_rules`: invalid type: integer `1`, expected a string"},
      {"sync_rules", R"({"rulesUrl":"r","etag":"e"})",
       "invalid args `jwksUrl` for command `sync_rules`: command sync_rules missing required key jwksUrl"},
      {"sync_rules", R"({"rulesUrl":"r","jwksUrl":null})",
       "invalid args `jwksUrl` for command `sync_rules`: invalid type: null, expected a string"},
      {"sync_rules", R"({"rulesUrl":"r","jwksUrl":"j","etag":5})",
       "invalid args `etag` for command `sync_rules`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto outcome = run_command(c.command, parse(c.args));
    ASSERT_TRUE(outcome.known) << c.command;
    ASSERT_TRUE(outcome.answer.has_value()) << c.command << ' ' << c.args;
    ASSERT_FALSE(outcome.answer->ok()) << c.command << ' ' << c.args << ": " << *outcome.answer;
    EXPECT_EQ(outcome.answer->error(), c.error) << c.command << ' ' << c.args;
  }
}

TEST(DispatchCommand, ABytesPayloadFailsTheFirstRequiredArgument) {
  const std::pair<const char*, const char*> cases[] = {
      {"redact", "input"}, {"set_rules", "payload"}, {"start_tail", "path"}, {"stop_tail", "id"},
      {"sync_rules", "rulesUrl"},
  };
  for (const auto& [command, key] : cases) {
    auto outcome = run_command_bytes(command, RawBody{'{', '}'});
    ASSERT_TRUE(outcome.known && outcome.answer.has_value()) << command;
    EXPECT_EQ(outcome.answer->error(), std::string("invalid args `") + key + "` for command `" + command +
                                           "`: command " + command + " expected a value for key " + key +
                                           " but the IPC call used a bytes payload");
  }
}

TEST(DispatchCommand, CommandsWithoutArgumentsIgnoreWhatTheCallCarries) {
  for (const char* command : {"rule_info", "list_rules"}) {
    auto plain = run_command(command);
    ASSERT_TRUE(plain.answer && plain.answer->ok()) << command;
    for (auto outcome : {run_command(command, parse(R"({"verbose":true,"rules":5})")), run_command(command, Value()),
                         run_command_bytes(command, RawBody{1, 2, 3})}) {
      ASSERT_TRUE(outcome.answer.has_value()) << command;
      EXPECT_EQ(json::write(outcome.answer->value()), json::write(plain.answer->value())) << command;
    }
  }
}

TEST(DispatchCommand, RedactAnswersTheRedactResultObject) {
  const std::string input = "mail a.b@example.com\r\nkey AKIAABCDEFGHIJKLMNOP\n";
  auto outcome = run_command("redact", Value{{"input", input}});
  ASSERT_TRUE(outcome.answer && outcome.answer->ok()) << *outcome.answer;
  const engine::RedactResult expected = engine::redact_text(input);
  EXPECT_EQ(json::write(outcome.answer->value()), R"({"redacted":)" + json::write(Value(expected.redacted)) +
                                                      R"(,"total":)" + std::to_string(expected.total) + "}");
  EXPECT_EQ(outcome.answer->value().size(), 2u);
  EXPECT_TRUE(outcome.answer->value().at("redacted").is_string());
  EXPECT_TRUE(outcome.answer->value().at("total").is_number_unsigned());
}

TEST(DispatchCommand, RedactAnswersCredentialsAddressesAndNumbersWhole) {
  struct Case {
    const char* input;
    const char* answer;
  };
  const Case cases[] = {
      {"Authorization: Basic dXNlcjpwYXNzd29yZA==", R"({"redacted":"Authorization:<SECRET>","total":3})"},
      {"Proxy-Authorization: Bearer abcdef1234567890", R"({"redacted":"Proxy-Authorization:<SECRET>","total":3})"},
      {"authorization: bearer sometokenvalue_123456", R"({"redacted":"authorization:<SECRET>","total":3})"},
      {"Authorization: Bearer\nnext line", R"({"redacted":"Authorization:<SECRET>\nnext line","total":3})"},
      {"Please contact our support team at support@example.com for help.",
       R"({"redacted":"Please contact our support team at <EMAIL> for help.","total":1})"},
      {"m\u00FCller@example.de j\u00FCrgen.gro\u00DF@example.de info@m\u00FCnchen.de",
       R"({"redacted":"<EMAIL> <EMAIL> <EMAIL>","total":3})"},
      {"listening on port 8080\n2024-03-01 started",
       R"({"redacted":"listening on port 8080\n<PHONE> started","total":1})"},
  };
  for (const auto& c : cases) {
    auto outcome = run_command("redact", Value{{"input", c.input}});
    ASSERT_TRUE(outcome.answer && outcome.answer->ok()) << c.input;
    EXPECT_EQ(json::write(outcome.answer->value()), c.answer) << c.input;
  }
}

TEST(DispatchCommand, RedactIgnoresUseGitleaks) {
  const std::string input = "token AKIAABCDEFGHIJKLMNOP for ops@example.org";
  auto expected = json::write(run_command("redact", Value{{"input", input}}).answer->value());
  for (const char* flag : {"true", "false", "null"}) {
    auto outcome = run_command("redact", Value{{"input", input}, {"useGitleaks", parse(flag)}});
    ASSERT_TRUE(outcome.answer && outcome.answer->ok()) << flag;
    EXPECT_EQ(json::write(outcome.answer->value()), expected) << flag;
  }
}

TEST(DispatchCommand, RedactTakesHugeInputs) {
  std::string input;
  for (int i = 0; i < 50000; ++i) input += "line " + std::to_string(i) + " of nothing secret\n";
  auto outcome = run_command("redact", Value{{"input", input}});
  ASSERT_TRUE(outcome.answer && outcome.answer->ok());
  EXPECT_EQ(outcome.answer->value().at("redacted"), engine::redact_text(input).redacted);
}

std::size_t thread_count() {
  std::size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n;
}

TEST(DispatchCommand, StartTailRefusesABlankPathWithoutStartingAThread) {
  std::size_t before = thread_count();
  for (const char* path : {"", "   ", "\t\n", "\u3000\u2028 "}) {
    auto outcome = run_command("start_tail", Value{{"path", path}});
    ASSERT_TRUE(outcome.answer.has_value());
    EXPECT_EQ(outcome.answer->error(), "missing path") << '"' << path << '"';
  }
  auto missing = run_command("start_tail", Value::object());
  EXPECT_FALSE(missing.answer->ok());
  EXPECT_EQ(thread_count(), before);
}

TEST(DispatchCommand, StartTailRefusesAPathHoldingANulWithoutStartingAThread) {
  std::size_t before = thread_count();
  auto outcome = run_command("start_tail", parse(R"({"path":"a.log\u0000.other"})"));
  ASSERT_TRUE(outcome.answer.has_value());
  ASSERT_FALSE(outcome.answer->ok()) << *outcome.answer;
  EXPECT_EQ(outcome.answer->error(), "path contains a NUL character");
  EXPECT_EQ(thread_count(), before);
}

TEST(DispatchCommand, StartTailGivesTheWorkerTheCallersHandle) {
  auto app = std::make_shared<FakeApp>();
  auto started = run_command("start_tail", Value{{"path", "no such file here"}}, app);
  ASSERT_TRUE(started.answer && started.answer->ok()) << *started.answer;
  const Value id = started.answer->value();
  ASSERT_TRUE(id.is_string());
  auto stopped = run_command("stop_tail", Value{{"id", id}});
  EXPECT_EQ(stopped.answer->value(), Value(true));
  EXPECT_TRUE(app->wait_for_event("stream:ended", [&](const Value& p) { return p == Value{{"id", id}}; }));
  EXPECT_EQ(run_command("stop_tail", Value{{"id", id}}).answer->value(), Value(false));
}

TEST(DispatchCommand, StopTailOfAnUnknownIdAnswersFalse) {
  for (const char* id : {"", "tail-1-1", "nothing"}) {
    auto outcome = run_command("stop_tail", Value{{"id", id}});
    ASSERT_TRUE(outcome.answer && outcome.answer->ok());
    EXPECT_EQ(outcome.answer->value(), Value(false));
  }
}

TEST(DispatchCommand, SyncRulesIsAnsweredOnceByItsOwnTask) {
  for (const char* args : {R"({"rulesUrl":"http://127.0.0.1:9/api/v1/rules","jwksUrl":"http://127.0.0.1:9/jwks","etag":null})",
                           R"({"rulesUrl":7})"}) {
    auto outcome = run_command("sync_rules", parse(args));
    ASSERT_TRUE(outcome.known);
    ASSERT_TRUE(outcome.answer.has_value()) << args;
    EXPECT_FALSE(outcome.answer->ok()) << args;
    EXPECT_NE(outcome.answer->thread, std::this_thread::get_id()) << args;
  }
}

TEST(DispatchCommand, SyncRulesDoesNotHoldUpLaterCalls) {
  auto slot = std::make_shared<test::AnswerSlot>();
  CommandCall call{"sync_rules", parse(R"({"rulesUrl":"http://127.0.0.1:9/r","jwksUrl":"http://127.0.0.1:9/j"})"),
                   std::make_shared<FakeApp>(), std::make_unique<test::CapturingResponder>(slot)};
  ASSERT_TRUE(dispatch_command(std::move(call)));
  auto redacted = run_command("redact", Value{{"input", "x"}});
  ASSERT_TRUE(redacted.answer && redacted.answer->ok());
  EXPECT_TRUE(slot->wait().has_value());
}

// Poisoning active_rules is for good, so it happens in a child process.
TEST(DispatchCommandDeathTest, APoisonedRuleSetFailsTheRuleCommandsAndStopsRedaction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          auto rules = engine::active_rules().write();
          throw std::runtime_error("failure while writing");
        } catch (const std::runtime_error&) {
        }
        std::string seen;
        for (const char* command : {"set_rules", "rule_info", "list_rules"}) {
          auto outcome = run_command(command, parse(R"({"payload":{"rules":[]}})"));
          seen += outcome.answer->error() + ";";
        }
        try {
          run_command("redact", Value{{"input", "x"}});
          seen += "answered";
        } catch (const std::runtime_error& e) {
          seen += e.what();
        }
        std::fprintf(stderr, "[%s]", seen.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[failed to acquire rules lock;rules lock;rules lock;rules poisoned\\]");
}

}  // namespace
}  // namespace mv::shell
