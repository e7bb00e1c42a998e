/*
 * Reads one call's named arguments through a single lookup, find, which every typed reader shares.
 * The readers differ only in whether the key is required and in how the found value is converted.
 * Each failure, whether from the lookup or from the conversion, goes through fail, so it reaches
 * the page as the full invalid-args text naming the key and the command.
 */
#include "shell/command_args.hpp"

namespace mv::shell {

Error CommandArgs::fail(std::string_view key, std::string error) const {
  return make_error(json::invalid_args(command_, key, error));
}

// The value under `key`, or null when an optional key is absent (or null).
Result<const json::Value*> CommandArgs::find(std::string_view key, bool required) const {
  // A bytes payload holds no keys, so every reader fails here, even for an optional key.
  const auto* args = std::get_if<json::Value>(&args_);
  if (args == nullptr) {
    return fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  const json::Value* value = nullptr;
  // Arguments that are not an object, such as an array, are treated as holding no key, so a
  // required key is reported as missing rather than as mistyped.
  if (args->is_object()) {
    auto it = args->find(key);
    if (it != args->end()) value = &*it;
  }
  if (value == nullptr && required) {
    return fail(key, json::missing_required_key(command_, key));
  }
  // Only optional readers treat null as absent; a null under a required key is kept and left to
  // the reader's own type check.
  if (value != nullptr && value->is_null() && !required) value = nullptr;
  return value;
}

Result<std::string_view> CommandArgs::borrowed_string(std::string_view key) const {
  auto found = find(key, true);
  // The lookup's error is already the full invalid-args text, so it is passed on without being
  // wrapped a second time.
  if (!found) return Error{found.error()};
  const json::Value& value = **found;
  if (!value.is_string()) return fail(key, json::invalid_type(value, "a borrowed string"));
  // The view points into args_, so it is valid only while the call's arguments live.
  return std::string_view(value.get_ref<const std::string&>());
}

Result<std::string> CommandArgs::string(std::string_view key) const {
  auto found = find(key, true);
  if (!found) return Error{found.error()};
  auto text = json::read_string(**found);
  if (!text) return fail(key, text.error());
  return std::move(text).value();
}

Result<std::optional<std::string>> CommandArgs::optional_string(std::string_view key) const {
  auto found = find(key, false);
  if (!found) return Error{found.error()};
  if (*found == nullptr) return std::optional<std::string>();
  auto text = json::read_string(**found);
  if (!text) return fail(key, text.error());
  return std::optional<std::string>(std::move(text).value());
}

Result<std::optional<bool>> CommandArgs::optional_bool(std::string_view key) const {
  auto found = find(key, false);
  if (!found) return Error{found.error()};
  if (*found == nullptr) return std::optional<bool>();
  auto flag = json::read_bool(**found);
  if (!flag) return fail(key, flag.error());
  return std::optional<bool>(*flag);
}

Result<rules::RulesPayload> CommandArgs::rules_payload(std::string_view key) const {
  auto found = find(key, true);
  if (!found) return Error{found.error()};
  const json::Value& value = **found;
  // The array and object forms each have their own reader; any other JSON type fails with
  // invalid_type.
  auto payload = value.is_array()    ? rules::read_rules_payload_array(value)
                 : value.is_object() ? rules::read_rules_payload(value)
                                     : Result<rules::RulesPayload>(make_error(json::invalid_type(value, "struct RulesPayload")));
  if (!payload) return fail(key, payload.error());
  return std::move(payload).value();
}

}  // namespace mv::shell
