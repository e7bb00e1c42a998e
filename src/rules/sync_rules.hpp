#pragma once
// The asynchronous rule-pack download command.

#include <optional>
#include <string>

#include "platform/json/json.hpp"
#include "platform/result.hpp"

namespace mv::rules {

// Fetches the rule pack (conditionally on `etag`), verifies it against the key set, stores it and
// installs its rules. Answers {"applied":false,"notModified":true} or
// {"applied":true,"etag":...,"version":...}, or an error text. Runs on a worker thread.
Result<json::Value> sync_rules(const std::string& rules_url, const std::string& jwks_url,
                               const std::optional<std::string>& etag);

}  // namespace mv::rules
