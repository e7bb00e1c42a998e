/*
 * Table tests for glob_match. A star matches any run of characters, including none, and a question
 * mark matches exactly one character. The pattern must cover the whole text from start to end.
 */
#include "platform/window/glob.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mv::window {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

class GlobTest : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Matches) {
  EXPECT_EQ(glob_match(GetParam().pattern, GetParam().text), GetParam().matches)
      << GetParam().pattern << " ~ " << GetParam().text;
}

// The cases show both ends are anchored: the mailto pattern rejects text with one extra leading
// character, and the log pattern rejects a trailing suffix.
INSTANTIATE_TEST_SUITE_P(Patterns, GlobTest,
                         testing::Values(GlobCase{"https://*", "https://example.com/a/b?c", true},
                                         GlobCase{"https://*", "https://", true},
                                         GlobCase{"https://*", "http://example.com", false},
                                         GlobCase{"https://*", "ftp://example.com", false},
                                         GlobCase{"mailto:*", "mailto:a@b.c", true},
                                         GlobCase{"mailto:*", "xmailto:a@b.c", false},
                                         GlobCase{"a?c", "abc", true}, GlobCase{"a?c", "ac", false},
                                         GlobCase{"*.log", "/var/x.log", true},
                                         GlobCase{"*.log", "/var/x.log.1", false}, GlobCase{"", "", true},
                                         GlobCase{"", "x", false}, GlobCase{"**", "", true}));

TEST(GlobTest, LongTextWithManyStarsStaysFast) {
  std::string text(100000, 'a');
  // No b occurs anywhere in the text, so the match must fail; the test expects this to finish
  // quickly despite six stars and 100000 characters.
  EXPECT_FALSE(glob_match("*a*a*a*a*a*b", text));
}

}  // namespace
}  // namespace mv::window
