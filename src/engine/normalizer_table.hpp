#pragma once
// The ten normalizers as data: pattern, key group, key test and the text written for a match.
// Internal to the engine; normalize_key_values runs them, and tests reach them here.

#include <span>
#include <string>
#include <string_view>

#include "platform/regex/regex.hpp"

namespace mv::engine::detail {

// The marker to write for a sensitive key, or an empty view when the key is not sensitive.
using KeyTest = std::string_view (*)(std::string_view key);

// Appends the text that takes the place of a match whose key is sensitive.
using Writer = void (*)(const regex::Match& match, std::string_view key, std::string_view marker, std::string& out);

enum class NormalizerMode {
  per_match,          // each match with a sensitive key is rewritten and counts 1
  count_then_replace  // every match counts and is replaced by the literal text
};

struct NormalizerRow {
  std::string_view name;
  std::string_view pattern;
  NormalizerMode mode;
  std::string_view key_group;  // a group name, or a group number in digits
  KeyTest key_test;
  Writer write;
  std::string_view literal;  // the replacement of a count_then_replace normalizer
};

// The rows in their fixed order.
std::span<const NormalizerRow> normalizer_table();

}  // namespace mv::engine::detail
