// redact_text with the built-in rules on arbitrary text.
//
// Properties: no crash; the output holds none of U+200B, U+200C, U+200D, U+FEFF; it holds no
// compatibility character (its NFKD is its NFD), so it differs from its NFKC form at most by the
// composition of a combining mark with a character that a stage put next to it (a marker's '>'
// before U+0338, a letter whose quotes the CSV stage removed before U+0301); a second redaction of the same input gives the same text and count; a text with nothing to
// replace (count 0, no comma in its first line) comes back as its NFKC form without the
// zero-width characters. Redaction takes UTF-8 (its callers check); other bytes only must not
// crash it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "engine/redact.hpp"
#include "engine/zero_width.hpp"
#include "fuzz_check.hpp"
#include "platform/unicode/unicode.hpp"

namespace {

std::string decomposed(std::string_view text, int compat) {
  utf8proc_uint8_t* out = nullptr;
  const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | compat);
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                          static_cast<utf8proc_ssize_t>(text.size()), &out, options);
  FUZZ_CHECK(n >= 0, text);
  std::string result(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  std::free(out);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = mv::engine::redact_text(text);
  if (!mv::unicode::is_valid_utf8(text)) return 0;

  for (std::string_view zw : {"\u200B", "\u200C", "\u200D", "\uFEFF"}) {
    FUZZ_CHECK(first.redacted.find(zw) == std::string::npos, first.redacted);
  }
  FUZZ_CHECK(mv::unicode::is_valid_utf8(first.redacted), first.redacted);
  FUZZ_CHECK(decomposed(first.redacted, UTF8PROC_COMPAT) == decomposed(first.redacted, 0), first.redacted);

  const auto second = mv::engine::redact_text(text);
  FUZZ_CHECK(second.redacted == first.redacted && second.total == first.total, second.redacted);

  const std::string plain = mv::unicode::nfkc(mv::engine::strip_zero_width(text, mv::engine::zero_width_chars));
  const std::string_view first_line = std::string_view(plain).substr(0, plain.find('\n'));
  if (first.total == 0 && first_line.find(',') == std::string_view::npos) {
    FUZZ_CHECK(first.redacted == plain, first.redacted);
  }
  return 0;
}
