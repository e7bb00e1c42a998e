#pragma once
// Patterns that a test expects to compile, and the member lists of witness sets built from them.

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/regex/regex.hpp"

namespace mv::test {

// The compiled pattern; a pattern that fails is reported and gives one that matches nothing.
inline regex::Regex compile_ok(std::string_view pattern) {
  auto re = regex::Regex::compile(pattern);
  EXPECT_TRUE(re.ok()) << pattern << ": " << (re.ok() ? "" : re.error());
  if (!re.ok()) return regex::Regex::compile("$^").value();
  return std::move(*re);
}

inline std::vector<const regex::Regex*> members_of(const std::vector<regex::Regex>& regexes) {
  std::vector<const regex::Regex*> out;
  for (const auto& re : regexes) out.push_back(&re);
  return out;
}

}  // namespace mv::test
