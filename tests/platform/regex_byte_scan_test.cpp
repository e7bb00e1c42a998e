#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/regex/byte_scan.hpp"
#include "platform/regex/run_chars.hpp"

namespace mv::regex::detail {
namespace {

ByteSet set_of(std::string_view bytes) {
  ByteSet set;
  for (char c : bytes) set.add(static_cast<unsigned char>(c));
  return set;
}

// Whatever way a matcher tests 64 bytes at a time, it answers as its byte table does, and so do
// its scans.
TEST(ByteMatcher, BlockMasksAgreeWithTheTable) {
  std::vector<ByteSet> sets = {set_of("a"), set_of("ab"), set_of("\t ()+-0123456789"),
                               set_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")};
  ByteSet high;
  high.add_non_ascii();
  high.add('\n');
  sets.push_back(high);
  ByteSet all;
  all.add_all();
  sets.push_back(all);
  // Every other byte: 128 ranges, and every high nibble with the same low nibbles.
  ByteSet every_other;
  for (unsigned b = 0; b < 256; b += 2) every_other.add(static_cast<unsigned char>(b));
  sets.push_back(every_other);
  std::uint64_t state = 11;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  // Sets of random bytes: many distinct groups of low nibbles, beyond what the tables hold.
  for (int k = 0; k < 40; ++k) {
    ByteSet random;
    for (int n = 0; n < 3 + k * 3; ++n) random.add(static_cast<unsigned char>(next()));
    sets.push_back(random);
  }
  std::string text(4096, '\0');
  for (auto& c : text) c = static_cast<char>(next());
  for (unsigned b = 0; b < 256; ++b) text[b] = static_cast<char>(b);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (const ByteSet& set : sets) {
    const ByteMatcher matcher(set);
    for (unsigned b = 0; b < 256; ++b) ASSERT_EQ(matcher.contains(static_cast<unsigned char>(b)), set.contains(b));
    if (matcher.vectors()) {
      for (std::size_t i = 0; i + 64 <= text.size(); i += 64) {
        std::uint64_t want = 0;
        for (std::size_t k = 0; k < 64; ++k) want |= static_cast<std::uint64_t>(set.contains(p[i + k])) << k;
        ASSERT_EQ(matcher.mask64(p + i), want) << set.count() << " bytes, block " << i;
        ASSERT_EQ(matcher.mask16(p + i + 16), (want >> 16) & 0xFFFF);
      }
    }
    for (std::size_t from : {0u, 1u, 63u, 300u, 4000u}) {
      std::size_t want = from;
      while (want < text.size() && !set.contains(p[want])) ++want;
      EXPECT_EQ(matcher.find(text, from), want);
      std::size_t want_not = from;
      while (want_not < text.size() && set.contains(p[want_not])) ++want_not;
      EXPECT_EQ(matcher.find_not(text, from), want_not);
    }
  }
}

// The first run of `length` bytes of `set` or more at or after `from`, read byte by byte.
bool first_run_read_bytewise(const ByteSet& set, std::string_view text, std::size_t from, std::size_t length,
                             std::size_t& start, std::size_t& end) {
  std::size_t run = 0;
  for (std::size_t i = from; i <= text.size(); ++i) {
    if (i < text.size() && set.contains(static_cast<unsigned char>(text[i]))) {
      ++run;
      continue;
    }
    if (run >= length) {
      start = i - run;
      end = i;
      return true;
    }
    run = 0;
  }
  return false;
}

// The first run of at least some length, for every length a block holds and past it, from offsets
// around block edges, on texts that end anywhere, after a whole block, and inside a run: the start
// and end that reading byte by byte gives, for sets tested by ranges and by nibble tables.
TEST(ByteMatcher, RunsAreThoseThatReadingByteByByteFinds) {
  std::uint64_t state = 5;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  for (const std::string_view in_set : {std::string_view("a"), std::string_view("a+/=9Zq")}) {
    const ByteSet set = set_of(in_set);
    const ByteMatcher matcher(set);
    // The same set read by characters, as a run of digits of any script is: on ASCII the same runs.
    const ByteMatcher by_characters(set, detail::kRunDigits);
    for (const std::string_view others : {std::string_view("ab"), std::string_view("a+/=9Zq.-")}) {
      // Runs of every length up to a few hundred bytes, mostly of the set.
      std::string random;
      while (random.size() < 6000) {
        const std::size_t run = next() % 9 == 0 ? next() % 300 : next() % 24;
        for (std::size_t k = 0; k < run; ++k) random += in_set[next() % in_set.size()];
        random += others[next() % others.size()];
      }
      const std::string texts[] = {random, random.substr(0, random.size() / 64 * 64), std::string(128, in_set[0])};
      for (const std::string& text : texts) {
        for (std::size_t length = 1; length <= 130; ++length) {
          for (const std::size_t from : {0, 1, 63, 64, 700}) {
            std::size_t want_start = 0;
            std::size_t want_end = 0;
            const bool want = first_run_read_bytewise(set, text, from, length, want_start, want_end);
            for (const ByteMatcher* m : {&matcher, &by_characters}) {
              std::size_t start = 0;
              std::size_t end = 0;
              ASSERT_EQ(m->find_run(text, from, length, start, end, false), want) << length << " from " << from;
              if (!want) continue;
              ASSERT_EQ(start, want_start) << length << " from " << from;
              ASSERT_EQ(end, want_end) << length << " from " << from;
            }
          }
        }
      }
    }
  }
}

// A finder of literals gives the first place one of them starts, however it scans: one byte,
// one letter in both cases, several bytes, and longer literals.
TEST(LiteralFinder, FindsTheFirstOccurrenceOfAnyLiteral) {
  const auto lit = [](std::string lower, std::string upper) { return Literal{std::move(lower), std::move(upper)}; };
  const std::vector<std::vector<Literal>> finders = {
      {lit("\"", "\"")}, {lit("=", "=")}, {lit("\"", "\""), lit("\"", "\"")}, {lit("k", "K")}, {lit("&", "&"), lit("?", "?")},
      {lit("\x80", "\x80")}, {lit("\xFF", "\xFF")}, {lit("ab", "AB")}, {lit("\":", "\":"), lit("\" ", "\" ")}, {lit("=k", "=K")}, {lit("k=a", "K=A")},
  };
  std::uint64_t state = 5;
  const auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  const std::string alphabet = "\"=kK&?aAbB: \x80\xFFxy";
  std::vector<std::string> texts = {"", "\"", "x", std::string(100, 'x') + "\""};
  for (int i = 0; i < 200; ++i) {
    std::string text(next() % 300, 'x');
    for (auto& c : text) c = next() % 4 == 0 ? alphabet[next() % alphabet.size()] : 'y';
    texts.push_back(text);
  }
  // With followers: only occurrences followed by one of them, none at the text's end.
  ByteSet followers;
  for (char b : {':', ' ', 'K', '\xFF'}) followers.add(static_cast<unsigned char>(b));
  for (const auto& literals : finders) {
    const bool one_length = std::all_of(literals.begin(), literals.end(),
                                        [&](const Literal& l) { return l.lower.size() == literals.front().lower.size(); });
    for (const ByteSet* follow : {static_cast<const ByteSet*>(nullptr), static_cast<const ByteSet*>(&followers)}) {
      if (follow && !one_length) continue;
      const LiteralFinder finder(literals, follow);
      for (const auto& text : texts) {
        for (std::size_t from = 0; from <= text.size() + 1; ++from) {
          std::size_t want = std::string_view::npos;
          for (std::size_t at = from; at < text.size() && want == std::string_view::npos; ++at) {
            for (const auto& l : literals) {
              const std::size_t next_byte = at + l.lower.size();
              const bool followed = !follow || (next_byte < text.size() &&
                                                follow->contains(static_cast<unsigned char>(text[next_byte])));
              if (l.matches_at(text, at) && followed) want = at;
            }
          }
          ASSERT_EQ(finder.find(text, from), want)
              << literals.front().lower << (follow ? " followed" : "") << " from " << from << " in " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mv::regex::detail
