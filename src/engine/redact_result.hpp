#pragma once
// The answer of one redaction and its JSON form.

#include <cstdint>
#include <string>

namespace mv::engine {

struct RedactResult {
  std::string redacted;
  std::uint32_t total = 0;
};

// {"redacted":"...","total":N}, compact, `redacted` first.
std::string serialize_redact_result(const RedactResult& result);

}  // namespace mv::engine
