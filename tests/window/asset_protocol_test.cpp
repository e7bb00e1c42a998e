/*
 * Checks how an asset: path becomes a lookup key, which content type a key gets, and how
 * resolve_asset picks a file from an AssetSource with fallbacks. Table tests cover asset_key and
 * content_type_for. FakeAssets supplies a small in-memory page for the fallback rules. The last
 * two tests run every embedded path through resolve_asset, both plain and fully percent-escaped.
 */
#include "platform/window/asset_protocol.hpp"

#include <gtest/gtest.h>

#include <map>

#include "config/embedded_assets.hpp"

namespace mv::window {
namespace {

struct KeyCase {
  const char* path;
  const char* key;
};

class AssetKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(AssetKeyTest, FollowsThePathRules) { EXPECT_EQ(asset_key(GetParam().path), GetParam().key); }

// The rows require that an empty path or "/" maps to "/index.html" and that a missing leading
// slash is added. One trailing slash is dropped, so "//" gives "/". Percent escapes are decoded
// after that, so "/%2fx" becomes "//x" and is not collapsed. A malformed escape such as "%zz" or a
// lone "%" stays as written.
INSTANTIATE_TEST_SUITE_P(Paths, AssetKeyTest,
                         testing::Values(KeyCase{"", "/index.html"}, KeyCase{"/", "/index.html"},
                                         KeyCase{"/index.html", "/index.html"},
                                         KeyCase{"/assets/index-BEg63SpX.js", "/assets/index-BEg63SpX.js"},
                                         KeyCase{"assets/index-BEg63SpX.js", "/assets/index-BEg63SpX.js"},
                                         KeyCase{"/streams/", "/streams"}, KeyCase{"//", "/"},
                                         KeyCase{"/%61ssets/x.js", "/assets/x.js"},
                                         KeyCase{"/a%2Fb", "/a/b"}, KeyCase{"/%2fx", "//x"},
                                         KeyCase{"/100%", "/100%"}, KeyCase{"/%zz", "/%zz"},
                                         KeyCase{"/a%20b.css", "/a b.css"}));

struct TypeCase {
  const char* key;
  const char* type;
};

class ContentTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, ByExtension) { EXPECT_EQ(content_type_for(GetParam().key), GetParam().type); }

// The type comes from the last extension only, so "/a.js.map" gives JSON. Extensions match without
// case ("SVG"). A key with no extension gets application/octet-stream.
INSTANTIATE_TEST_SUITE_P(Kinds, ContentTypeTest,
                         testing::Values(TypeCase{"/index.html", "text/html"},
                                         TypeCase{"/assets/index-BEg63SpX.js", "text/javascript"},
                                         TypeCase{"/assets/index-DLAYQwkd.css", "text/css"},
                                         TypeCase{"/favicon.svg", "image/svg+xml"}, TypeCase{"/logo.SVG", "image/svg+xml"},
                                         TypeCase{"/a.png", "image/png"}, TypeCase{"/a.json", "application/json"},
                                         TypeCase{"/a.woff2", "font/woff2"}, TypeCase{"/LICENSE", "application/octet-stream"},
                                         TypeCase{"/a.js.map", "application/json"}));

// A page of named files, stored as given.
class FakeAssets final : public AssetSource {
 public:
  explicit FakeAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  // Looks up the key exactly as passed, with no normalising, so resolve_asset must hand it
  // finished keys. The stored text is returned byte for byte.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    auto it = files_.find(std::string(key));
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  // Always empty, since these tests never ask for script hashes.
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

// One fallback row: the request path, the key resolve_asset should land on, and the content type
// it should report.
struct FallbackCase {
  const char* path;
  const char* found;
  const char* type;
};

class ResolveAssetTest : public testing::TestWithParam<FallbackCase> {};

// The fake page has an index, an about.html, a docs folder index and one script. Every row
// therefore has a document to fall back to, and ASSERT_TRUE holds.
TEST_P(ResolveAssetTest, TriesHtmlThenIndexThenTheDocument) {
  FakeAssets assets({{"/index.html", "doc"}, {"/about.html", "about"}, {"/docs/index.html", "docs"},
                     {"/assets/a.js", "js"}});
  auto found = resolve_asset(GetParam().path, assets);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->key, GetParam().found);
  EXPECT_EQ(found->response.content_type, GetParam().type);
}

// "/about" finds "/about.html" and "/docs/" finds "/docs/index.html". A missing script or a path
// climbing with ".." falls back to the page's "/index.html" as HTML rather than failing or leaving
// the page.
INSTANTIATE_TEST_SUITE_P(Fallbacks, ResolveAssetTest,
                         testing::Values(FallbackCase{"/", "/index.html", "text/html"},
                                         FallbackCase{"/about", "/about.html", "text/html"},
                                         FallbackCase{"/docs/", "/docs/index.html", "text/html"},
                                         FallbackCase{"/assets/a.js", "/assets/a.js", "text/javascript"},
                                         FallbackCase{"/assets/missing.js", "/index.html", "text/html"},
                                         FallbackCase{"/../../etc/passwd", "/index.html", "text/html"}));

// With no "/index.html" in the source, an unknown key has nothing to fall back to, so
// resolve_asset gives an empty result.
TEST(ResolveAssetTest, NothingWithoutAPageDocument) {
  FakeAssets assets(std::map<std::string, std::string>{{"/a.js", "js"}});
  EXPECT_FALSE(resolve_asset("/b.js", assets));
}

// Against the real embedded page, "/", "/index.html" and an unknown path must all serve the same
// document bytes.
TEST(ResolveAssetTest, ServesTheEmbeddedPage) {
  auto assets = config::embedded_assets();
  auto root = resolve_asset("/", *assets);
  auto index = resolve_asset("/index.html", *assets);
  auto unknown = resolve_asset("/no/such/thing", *assets);
  ASSERT_TRUE(root && index && unknown);
  EXPECT_EQ(root->response.body, index->response.body);
  EXPECT_EQ(unknown->response.body, index->response.body);
  EXPECT_EQ(root->response.content_type, "text/html");
  // Every embedded path must resolve to itself, so no listed asset is shadowed by a fallback.
  for (auto path : config::embedded_paths()) {
    auto plain = resolve_asset(path, *assets);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->key, path);
  }
}

// Escapes every byte except "/" and expects the same key and body. This checks that decoding
// happens before lookup.
TEST(ResolveAssetTest, PercentEscapedPathGivesTheSameAsset) {
  auto assets = config::embedded_assets();
  for (auto path : config::embedded_paths()) {
    std::string escaped;
    // Writes each byte as "%" plus two uppercase hex digits. For example, "a" (0x61) gives hex[6]
    // and hex[1], so "/a.js" becomes "/%61%2E%6A%73".
    for (unsigned char c : path) {
      static const char* hex = "0123456789ABCDEF";
      if (c == '/') escaped += '/';
      else escaped += {'%', hex[c >> 4], hex[c & 15]};
    }
    auto plain = resolve_asset(path, *assets);
    auto coded = resolve_asset(escaped, *assets);
    ASSERT_TRUE(plain && coded) << path;
    // The key must be the decoded path, which shows the escaped form never becomes a key of its
    // own.
    EXPECT_EQ(coded->key, path);
    EXPECT_EQ(coded->response.body, plain->response.body);
  }
}

}  // namespace
}  // namespace mv::window
