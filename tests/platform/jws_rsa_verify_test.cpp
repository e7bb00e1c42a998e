/*
 * Tests RS256 signature checking over raw bytes and the limits put on RSA public keys.
 * verify_rs256 is expected to give the single text "invalid signature" for every mismatch. Keys
 * outside the limits are refused with their own messages even when the signature is valid.
 * check_rsa_key_limits takes the modulus and the exponent as big-endian byte strings.
 */
#include <gtest/gtest.h>

#include "platform/jws/rsa_verify.hpp"
#include "signer.hpp"

namespace mv::jws {
namespace {

using rulepack::SigningKey;

// Generated once and reused by every test in this file.
const SigningKey& key_2048() {
  static const SigningKey key = SigningKey::generate_rsa(2048);
  return key;
}

TEST(RsaVerify, AcceptsOnlyTheRs256SignatureOfTheSameMessage) {
  const auto& key = key_2048();
  const std::string message = "header.payload";
  const std::string good = key.sign("RS256", message);
  std::string flipped = good;
  // Flips the lowest bit of the eleventh byte of an otherwise valid signature.
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  struct Case {
    const char* name;
    std::string message;
    std::string signature;
    bool ok;
  };
  // A signature one byte short is refused, and so is one with a leading zero byte added, which
  // does not change its value; so its byte length must match the key, not only its value.
  const Case cases[] = {
      {"valid", message, good, true},
      {"other message", "header.payloaD", good, false},
      {"flipped bit", message, flipped, false},
      {"truncated", message, good.substr(1), false},
      {"leading zero added", message, std::string(1, '\0') + good, false},
      {"empty", message, "", false},
      {"RS384 signature", message, key.sign("RS384", message), false},
  };
  for (const auto& c : cases) {
    auto verified = verify_rs256(key.public_key(), c.message, c.signature);
    EXPECT_EQ(verified.ok(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(verified.error(), "invalid signature") << c.name;
    }
  }
}

TEST(RsaVerify, RefusesA1024BitKeyEvenWithAGoodSignature) {
  auto small = SigningKey::generate_rsa(1024);
  auto verified = verify_rs256(small.public_key(), "m", small.sign("RS256", "m"));
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), "invalid RSA key: modulus of 1024 bits, expected 2048 to 8192");
}

TEST(RsaVerify, KeyLimits) {
  const std::string e65537("\x01\x00\x01", 3);
  // 0x80 first and then 255 more bytes gives 256 bytes with the top bit set, exactly 2048 bits; a
  // first byte of 0x7f instead drops one bit, giving 2047.
  const std::string n2048 = "\x80" + std::string(255, '\x01');
  struct Case {
    const char* name;
    std::string modulus;
    std::string exponent;
    const char* error;  // nullptr when the key is within the limits
  };
  // Leading zero bytes of the modulus are not counted, but one in the exponent is refused. 1024
  // bytes of 0xff make 8192 bits, and a 0x01 in front makes 8193. A lone zero byte is reported as
  // a leading zero rather than as too small or even, which fixes the order of the checks.
  const Case cases[] = {
      {"2048 bits", n2048, e65537, nullptr},
      {"2047 bits", "\x7f" + std::string(255, '\x01'), e65537, "invalid RSA key: modulus of 2047 bits, expected 2048 to 8192"},
      {"2048 bits after a zero byte", std::string(1, '\0') + n2048, e65537, nullptr},
      {"8192 bits", std::string(1024, '\xff'), e65537, nullptr},
      {"8193 bits", "\x01" + std::string(1024, '\xff'), e65537, "invalid RSA key: modulus of 8193 bits, expected 2048 to 8192"},
      {"empty modulus", "", e65537, "invalid RSA key: modulus of 0 bits, expected 2048 to 8192"},
      {"exponent 3", n2048, "\x03", nullptr},
      {"exponent 2^33-1", n2048, "\x01\xff\xff\xff\xff", nullptr},
      {"exponent 2^33+1", n2048, std::string("\x02\x00\x00\x00\x01", 5), "invalid RSA key: exponent too large"},
      {"six-byte exponent", n2048, std::string("\x01\x00\x00\x00\x00\x01", 6), "invalid RSA key: exponent too large"},
      {"exponent 1", n2048, "\x01", "invalid RSA key: exponent too small"},
      {"exponent 0", n2048, std::string(1, '\0'), "invalid RSA key: exponent with a leading zero byte"},
      {"exponent 4", n2048, "\x04", "invalid RSA key: even exponent"},
      {"exponent 65536", n2048, std::string("\x01\x00\x00", 3), "invalid RSA key: even exponent"},
      {"leading zero byte", n2048, std::string("\x00\x01\x00\x01", 4), "invalid RSA key: exponent with a leading zero byte"},
      {"empty exponent", n2048, "", "invalid RSA key: empty exponent"},
  };
  for (const auto& c : cases) {
    auto checked = check_rsa_key_limits({c.modulus, c.exponent});
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.ok()) << c.name << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.name;
      EXPECT_EQ(checked.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace mv::jws
