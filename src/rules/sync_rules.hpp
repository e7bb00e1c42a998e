#pragma once
// The asynchronous rule-pack download command.

#include <functional>
#include <optional>
#include <string>

#include "platform/http/client.hpp"
#include "platform/json/json.hpp"
#include "platform/result.hpp"

namespace mv::rules {

// What the application configures for the download. Nothing is configured by default: no bearer
// access token, and the HTTP client's defaults.
struct SyncSettings {
  // Asked once per call, just before the pack request; no token means no Authorization header.
  std::function<std::optional<std::string>()> bearer_token;
  http::ClientOptions client;
};

// Replaces the settings that later calls use.
void set_sync_settings(SyncSettings settings);

// Fetches the rule pack (conditionally on `etag`), verifies it against the key set, stores it and
// installs its rules. Answers {"applied":false,"notModified":true} or
// {"applied":true,"etag":...,"version":...}, or an error text. Runs on a worker thread.
Result<json::Value> sync_rules(const std::string& rules_url, const std::string& jwks_url,
                               const std::optional<std::string>& etag);

}  // namespace mv::rules
