/*
 * Drives the command harness child process over a line protocol: each request is one JSON line
 * carrying cmd "redact" with the text as args.input, and each answer is one line read back. start
 * warms the child with one such request, whose answer must parse and contain "ok" before a
 * HarnessTransport is returned. redact then times one write and read pair and compares the parsed
 * answer with {"ok": expected}.
 */
#include "harness_transport.hpp"

#include <chrono>
#include <utility>

namespace mv::bench {

namespace {

std::string redact_request(std::string_view text) {
  return json::write(json::Value{{"cmd", "redact"}, {"args", {{"input", std::string(text)}}}}) + "\n";
}

}  // namespace

std::unique_ptr<HarnessTransport> HarnessTransport::start(const std::string& path) {
  auto child = test::ChildProcess::start(path, {});
  if (!child || !child->write_all(redact_request("compiles the rules, token=abcdef123"))) return nullptr;
  std::string answer;
  if (!child->read_line(answer)) return nullptr;
  auto parsed = json::parse(answer);
  if (!parsed || !parsed->contains("ok")) return nullptr;
  return std::unique_ptr<HarnessTransport>(new HarnessTransport(std::move(child)));
}

std::optional<HarnessTransport::Round> HarnessTransport::redact(std::string_view text, const json::Value& expected) {
  const std::string request = redact_request(text);
  // Reading into the member buffer lets each round reuse the room the previous answer grew it to.
  std::string& answer = answer_;
  const auto start = std::chrono::steady_clock::now();
  // The harness reads the whole line before it answers, so the request can be written at once.
  if (!child_->write_all(request) || !child_->read_line(answer)) return std::nullopt;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto parsed = json::parse(answer);
  return Round{seconds, parsed && *parsed == json::Value{{"ok", expected}}};
}

}  // namespace mv::bench
