#include "config/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>


namespace mv::config {
namespace {

namespace fs = std::filesystem;

// The page folder the build embedded.
const fs::path kPageDir = MV_PAGE_DIR;

std::vector<std::uint8_t> read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssetsTest, EveryFileOfThePageRoundTripsByteForByte) {
  auto assets = embedded_assets();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kPageDir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string key = "/";
    key += fs::relative(entry.path(), kPageDir).generic_string();
    auto bytes = assets->get(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read(entry.path())) << key;
  }
  EXPECT_EQ(embedded_paths().size(), files);
  EXPECT_TRUE(assets->get("/index.html"));
}

TEST(EmbeddedAssetsTest, TableIsSortedAndCompressed) {
  auto paths = embedded_paths();
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
  for (auto path : paths) EXPECT_TRUE(path.starts_with("/")) << path;
  // The stored bytes are the table's own, not a copy.
  auto stored = compressed_asset("/index.html");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->data(), compressed_asset("/index.html")->data());
}

TEST(EmbeddedAssetsTest, LooksUpExactKeysOnly) {
  auto assets = embedded_assets();
  for (const char* key : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/index.htm"}) {
    EXPECT_FALSE(assets->get(key)) << key;
  }
  EXPECT_FALSE(compressed_asset("/missing"));
}

TEST(EmbeddedAssetsTest, ScriptHashIsThatOfThePageScript) {
  auto document = embedded_assets()->get("/index.html");
  ASSERT_TRUE(document);
  std::string html(document->begin(), document->end());
  std::smatch src;
  ASSERT_TRUE(std::regex_search(html, src, std::regex(R"re(<script[^>]*type="module"[^>]*src="([^"]+)")re")));
  auto script = embedded_assets()->get(src[1].str());
  ASSERT_TRUE(script) << src[1];

  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(script->data(), script->size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  std::string expected = "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";

  auto hashes = embedded_assets()->script_hashes("/index.html");
  EXPECT_EQ(hashes, std::vector<std::string>{expected});
  EXPECT_EQ(hashes[0].size(), 53u);
}

}  // namespace
}  // namespace mv::config
