/*
 * Converts bytes to and from base64url text without padding. Encoding packs each three bytes into
 * a 24-bit value and emits four 6-bit alphabet indices, with a shorter tail of two or three
 * characters. Decoding maps characters back through a 256-entry table built at compile time and
 * shifts six bits at a time into an accumulator, emitting a byte whenever eight bits are ready. It
 * rejects bytes outside the alphabet, lengths that leave one stray character, and nonzero leftover
 * bits, so each byte string has exactly one accepted text.
 */
#include "platform/jws/base64url.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace mv::jws {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Alphabet indices run only from 0 to 63, so 0xFF can never be mistaken for a real index.
constexpr std::uint8_t invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = invalid;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}
constexpr auto decode_table = make_decode_table();

std::string character_error(unsigned char byte, std::size_t offset) {
  char buf[96];
  if (byte == '=')
    std::snprintf(buf, sizeof buf, "base64url: padding '=' at offset %zu is not allowed", offset);
  else
    std::snprintf(buf, sizeof buf, "base64url: invalid character 0x%02x at offset %zu", byte, offset);
  return buf;
}

}  // namespace

std::string encode_base64url(std::string_view bytes) {
  std::string out;
  // Rounds 4n/3 up: 5 bytes give (20 + 2) / 3 = 7 characters, four for the full group and three
  // for the tail.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  // One leftover byte (8 bits) needs two characters, whose last 4 bits are zero; two leftover
  // bytes (16 bits) need three characters, whose last 2 bits are zero.
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = at(i) << 16;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
  } else if (rest == 2) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
  }
  return out;
}

Result<std::string> decode_base64url(std::string_view text) {
  // A remainder of one character carries only 6 bits, too few for a byte, so no byte string
  // encodes to such a length.
  if (text.size() % 4 == 1) return make_error("base64url: invalid length " + std::to_string(text.size()));
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::uint8_t v = decode_table[byte];
    if (v == invalid) return make_error(character_error(byte, i));
    // At most 13 bits are pending here, so the 24-bit mask only keeps the accumulator bounded on
    // long inputs.
    acc = (acc << 6 | v) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // After two characters 12 bits are pending: this emits their top 8 and leaves 4 bits
      // pending.
      out += static_cast<char>(acc >> bits & 0xFF);
    }
  }
  // Whatever is left over are the unused low bits of the last character.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return make_error("base64url: the last character at offset " + std::to_string(text.size() - 1) +
                      " has non-zero unused bits");
  return out;
}

}  // namespace mv::jws
