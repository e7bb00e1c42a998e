#include "engine/zero_width.hpp"

#include <algorithm>

#include "platform/unicode/utf8.hpp"

namespace mv::engine {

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
    char32_t cp = 0;
    const std::size_t length = unicode::decode_loose(text, i, cp);
    if (length != 0 && std::find(chars.begin(), chars.end(), cp) != chars.end()) {
      out.append(text.substr(run_start, i - run_start));
      run_start = i + length;
    }
    // Bytes that start no sequence are kept as they are.
    i += length != 0 ? length : 1;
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
