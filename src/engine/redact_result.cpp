#include "engine/redact_result.hpp"

#include "platform/json/json.hpp"

namespace mv::engine {

std::string serialize_redact_result(const RedactResult& result) {
  std::string out = "{\"redacted\":";
  out += json::write(json::Value(result.redacted));
  out += ",\"total\":";
  out += std::to_string(result.total);
  out += '}';
  return out;
}

}  // namespace mv::engine
