/*
 * Times ripgrep as a comparison: find runs `rg --version` and copies the built-in rule patterns,
 * and arguments joins the fixed options, one -e per pattern and the file. seconds starts rg with
 * those arguments, closes its input, drains and drops its output, and waits for it to exit.
 */
#include "ripgrep_peer.hpp"

#include <chrono>

#include "engine/builtin_rules.hpp"
#include "support/child_process.hpp"

namespace mv::bench {

namespace {

// The last option is the --replace text, which command_text wraps in single quotes so the shown
// command can be pasted into a shell.
const std::vector<std::string> options = {"--no-config",      "--threads", "1",     "--passthru", "--no-filename",
                                          "--no-line-number", "--color",   "never", "--replace",  "<SECRET>"};

}  // namespace

std::optional<RipgrepPeer> RipgrepPeer::find() {
  auto run = test::run_program("rg", {"--version"});
  if (!run || run->status != 0 || run->output.empty()) return std::nullopt;
  RipgrepPeer peer;
  // Keeps the first line only; if the output has no newline, find gives npos and substr takes the
  // whole output.
  peer.version_ = run->output.substr(0, run->output.find('\n'));
  for (const auto& rule : engine::builtin_rules()) peer.patterns_.push_back(rule.pattern);
  return peer;
}

std::string RipgrepPeer::command_text() const {
  std::string text = "rg";
  for (const auto& option : options) text += " " + (option == "<SECRET>" ? "'" + option + "'" : option);
  return text + " -e P1 ... -e P" + std::to_string(patterns_.size()) + " FILE";
}

std::vector<std::string> RipgrepPeer::arguments(const std::string& file) const {
  std::vector<std::string> args = options;
  for (const auto& pattern : patterns_) {
    args.push_back("-e");
    args.push_back(pattern);
  }
  args.push_back(file);
  return args;
}

std::optional<double> RipgrepPeer::seconds(const std::string& file) const {
  const auto args = arguments(file);
  const auto start = std::chrono::steady_clock::now();
  auto child = test::ChildProcess::start("rg", args);
  if (!child) return std::nullopt;
  child->close_input();
  child->drain();
  const int status = child->wait();
  // The clock stops after wait, so the time covers process start-up, the search and the draining
  // of the output.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 1 is "no match", which --passthru still passes through.
  if (status != 0 && status != 1) return std::nullopt;
  return seconds;
}

}  // namespace mv::bench
