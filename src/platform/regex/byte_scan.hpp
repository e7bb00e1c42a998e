#pragma once
// Fast scans over bytes: sets of bytes, runs of them, and short literals with or without ASCII
// case. Internal to the regex unit.

#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv::regex::detail {

class RunCharTable;

class ByteSet {
 public:
  void add(unsigned char b) { words_[b >> 6] |= std::uint64_t{1} << (b & 63); }
  void add_range(unsigned char lo, unsigned char hi) {
    for (unsigned b = lo; b <= hi; ++b) add(static_cast<unsigned char>(b));
  }
  void add(const ByteSet& other) {
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
  }
  // Every byte from 0x80 on: the bytes of all characters beyond ASCII.
  void add_non_ascii() { add_range(0x80, 0xFF); }
  void add_all() { words_.fill(~std::uint64_t{0}); }
  // The set without the bytes from 0x80 on.
  ByteSet ascii() const {
    ByteSet out = *this;
    out.words_[2] = out.words_[3] = 0;
    return out;
  }
  bool contains(unsigned char b) const { return (words_[b >> 6] >> (b & 63)) & 1; }
  std::size_t count() const {
    std::size_t n = 0;
    for (std::uint64_t w : words_) n += static_cast<std::size_t>(std::popcount(w));
    return n;
  }
  // Calls `visit` with each byte of the set, in ascending order.
  template <class F>
  void for_each(F&& visit) const {
    for (std::size_t i = 0; i < words_.size(); ++i) {
      for (std::uint64_t w = words_[i]; w; w &= w - 1) {
        visit(static_cast<unsigned char>(i * 64 + static_cast<std::size_t>(std::countr_zero(w))));
      }
    }
  }
  bool operator==(const ByteSet&) const = default;

 private:
  std::array<std::uint64_t, 4> words_{};
};

// A byte set prepared for scanning: as up to 16 ranges for 16 bytes at a time, or as a table.
class ByteMatcher {
 public:
  ByteMatcher() = default;
  explicit ByteMatcher(const ByteSet& set);
  // The ASCII bytes of `set`, for runs of characters: a character beyond ASCII counts in a run,
  // with every byte of it, when it is of the kinds `run_chars` names (kRunDigits, kRunSpaces);
  // ill-formed bytes never count. find and find_not see only the ASCII bytes.
  ByteMatcher(const ByteSet& set, unsigned run_chars);

  bool contains(unsigned char b) const { return table_[b] != 0; }
  // The first position at or after `from` whose byte is in the set, or the text's size.
  std::size_t find(std::string_view text, std::size_t from) const;
  // The first position at or after `from` whose byte is not in the set, or the text's size.
  std::size_t find_not(std::string_view text, std::size_t from) const;
  // The first run of at least `length` bytes in a row that are all in the set, at or after
  // `from` (text before `from` does not count): its start, and its end where the run stops.
  // False when there is none. `ascii_text`: the text holds no byte from 0x80 on.
  bool find_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                std::size_t& run_end, bool ascii_text = false) const;

  // One bit per byte of the 16 at `p`, set for a byte in the set; only when vectors() holds.
  unsigned mask16(const unsigned char* p) const;
  std::uint64_t mask64(const unsigned char* p) const;
  bool vectors() const { return vectors_; }

  static constexpr std::size_t max_ranges = 16;

 private:
  std::array<unsigned char, 256> table_{};
  // The set as ranges, each byte repeated sixteen times: a byte b is in range i when
  // (b - lo[i]) <= span[i], unsigned.
  alignas(16) unsigned char lo_[max_ranges][16] = {};
  alignas(16) unsigned char span_[max_ranges][16] = {};
  unsigned ranges_ = 0;
  bool vectors_ = false;
  // The set as two tables of bit masks by low and high nibble: a byte b is in the set when
  // low_[b & 15] & high_[b >> 4] is not zero. Used where the processor can look them up 16 bytes
  // at a time and the set has more ranges than a few.
  alignas(16) unsigned char low_[16] = {};
  alignas(16) unsigned char high_[16] = {};
  bool nibbles_ = false;
  bool wide_nibbles_ = false;  // and 32 bytes at a time, where the processor has AVX2
  bool wide_ranges_ = false;   // the ranges 32 bytes at a time, where the processor has AVX2
  unsigned run_chars_ = 0;
  std::uint64_t block_mask(const unsigned char* p) const;  // mask64, inside the scans
  template <bool In>
  std::size_t scan(std::string_view text, std::size_t from) const;
  std::uint64_t run_mask(const RunCharTable& chars, std::string_view text, std::size_t i, std::size_t width,
                         std::uint64_t& spill) const;
  std::size_t char_run_end(const RunCharTable& chars, std::string_view text, std::size_t i, std::uint64_t spill) const;
  bool find_char_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                     std::size_t& run_end) const;
  bool find_byte_run(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                     std::size_t& run_end) const;
  // find_run compiled for AVX2 as a whole, its block masks inline: only where wide_nibbles_ or
  // wide_ranges_ holds.
  bool find_run_avx2(std::string_view text, std::size_t from, std::size_t length, std::size_t& run_start,
                     std::size_t& run_end, bool by_characters) const;
};

// A literal of ASCII bytes; `folded` positions also match the other ASCII case of their letter.
struct Literal {
  std::string lower;
  std::string upper;
  bool folded() const { return lower != upper; }
  bool matches_at(std::string_view text, std::size_t pos) const;
};

// Finds the first place at or after a position where one of a few literals starts.
class LiteralFinder {
 public:
  LiteralFinder() = default;
  // With `followers`, which needs literals of one length: only occurrences followed by one of
  // those bytes are found.
  explicit LiteralFinder(std::vector<Literal> literals, const ByteSet* followers = nullptr);

  // The start of the first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view text, std::size_t from) const;
  bool folded() const { return folded_; }
  const std::vector<Literal>& literals() const { return literals_; }

 private:
  std::vector<Literal> literals_;
  // Offset, in every literal, of the byte the scan looks for, and of the one after it when
  // every literal is at least two bytes long.
  std::size_t probe_ = 0;
  bool pair_ = false;
  ByteMatcher first_;
  ByteMatcher second_;
  // The byte pairs the literals hold there, by the low six bits of each byte: a filter, which
  // the literals themselves then confirm.
  std::bitset<4096> pairs_;
  static std::size_t pair_index(unsigned char a, unsigned char b) { return (a & 63u) << 6 | (b & 63u); }
  bool folded_ = false;
  // When the literals are one byte that reads only as itself: that byte, which memchr finds.
  int only_byte_ = -1;
  // Every literal is one byte long: a byte of first_ is an occurrence.
  bool one_byte_ = false;
  // With followers: the length of every literal, and the bytes one may be followed by.
  std::size_t length_ = 0;
  ByteMatcher followers_;
  // Bytes a candidate start needs (one more when its follower is read), and whether every
  // matcher the scan uses reads whole blocks.
  std::size_t reach_ = 0;
  bool in_blocks_ = false;
  bool candidate(std::string_view text, std::size_t start) const;
  // find compiled for AVX2 as a whole, where the processor has it.
  bool avx2_ = false;
  std::size_t find_in_blocks(std::string_view text, std::size_t from) const;
  std::size_t find_avx2(std::string_view text, std::size_t from) const;
};

// How frequent a byte is in ordinary text, roughly: used only to choose among sound plans.
double byte_commonness(unsigned char b);

}  // namespace mv::regex::detail
