#include "config/capability.hpp"

#include <gtest/gtest.h>

#include <map>

namespace mv::config {
namespace {

TEST(CapabilityTest, Grants102CommandsToLocalPagesInMain) {
  auto authority = build_authority();
  EXPECT_EQ(authority.allowed.size(), 102u);
  EXPECT_TRUE(authority.denied.empty());
  for (const auto& [key, grants] : authority.allowed) {
    EXPECT_TRUE(key.starts_with("plugin:")) << key;
    EXPECT_NE(key.find('|'), std::string::npos) << key;
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].local) << key;
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << key;
  }
}

TEST(CapabilityTest, CountsPerGroup) {
  std::map<std::string, int> per_group;
  for (const auto& [key, grants] : build_authority().allowed) per_group[key.substr(7, key.find('|') - 7)]++;
  EXPECT_EQ(per_group, (std::map<std::string, int>{{"app", 5},     {"event", 4},   {"image", 5},  {"menu", 22},
                                                   {"path", 8},    {"resources", 1}, {"tray", 11}, {"webview", 4},
                                                   {"window", 26}, {"dialog", 5},  {"fs", 7},     {"opener", 2},
                                                   {"shell", 2}}));
}

TEST(CapabilityTest, WritesOnlyThroughMkdir) {
  auto allowed = build_authority().allowed;
  for (const char* key : {"plugin:fs|write_file", "plugin:fs|write_text_file", "plugin:fs|remove", "plugin:fs|rename",
                          "plugin:fs|copy_file", "plugin:shell|execute", "plugin:shell|kill", "plugin:shell|stdin_write"}) {
    EXPECT_FALSE(allowed.contains(key)) << key;
  }
  EXPECT_TRUE(allowed.contains("plugin:fs|mkdir"));
}

TEST(CapabilityTest, ScopesAreTheOpenerPatternsAndAnEmptyFileScope) {
  auto scopes = build_authority().plugin_scopes;
  ASSERT_TRUE(scopes.contains("fs"));
  EXPECT_TRUE(scopes["fs"].allow.empty());
  EXPECT_TRUE(scopes["fs"].deny.empty());
  ASSERT_TRUE(scopes.contains("opener"));
  std::vector<std::string> urls;
  for (const auto& entry : scopes["opener"].allow) urls.push_back(entry.at("url").get<std::string>());
  EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(scopes["opener"].deny.empty());
  EXPECT_FALSE(scopes.contains("shell"));
}

}  // namespace
}  // namespace mv::config
