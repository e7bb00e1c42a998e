/*
 * Reads named arguments from a plug-in call's JSON args and turns absence, null and wrong types
 * into error texts framed by invalid_args. find_arg is the shared lookup. The required readers
 * reject a missing key through missing, while the optional readers treat a missing key and an
 * explicit null alike as no value.
 */
#include "platform/window/plugin_args.hpp"

namespace mv::window {
namespace {

// Args that are not an object (an array, null or a scalar) have no keys, so every lookup misses
// and each required reader reports its key as missing.
const json::Value* find_arg(const PluginCall& call, std::string_view key) {
  if (!call.args.is_object()) return nullptr;
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

Error missing(const PluginCall& call, std::string_view key) {
  // The inner text comes from json::missing_required_key and gets the same "invalid args" frame as
  // a type error.
  return make_error(invalid_args(call, key, json::missing_required_key(call.command, key)));
}

}  // namespace

std::string invalid_args(const PluginCall& call, std::string_view key, std::string_view error) {
  return json::invalid_args(call.command, key, error);
}

Result<json::Value> required_value(const PluginCall& call, std::string_view key) {
  const auto* v = find_arg(call, key);
  if (!v) return missing(call, key);
  // Any JSON kind counts as present here, including an explicit null.
  return *v;
}

Result<std::string> required_string(const PluginCall& call, std::string_view key) {
  const auto* v = find_arg(call, key);
  if (!v) return missing(call, key);
  auto s = json::read_string(*v);
  if (!s) return make_error(invalid_args(call, key, s.error()));
  return std::move(s).value();
}

Result<std::optional<std::string>> optional_string(const PluginCall& call, std::string_view key) {
  const auto* v = find_arg(call, key);
  // Only absence and null give an empty optional; a present value of the wrong kind, such as 5, is
  // still an error rather than being ignored.
  if (!v || v->is_null()) return std::optional<std::string>{};
  auto s = json::read_string(*v);
  if (!s) return make_error(invalid_args(call, key, s.error()));
  return std::optional<std::string>{std::move(s).value()};
}

Result<std::optional<bool>> optional_bool(const PluginCall& call, std::string_view key) {
  const auto* v = find_arg(call, key);
  if (!v || v->is_null()) return std::optional<bool>{};
  auto b = json::read_bool(*v);
  if (!b) return make_error(invalid_args(call, key, b.error()));
  return std::optional<bool>{*b};
}

Result<std::uint64_t> required_u64(const PluginCall& call, std::string_view key) {
  const auto* v = find_arg(call, key);
  if (!v) return missing(call, key);
  // Type and range checks are left to json::read_u64, and its error text is wrapped unchanged.
  auto n = json::read_u64(*v);
  if (!n) return make_error(invalid_args(call, key, n.error()));
  return *n;
}

}  // namespace mv::window
