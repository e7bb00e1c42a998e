// Hostile input against the regular expressions of the engine: on adversarial texts of 1 MB the
// searches finish and find exactly what the patterns mean. How search time grows with such texts
// is measured by bench/linearity_bench.cpp.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/builtin_rules.hpp"
#include "engine/normalizers.hpp"
#include "engine/rule.hpp"

namespace mv::hostile {
namespace {

constexpr std::size_t large_size = 1024 * 1024;

std::string printable(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  return text;
}

std::string repeated(std::string_view unit, std::size_t size) {
  std::string s;
  while (s.size() < size) s += unit;
  return s;
}

std::uint64_t rule_count(std::string_view name, const std::string& text) {
  for (auto& rule : engine::builtin_rules()) {
    if (rule.name != name) continue;
    auto compiled = engine::compile_rules({rule});
    return compiled.front().regex.count(text);
  }
  ADD_FAILURE() << "no built-in rule " << name;
  return 0;
}

// Counts that are known on adversarial input of 1 MB: what a fallback engine finds must be what
// the pattern means.
TEST(RedosGuard, CountsStayRightOnAdversarialInput) {
  struct Case {
    const char* rule;
    std::string text;
    std::uint64_t count;
  };
  const std::string key = "AKIAIOSFODNN7EXAMPLE ";
  const std::string ip = "10.0.0.1 ";
  const std::string email = "a@b.example ";
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000 ";
  const std::string begin = "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n";
  const std::string end = "-----END RSA PRIVATE KEY-----\n";
  const Case cases[] = {
      {"aws_access_key", repeated(key, large_size), (large_size + key.size() - 1) / key.size()},
      {"ipv4", repeated(ip, large_size), (large_size + ip.size() - 1) / ip.size()},
      {"email", repeated(email, large_size), (large_size + email.size() - 1) / email.size()},
      {"uuid", repeated(uuid, large_size), (large_size + uuid.size() - 1) / uuid.size()},
      {"email", std::string(large_size, 'a') + "!", 0},
      {"phone", " " + std::string(large_size, '1') + "x", 0},
      {"phone", " +41 " + repeated("(044) ", large_size) + "12x", 0},
      {"credit_card", std::string(large_size, '1') + "x", 0},
      {"pem_rsa", repeated(begin, large_size), 0},
      {"pem_rsa", repeated(begin + end, large_size), 1},
      {"base64_blob", std::string(large_size, 'A') + "!", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rule_count(c.rule, c.text), c.count) << c.rule << " on \"" << printable(c.text.substr(0, 40)) << "...\"";
  }
  // The same through the normalizers: a hundred thousand generic pairs on one line (not an env
  // line: it starts with a blank), each counted once.
  std::uint32_t total = 0;
  const std::string out = engine::normalize_key_values(repeated(" token=abc", 1'000'000), total);
  EXPECT_EQ(total, 100'000u);
  EXPECT_TRUE(out == repeated(" token=<SECRET>", 1'500'000)) << out.substr(0, 100);
}

}  // namespace
}  // namespace mv::hostile
