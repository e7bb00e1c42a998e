/*
 * Checks that the ASCII case helpers change only A to Z and a to z, leaving every byte beyond
 * ASCII as it is.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/ascii.hpp"

namespace mv::text {
namespace {

TEST(AsciiCase, MapsOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("AbZ@[`{09_\xC3\x89"), "abz@[`{09_\xC3\x89");
  EXPECT_EQ(ascii_upper("aBz@[`{09_\xC3\xA9"), "ABZ@[`{09_\xC3\xA9");
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_upper('q'), 'Q');
}

TEST(AsciiCase, ComparesIgnoringAsciiCaseOnly) {
  EXPECT_TRUE(equals_ignoring_ascii_case("Charset", "cHARSET"));
  EXPECT_TRUE(equals_ignoring_ascii_case("", ""));
  EXPECT_FALSE(equals_ignoring_ascii_case("abc", "abcd"));
  // '@' and '`' differ only in the case bit, as 'A' and 'a' do, so they must not compare equal.
  EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\xA9", "\xC3\x89"));
}

}  // namespace
}  // namespace mv::text
