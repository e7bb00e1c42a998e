#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/sensitive_keys.hpp"

namespace mv::engine {
namespace {

TEST(IsSensitiveKey, AcceptsAndRejects) {
  const char* accepted[] = {"Password", "DB_PASSWORD", "passwd_file", "ClientSecret", "secretary", "refresh_token",
                            "tokens",   "Auth",        "KEY",         "key",          "_key",      "aws_key"};
  const char* rejected[] = {"",       "pass", "pwd",     "author",  "authentication", "keys",
                            "apikey", "api-key", "x-api-key", "monkey", "key_id", "PASSWORT"};
  for (const char* key : accepted) EXPECT_TRUE(is_sensitive_key(key)) << key;
  for (const char* key : rejected) EXPECT_FALSE(is_sensitive_key(key)) << key;
}

TEST(IsSensitiveKey, MapsOnlyAsciiLetters) {
  const char* rejected[] = {
      "p\u0430ssword",          // Cyrillic small a
      "P\u0410SSWORD",          // Cyrillic capital A
      "\u041AEY",               // Cyrillic capital Ka
      "\uFF34\uFF2F\uFF2B\uFF25\uFF2E",  // full-width TOKEN
      "\u212Aey",               // Kelvin sign, which Unicode folds to k
  };
  for (const char* key : rejected) EXPECT_FALSE(is_sensitive_key(key)) << key;
  EXPECT_TRUE(is_sensitive_key("\u00FCber_token"));
}

// The tests read as their definitions: on keys built from the words, their pieces and their
// neighbours, in every case, some longer than any name and than the copy kept on the stack.
TEST(IsSensitiveKey, AnswersAsItsDefinitionOnKeysFromTheWords) {
  const char* parts[] = {"pass", "word", "passw", "d", "ord", "secre", "t", "tok", "en", "token", "SECRET", "PassWord",
                         "auth", "Auth", "key", "KEY", "_key", "_KEY", "_", "-", "x", "api", "\u00FC", "EMAIL", "iban",
                         "AWS_ACCESS_KEY_ID"};
  const auto definition = [](std::string_view key) {
    std::string lower(key);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const char* word : {"password", "passwd", "secret", "token"}) {
      if (lower.find(word) != std::string::npos) return true;
    }
    return lower == "auth" || lower == "key" || std::string_view(lower).ends_with("_key");
  };
  const auto upper_listed = [](std::string_view key) {
    std::string upper(key);
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return sensitive_key_names().contains(std::string_view(upper));
  };
  std::uint64_t state = 3;
  for (int i = 0; i < 20000; ++i) {
    std::string key;
    const std::size_t pieces = i % 100 == 0 ? 30 : i % 5;
    for (std::size_t k = 0; k < pieces; ++k) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      key += parts[(state >> 33) % std::size(parts)];
    }
    ASSERT_EQ(is_sensitive_key(key), definition(key)) << key;
    ASSERT_EQ(listed_in_upper_case(key), upper_listed(key)) << key;
  }
  for (const auto& name : sensitive_key_names()) {
    std::string lower(name);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    EXPECT_TRUE(listed_in_upper_case(lower)) << lower;
  }
}

TEST(SensitiveKeyNames, HoldsTheThirtySixNamesExactly) {
  const auto& names = sensitive_key_names();
  EXPECT_EQ(names.size(), 36u);
  EXPECT_EQ(init_sensitive_key_names(), names);

  const std::set<std::string> only_in_the_set = {
      "AWS_ACCESS_KEY_ID", "SLACK_WEBHOOK_URL", "DATABASE_URL", "EMAIL_SMTP_PASS", "MAPSAPIKEY",
      "X-API-KEY",         "AUTHORIZATION",     "EMAIL",        "EMAILS",          "NAME",
      "FULL_NAME",         "PHONE",             "PHONES",       "ADDRESS",         "IBAN",
      "CREDIT_CARD",       "CC_NUMBER",         "CVC",          "AVS_AHV",         "SSN"};
  std::size_t passing = 0;
  for (const auto& name : names) {
    const bool sensitive = is_sensitive_key(name);
    EXPECT_EQ(sensitive, !only_in_the_set.contains(name)) << name;
    passing += sensitive;
  }
  EXPECT_EQ(passing, 16u);
}

TEST(SensitiveKeyNames, MembershipIsExact) {
  struct Case {
    const char* key;
    bool member;
    bool sensitive;
  };
  const Case cases[] = {
      {"PASSWORD", true, true},         {"password", false, true},       {"Password", false, true},
      {"EMAIL", true, false},           {"Email", false, false},         {"EMAIL_SMTP_PASS", true, false},
      {"email_smtp_pass", false, false}, {"MAPSAPIKEY", true, false},    {"mapsapikey", false, false},
      {"X-API-KEY", true, false},       {"x-api-key", false, false},     {" PASSWORD", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sensitive_key_names().contains(std::string_view(c.key)), c.member) << c.key;
    EXPECT_EQ(is_sensitive_key(c.key), c.sensitive) << c.key;
  }
}

TEST(SensitiveKeyNames, FirstUseFromManyThreadsCreatesOneSet) {
  std::vector<const KeyNameSet*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &sensitive_key_names(); });
  for (auto& t : threads) t.join();
  for (const auto* s : seen) EXPECT_EQ(s, &sensitive_key_names());
}

}  // namespace
}  // namespace mv::engine
