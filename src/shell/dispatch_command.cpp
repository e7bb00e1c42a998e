// The command table: each name, how its arguments are read, and how its body is answered.

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/redact.hpp"
#include "rules/rule_store.hpp"
#include "rules/sync_rules.hpp"
#include "shell/async_runtime.hpp"
#include "shell/command_args.hpp"
#include "shell/command_call.hpp"
#include "shell/tail.hpp"

namespace mv::shell {
namespace {

void answer(Responder& responder, Result<json::Value> result) {
  if (result) {
    responder.resolve(std::move(result).value());
  } else {
    responder.reject(result.error());
  }
}

// `redact` answers the RedactResult object. A poisoned rule set makes
// the redaction throw; the exception leaves the call unanswered (a fatal internal error).
Result<json::Value> run_redact(CommandCall& call) {
  CommandArgs args(call.name, call.args);
  auto input = args.borrowed_string("input");
  if (!input) return Error{input.error()};
  auto use_gitleaks = args.optional_bool("useGitleaks");  // accepted, changes nothing
  if (!use_gitleaks) return Error{use_gitleaks.error()};
  return engine::redact_answer(engine::redact_text(*input));
}

Result<json::Value> run_set_rules(CommandCall& call) {
  auto payload = CommandArgs(call.name, call.args).rules_payload("payload");
  if (!payload) return Error{payload.error()};
  auto done = rules::set_rules(std::move(payload).value());
  if (!done) return Error{done.error()};
  return json::Value();
}

Result<json::Value> run_rule_info(CommandCall&) { return rules::rule_info(); }

Result<json::Value> run_list_rules(CommandCall&) { return rules::list_rules(); }

Result<json::Value> run_start_tail(CommandCall& call) {
  // The handle comes from the calling web view, never from the JSON; it is dropped again when
  // `path` cannot be read.
  std::shared_ptr<AppHandle> app = std::move(call.app);
  auto path = CommandArgs(call.name, call.args).string("path");
  if (!path) return Error{path.error()};
  auto id = start_tail(std::move(app), std::move(path).value());
  if (!id) return Error{id.error()};
  return json::Value(std::move(id).value());
}

Result<json::Value> run_stop_tail(CommandCall& call) {
  auto id = CommandArgs(call.name, call.args).string("id");
  if (!id) return Error{id.error()};
  return json::Value(stop_tail(*id));
}

// Reads the arguments and starts the download, which gives its answer to `answer` when it ends.
// An argument error is returned, unanswered.
Result<void> start_sync_rules(CommandCall& call, std::function<void(Result<json::Value>)> answer) {
  CommandArgs args(call.name, call.args);
  auto rules_url = args.string("rulesUrl");
  if (!rules_url) return Error{rules_url.error()};
  auto jwks_url = args.string("jwksUrl");
  if (!jwks_url) return Error{jwks_url.error()};
  auto etag = args.optional_string("etag");
  if (!etag) return Error{etag.error()};
  rules::sync_rules(*rules_url, *jwks_url, *etag, {spawn_detached, std::move(answer)});
  return {};
}

// The whole call moves into one detached task on the shared runtime, which answers it. While the
// download waits for a response, no worker thread is held.
void spawn_sync_rules(CommandCall call) {
  auto moved = std::make_shared<CommandCall>(std::move(call));
  spawn_detached([moved] {
    auto respond = [moved](Result<json::Value> result) { answer(*moved->responder, std::move(result)); };
    Result<void> started;
    try {
      started = start_sync_rules(*moved, respond);
    } catch (const std::exception& e) {
      started = make_error(e.what());  // the page still gets its one answer
    }
    if (!started) respond(Error{started.error()});
  });
}

struct Command {
  std::string_view name;
  Result<json::Value> (*run)(CommandCall&);  // null for the asynchronous command
};

constexpr std::array<Command, 7> commands{{
    {"redact", run_redact},
    {"set_rules", run_set_rules},
    {"rule_info", run_rule_info},
    {"list_rules", run_list_rules},
    {"start_tail", run_start_tail},
    {"stop_tail", run_stop_tail},
    {"sync_rules", nullptr},
}};

constexpr bool is_command_length(std::size_t length) { return length == 6 || length == 9 || length == 10; }

static_assert([] {
  for (const Command& command : commands) {
    if (!is_command_length(command.name.size())) return false;
  }
  return true;
}());

const Command* find_command(std::string_view name) {
  if (!is_command_length(name.size())) return nullptr;
  for (const Command& command : commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

bool dispatch_command(CommandCall call) {
  const Command* command = find_command(call.name);
  if (command == nullptr) return false;
  if (command->run == nullptr) {
    spawn_sync_rules(std::move(call));
    return true;
  }
  answer(*call.responder, command->run(call));
  return true;
}

}  // namespace mv::shell
