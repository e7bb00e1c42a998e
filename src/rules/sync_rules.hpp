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

// How a call goes on after each wait: `resume` runs the next part of the call on a worker thread,
// `answer` takes the call's one answer.
struct SyncContinuation {
  std::function<void(std::function<void()>)> resume;
  std::function<void(Result<json::Value>)> answer;
};

// Fetches the rule pack (conditionally on `etag`), verifies it against the key set, stores it and
// installs its rules. Answers {"applied":false,"notModified":true} or
// {"applied":true,"etag":...,"version":...}, or an error text. Returns once the pack request is
// sent; no thread waits for a response, and each response is taken on through `resume`.
void sync_rules(const std::string& rules_url, const std::string& jwks_url, const std::optional<std::string>& etag,
                SyncContinuation continuation);

}  // namespace mv::rules
