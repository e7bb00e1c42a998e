#include "platform/window/context.hpp"

#include <gtest/gtest.h>

namespace mv::window {
namespace {

// With a port, origin() is scheme, host and port without the path, while text() gives the full
// address back.
TEST(ParseUrlTest, ReadsTheDevelopmentServerAddress) {
  auto url = parse_url("http://localhost:1420/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 1420);
  EXPECT_EQ(url->path, "/");
  EXPECT_EQ(url->origin(), "http://localhost:1420");
  EXPECT_EQ(url->text(), "http://localhost:1420/");
}

// Refused cases include a missing or empty scheme, an empty host, port 0 or above 65535, a
// non-numeric port, a user part and a space in the scheme.
TEST(ParseUrlTest, RefusesWhatIsNotAnAbsoluteAddress) {
  for (const char* text : {"", "localhost:1420", "://x", "http://", "http://:80/", "http://h:0/", "http://h:70000/",
                           "http://h:x/", "http://u@h/", "ht tp://h/"}) {
    EXPECT_FALSE(parse_url(text)) << text;
  }
}

TEST(ParseSemverTest, ReadsThreeNumbersOnly) {
  auto v = parse_semver("0.1.0");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemVer{0, 1, 0}));
  EXPECT_EQ(v->text(), "0.1.0");
  // The version must be exactly three decimal numbers. Pre-release or build suffixes, leading
  // zeros, empty parts and signs are refused.
  for (const char* text : {"", "0.1", "0.1.0.0", "0.1.0-beta", "0.1.0+b", "01.1.0", "a.b.c", "0..1", "-1.0.0"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}

}  // namespace
}  // namespace mv::window
