#include "engine/zero_width.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/unicode/unicode.hpp"

namespace mv::engine {

namespace {

// Length of the UTF-8 sequence a lead byte starts; 1 for bytes that start none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }


// Decodes the well-formed sequence at `i`, or returns false.
bool decode(std::string_view text, std::size_t i, std::size_t length, char32_t& cp) {
  if (i + length > text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  cp = lead & lead_mask[length];
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (!is_continuation(byte)) return false;
    cp = (cp << 6) | (byte & 0x3F);
  }
  return true;
}

}  // namespace

bool strip_zero_width_into(std::string_view text, std::span<const char32_t> chars, std::string& out) {
  std::size_t run_start = 0;
  std::size_t i = unicode::skip_ascii(text, 0);
  const bool non_ascii = i < text.size();
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      i = unicode::skip_ascii(text, i);
      continue;
    }
    const std::size_t length = sequence_length(lead);
    char32_t cp = 0;
    const bool decoded = length > 1 && decode(text, i, length, cp);
    if (decoded && std::find(chars.begin(), chars.end(), cp) != chars.end()) {
      out.append(text.substr(run_start, i - run_start));
      run_start = i + length;
    }
    // Bytes that start no well-formed sequence are kept as they are.
    i += decoded ? length : 1;
  }
  out.append(text.substr(run_start));
  return non_ascii;
}

std::string strip_zero_width(std::string_view text, std::span<const char32_t> chars) {
  std::string out;
  out.reserve(text.size());
  strip_zero_width_into(text, chars, out);
  return out;
}

}  // namespace mv::engine
