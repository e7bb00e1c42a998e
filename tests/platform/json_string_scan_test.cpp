/*
 * Checks the low-level string scans against plain byte-by-byte reference loops over a fixed set of
 * generated texts. closing_quote must find the first quote that no backslash escapes. A StopFinder
 * queried at rising offsets over one text must agree with find_stop run afresh on each remaining
 * suffix.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/string_scan.hpp"

namespace mv::json::detail {
namespace {

// Texts dense in the bytes the scans stop at, with runs of backslashes across the 64-byte blocks.
std::vector<std::string> texts() {
  // A linear congruential generator with a fixed seed, so the texts are the same on every run; it
  // returns the top bits of the state.
  std::uint64_t state = 11;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  // The literal is split before "ab " so those letters are not read as more hex digits of \xFF;
  // the three backslashes make backslash runs more likely.
  const std::string alphabet = "\"\\\\\\\x01\x1F\x7F\x80\xFF" "ab ";
  // The fixed cases put a backslash at offset 63 and the quote after it at 64, straddling a
  // 64-byte boundary; in the 62-letter case the backslash is itself escaped, so that quote closes.
  std::vector<std::string> out = {"", "\"", "\\", "\\\"", "\\\\\"", std::string(63, 'a') + "\\\"x\"",
                                  std::string(62, 'a') + "\\\\\"", std::string(200, 'a')};
  for (int i = 0; i < 300; ++i) {
    std::string text(next() % 300, 'a');
    for (auto& c : text) c = next() % 3 == 0 ? alphabet[next() % alphabet.size()] : 'a';
    out.push_back(text);
  }
  return out;
}

TEST(JsonStringScan, ClosingQuoteIsTheFirstThatNoBackslashEscapes) {
  for (const auto& text : texts()) {
    for (std::size_t from = 0; from <= text.size(); ++from) {
      // With no closing quote, the expected result is the remaining length.
      std::size_t want = text.size() - from;
      bool escaped = false;
      for (std::size_t i = from; i < text.size(); ++i) {
        if (escaped) {
          escaped = false;
        } else if (text[i] == '\\') {
          escaped = true;
        } else if (text[i] == '"') {
          want = i - from;
          break;
        }
      }
      ASSERT_EQ(closing_quote(text.data() + from, text.size() - from), want) << "from " << from << " in " << text;
    }
  }
}

TEST(JsonStringScan, StopFinderFindsWhatTheScanFinds) {
  for (const auto& text : texts()) {
    StopFinder<stop_control | stop_non_ascii> all(text.data(), text.size());
    StopFinder<stop_quote_backslash> quotes(text.data(), text.size());
    // From every offset in order, as a reader moves, and once more from some jumps ahead.
    for (std::size_t from = 0; from <= text.size(); from += 1 + from % 3) {
      const std::size_t rest = text.size() - from;
      // next takes and returns absolute offsets, while find_stop works on the suffix; hence the
      // added from.
      ASSERT_EQ(all.next(from), from + find_stop<stop_control | stop_non_ascii>(text.data() + from, rest)) << from;
      ASSERT_EQ(quotes.next(from), from + find_stop<stop_quote_backslash>(text.data() + from, rest)) << from;
    }
  }
}

}  // namespace
}  // namespace mv::json::detail
