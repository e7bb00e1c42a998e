#pragma once
// Reading a command's named arguments, with the texts the page receives when one cannot be read.

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "rules/rule_reader.hpp"
#include "shell/command_call.hpp"

namespace mv::shell {

// The arguments of one call as the readers see them. Keys are top-level keys of a JSON object;
// arguments that are not an object hold no key.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const std::variant<json::Value, RawBody>& args)
      : command_(command), args_(args) {}

  // Each failure is already the whole "invalid args `{key}` for command `{cmd}`: {error}" text.
  // A borrowed string points into the call's arguments and lives as long as they do.
  Result<std::string_view> borrowed_string(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::optional<bool>> optional_bool(std::string_view key) const;
  Result<rules::RulesPayload> rules_payload(std::string_view key) const;

 private:
  Result<const json::Value*> find(std::string_view key, bool required) const;
  Error fail(std::string_view key, std::string error) const;

  std::string_view command_;
  const std::variant<json::Value, RawBody>& args_;
};

}  // namespace mv::shell
