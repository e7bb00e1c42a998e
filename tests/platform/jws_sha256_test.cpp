/*
 * Checks the SHA-256 function against known digests, from an empty input up to a million bytes,
 * and checks the base64url form of a digest. That form is 43 characters: 32 bytes make ten 3-byte
 * groups of 4 characters each, and the last two bytes add 3 more.
 */
#include <gtest/gtest.h>

#include "platform/jws/base64url.hpp"
#include "platform/jws/sha256.hpp"

namespace mv::jws {
namespace {

// Lowercase hex, high nibble first: byte 0xba gives "ba".
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.input)), c.digest);
  // As a pack digest: 43 characters of base64url.
  EXPECT_EQ(encode_base64url(sha256("abc")), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

}  // namespace
}  // namespace mv::jws
