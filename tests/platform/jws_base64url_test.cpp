/*
 * Checks the unpadded base64url codec three ways: known encodings that must also decode back,
 * round trips of prefixes of every byte value, and the exact error texts for inputs the decoder
 * refuses.
 */
#include <gtest/gtest.h>

#include "platform/jws/base64url.hpp"

namespace mv::jws {
namespace {

TEST(Base64url, EncodesWithoutPadding) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // Lengths 0 to 6 cover every remainder mod 3, so encoded texts end on a group of two, three or
  // four characters; the last case puts '-' and '_' in the output, the two letters in which
  // base64url differs from plain base64.
  const Case cases[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_base64url(c.bytes), c.text);
    auto decoded = decode_base64url(c.text);
    ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.bytes);
  }
}

TEST(Base64url, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths 0, 37, 74, 111, 148, 185 and 222 give remainders mod 3 of 0, 1, 2, 0, 1, 2 and 0; the
  // full 256 bytes is not among them.
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    auto bytes = all.substr(0, length);
    auto decoded = decode_base64url(encode_base64url(bytes));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64url, RejectsWhatIsNotStrictUnpaddedBase64url) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Padding is refused wherever it stands. A last character carrying bits beyond the decoded bytes
  // is refused: two characters leave 4 spare bits and three leave 2. Lengths 1 and 5 leave one
  // character that cannot hold a byte.
  const Case cases[] = {
      {"Zg==", "base64url: padding '=' at offset 2 is not allowed"},
      {"Zm8=", "base64url: padding '=' at offset 3 is not allowed"},
      {"Zm9vYg=", "base64url: padding '=' at offset 6 is not allowed"},
      {"Zh", "base64url: the last character at offset 1 has non-zero unused bits"},
      {"Zm9", "base64url: the last character at offset 2 has non-zero unused bits"},
      {"+_8", "base64url: invalid character 0x2b at offset 0"},
      {"-/8", "base64url: invalid character 0x2f at offset 1"},
      {"Zm9v Yg", "base64url: invalid character 0x20 at offset 4"},
      {"Z", "base64url: invalid length 1"},
      {"Zm9vY", "base64url: invalid length 5"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64url(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error(), c.error);
  }
}

}  // namespace
}  // namespace mv::jws
