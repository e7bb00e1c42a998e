// The normal form of redacted text, from what the redaction fuzzer found: a stage that puts a
// character next to a combining mark (a marker's '>' before U+0338, a letter whose quotes the CSV
// stage drops before U+0301) leaves a pair that NFKC would compose, so the output is not in NFKC
// although NFKC ran. It still holds no compatibility character.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <utf8proc.h>

#include "engine/redact.hpp"
#include "platform/unicode/unicode.hpp"

namespace mv::hostile {
namespace {

std::string decomposed(std::string_view text, bool compat) {
  utf8proc_uint8_t* out = nullptr;
  const auto options =
      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | (compat ? UTF8PROC_COMPAT : 0));
  const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                              static_cast<utf8proc_ssize_t>(text.size()), &out, options);
  EXPECT_GE(n, 0);
  std::string result(reinterpret_cast<const char*>(out), n < 0 ? 0 : static_cast<std::size_t>(n));
  std::free(out);
  return result;
}

const char* const found[] = {
    // A rule's marker before U+0338 COMBINING LONG SOLIDUS OVERLAY: ">" and U+0338 compose to U+226F.
    "https://hooks.slack.com/services/T0/B0/xyz\u0338",
    // The CSV stage drops the quotes between a letter and U+0301 COMBINING ACUTE ACCENT.
    "email,b\nx@y.example,\"e\"\u0301\n",
};

TEST(RedactNormalForm, OutputHoldsNoCompatibilityCharacterWhereAStageMeetsACombiningMark) {
  for (const char* input : found) {
    const std::string out = engine::redact_text(input).redacted;
    EXPECT_EQ(decomposed(out, true), decomposed(out, false)) << input;
  }
}

// Fails while the output can hold such a pair; the engine's owner decides whether the pipeline
// normalises once more at the end.
TEST(RedactNormalForm, DISABLED_OutputIsInNfkcWhereAStageMeetsACombiningMark) {
  for (const char* input : found) {
    const std::string out = engine::redact_text(input).redacted;
    EXPECT_EQ(unicode::nfkc(out), out) << input;
  }
}

}  // namespace
}  // namespace mv::hostile
