#pragma once
// The answer of one redaction and its JSON form.

#include <cstdint>
#include <string>

#include "platform/json/json.hpp"

namespace mv::engine {

struct RedactResult {
  std::string redacted;
  std::uint32_t total = 0;
};

// {"redacted":"...","total":N}: the object the `redact` command answers.
json::Value redact_answer(RedactResult result);

}  // namespace mv::engine
