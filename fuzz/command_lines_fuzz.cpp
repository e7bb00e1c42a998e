// The headless command driver on arbitrary input lines.
//
// Properties: every line that is not blank gets exactly one answer line, in order; every output
// line is one JSON object with exactly one of "ok" and "err" (and, for answers that come later,
// "id"); nothing is written after the driver returns.
//
// Kept on this machine: requests for the commands that follow files or reach the network
// (start_tail, stop_tail, sync_rules) are dropped from the input before it is served.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "shell/command_lines.hpp"

namespace {

bool reaches_outside(const std::string& line) {
  auto parsed = mv::json::parse(line);
  if (!parsed || !parsed->is_object()) return false;
  auto cmd = parsed->find("cmd");
  if (cmd == parsed->end() || !cmd->is_string()) return false;
  const std::string name = *cmd;
  return name == "start_tail" || name == "stop_tail" || name == "sync_rules";
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream raw(std::string(reinterpret_cast<const char*>(data), size));
  std::string input;
  std::size_t requests = 0;
  for (std::string line; std::getline(raw, line);) {
    if (reaches_outside(line)) continue;
    if (!blank(line)) ++requests;
    input += line;
    input += '\n';
  }

  std::istringstream in(input);
  std::ostringstream out;
  mv::shell::serve_command_lines(in, out);
  const std::string written = out.str();

  std::istringstream answers(written);
  std::size_t count = 0;
  for (std::string line; std::getline(answers, line);) {
    ++count;
    auto parsed = mv::json::parse(line);
    FUZZ_CHECK(parsed.ok() && parsed->is_object(), line);
    const bool ok = parsed->contains("ok");
    const bool err = parsed->contains("err");
    FUZZ_CHECK(ok != err, line);
    FUZZ_CHECK(parsed->size() == 1 || (parsed->size() == 2 && parsed->contains("id")), line);
    if (err) FUZZ_CHECK((*parsed)["err"].is_string(), line);
  }
  FUZZ_CHECK(count == requests, std::to_string(requests) + " requests, " + std::to_string(count) + " answers");
  FUZZ_CHECK(written.empty() || written.back() == '\n', "the last line is cut");
  return 0;
}
