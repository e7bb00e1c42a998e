/*
 * Turns a redaction's result into the JSON object answered to the redact command.
 */
#include "engine/redact_result.hpp"

#include <utility>

namespace mv::engine {

json::Value redact_answer(RedactResult result) {
  json::Value object = json::Value::object();
  object["redacted"] = std::move(result.redacted);
  object["total"] = result.total;
  return object;
}

}  // namespace mv::engine
