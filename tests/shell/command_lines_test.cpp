#include "shell/command_lines.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace mv::shell {
namespace {

std::vector<std::string> serve(const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  serve_command_lines(in, out);
  std::vector<std::string> lines;
  std::istringstream written(out.str());
  for (std::string line; std::getline(written, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLines, AnswersEachRequestOnItsOwnLineInOrder) {
  auto lines = serve(
      "{\"cmd\":\"redact\",\"args\":{\"input\":\"plain\"}}\n"
      "\n"
      "{\"cmd\":\"Redact\",\"args\":{\"input\":\"plain\"}}\n"
      "{\"cmd\":\"stop_tail\",\"args\":{\"id\":\"none\"},\"id\":7}\n"
      "{\"cmd\":\"redact\",\"bytes\":true}\n"
      "{\"cmd\":\"redact\"}\n"
      "not json\n"
      "[\"redact\"]\n");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], R"({"ok":{"redacted":"plain","total":0}})");
  EXPECT_EQ(lines[1], R"({"err":"Command Redact not found"})");
  EXPECT_EQ(lines[2], R"({"ok":false})");  // answered within its call: no id
  EXPECT_EQ(lines[3], "{\"err\":\"invalid args `input` for command `redact`: command redact expected a value for key "
                      "input but the IPC call used a bytes payload\"}");
  EXPECT_EQ(lines[4], "{\"err\":\"invalid args `input` for command `redact`: command redact missing required key input\"}");
  EXPECT_EQ(lines[5].rfind("{\"err\":", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], R"({"err":"a request is an object with a string \"cmd\""})");
}

TEST(CommandLines, LongRequestsCrlfAndALastLineWithoutLineFeed) {
  std::string text;
  while (text.size() < 300000) text += "plain words\\n";
  auto lines = serve("{\"cmd\":\"redact\",\"args\":{\"input\":\"" + text + "\"}}\r\n" +
                     "{\"cmd\":\"redact\",\"args\":{\"input\":\"end\"}}");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "{\"ok\":{\"redacted\":\"" + text + "\",\"total\":0}}");
  EXPECT_EQ(lines[1], R"({"ok":{"redacted":"end","total":0}})");
}

TEST(CommandLines, WaitsForAsynchronousAnswersAndEchoesTheirId) {
  auto lines = serve(
      "{\"cmd\":\"sync_rules\",\"args\":{\"rulesUrl\":1},\"id\":\"first\"}\n"
      "{\"cmd\":\"sync_rules\",\"args\":{\"rulesUrl\":2}}\n");
  ASSERT_EQ(lines.size(), 2u);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines[0], "{\"err\":\"invalid args `rulesUrl` for command `sync_rules`: invalid type: integer `1`, "
                      "expected a string\",\"id\":\"first\"}");
  EXPECT_EQ(lines[1], "{\"err\":\"invalid args `rulesUrl` for command `sync_rules`: invalid type: integer `2`, "
                      "expected a string\"}");
}

}  // namespace
}  // namespace mv::shell
