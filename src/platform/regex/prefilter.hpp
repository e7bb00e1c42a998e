#pragma once
// Where the matches of a pattern can start, read soundly from the pattern text. Internal to the
// regex unit.
//
// Every match of the pattern holds a witness: one of a few ASCII literals, or a run of at least
// n bytes that all belong to one set. The part of the match before the witness holds only bytes of
// another set, and at most so many of them. So a match can start only in a window just before a
// witness, and a search need try no other start. The reading is conservative: a pattern that uses
// anything it does not know, or offers no witness worth the look, gets no prefilter, and every
// set it derives holds at least the bytes the engines can match (all bytes from 0x80 on stand for
// every character beyond ASCII, but a run whose classes match nothing beyond ASCII other than
// decimal digits and white space counts only those, each with all its bytes; \b, ^ and the like
// consume nothing).
//
// Letters of a witness read under (?i) match their other ASCII case, but not the characters
// beyond ASCII that fold to ASCII letters (such as U+212A KELVIN SIGN for k): on a text that holds
// any of those, a folded witness proves nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regex/byte_scan.hpp"
#include "platform/regex/syntax.hpp"
#include "platform/regex/word_chars.hpp"

namespace mv::regex::detail {

// Whether the windows of a prefilter hold for a text: it reads bytes, so it steps aside for
// ill-formed UTF-8, and a folded witness for characters that fold to ASCII letters.
inline bool windows_hold(bool folded_witness, const TextScan& scan) {
  return scan.well_formed && !(folded_witness && scan.folds_to_ascii);
}

class Prefilter {
 public:
  static constexpr std::size_t unbounded = static_cast<std::size_t>(-1);

  // Nothing when the pattern offers no witness worth the look or holds anything not understood.
  static std::optional<Prefilter> analyse(std::string_view pattern);
  // The same from the pattern's strict tree (syntax::parse).
  static std::optional<Prefilter> analyse(const syntax::Node& tree);

  // What the windows over one text have read of it: the last run of witness bytes found, so that
  // searches that go on inside a long run do not read the run again. Hand the same memo to every
  // call on one text.
  struct Memo {
    std::size_t run_start = 1;
    std::size_t run_end = 0;
    // When given: every start of a witness literal in the text, ascending, found by one scan for
    // the literals of many patterns; the windows are read from it instead of the text.
    const std::vector<std::size_t>* listed = nullptr;
    std::size_t next_listed = 0;
    // The text holds no byte from 0x80 on: a run of characters is a run of bytes.
    bool ascii = false;
  };

  // The next window at or after `from`: every match that starts at or after `from` starts within
  // [first, last] or after `last`, and none starts in [from, first). False when no match starts
  // at or after `from`.
  bool next_window(std::string_view text, std::size_t from, std::size_t& first, std::size_t& last,
                   Memo& memo) const;

  // The witness literals, or null when the witness is a run.
  const std::vector<Literal>* witness_literals() const {
    return kind_ == Kind::literals ? &literals_.literals() : nullptr;
  }

  // When the witness is a run: its length, and every byte that a byte of it may be.
  bool witness_run(std::size_t& length, ByteSet& bytes) const {
    if (kind_ != Kind::run) return false;
    length = run_length_;
    bytes = run_bytes_;
    return true;
  }

  // Whether the witness compares letters without case.
  bool folded() const { return kind_ == Kind::literals && literals_.folded(); }

  // The plan in words, for tests and tuning.
  const std::string& describe() const { return description_; }

 private:
  enum class Kind { literals, run };
  Kind kind_ = Kind::literals;
  LiteralFinder literals_;
  ByteMatcher run_set_;
  ByteSet run_bytes_;
  std::size_t run_length_ = 0;
  std::size_t run_digits_ = 0;  // decimal digits that every run holding a match holds
  std::size_t run_byte_count_ = 0;  // bytes run_byte_ that every run holding a match holds
  unsigned char run_byte_ = 0;
  ByteMatcher before_;
  std::size_t before_max_ = unbounded;  // bytes
  std::size_t before_min_ = 0;           // bytes that every match holds ahead of a witness literal
  // When known, what a match holds right after its witness literal: a byte of after_any_, or
  // bytes of after_skip_ and then one of after_then_; a run of after_skip_ longer than kAfterSkip
  // bytes is not read to its end.
  static constexpr std::size_t kAfterSkip = 64;
  ByteSet after_any_;
  ByteSet after_skip_;
  ByteSet after_then_;
  bool after_known_ = false;
  std::size_t witness_length_ = 0;  // of every witness literal, or 0 when they differ
  // When they differ: by byte, one bit for each witness literal that starts with it.
  std::array<std::uint16_t, 256> starting_with_{};
  int anchor_ = 0;                       // 1: only at line starts, 2: only at the start
  std::string description_;

  // Whether the witness literal at `at` is followed by a byte that a match may hold there.
  bool followed_as_in_a_match(std::string_view text, std::size_t at) const;
  // Whether text[start, end) holds fewer than run_byte_count_ bytes run_byte_.
  bool too_few_bytes(std::string_view text, std::size_t start, std::size_t end) const;
  // Whether text[start, end) is ASCII and holds fewer than run_digits_ digits.
  bool too_few_digits(std::string_view text, std::size_t start, std::size_t end) const;
};

}  // namespace mv::regex::detail
