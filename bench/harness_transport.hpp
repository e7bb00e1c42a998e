#pragma once
// The command harness as a child process, timed on one `redact` request that carries a whole
// text: from the request's first byte written to the answer's last byte read.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"
#include "support/child_process.hpp"

namespace mv::bench {

class HarnessTransport {
 public:
  struct Round {
    double seconds = 0;
    bool same = false;  // the answer equals the expected one
  };

  // Starts the harness at `path` and has it answer a small request first, so that neither its
  // start nor its first compilation of the rules is timed; nullptr when either fails.
  static std::unique_ptr<HarnessTransport> start(const std::string& path);

  // One request with `text`, its request line written before the clock starts and its answer
  // compared with {"ok": expected} after it stops; empty when the harness gives no answer.
  std::optional<Round> redact(std::string_view text, const json::Value& expected);

 private:
  explicit HarnessTransport(std::unique_ptr<test::ChildProcess> child) : child_(std::move(child)) {}

  std::unique_ptr<test::ChildProcess> child_;
  std::string answer_;  // kept with its room from one round to the next, as a client would
};

}  // namespace mv::bench
