/*
 * Builds the per-member tests of a SketchPlan and reads short texts into a TextSketch that answers
 * them. Each add call turns one member's prefilter into one Test: a list of literals, each with up
 * to eight needs sorted rarest first, or a run of bytes from one of up to eight run sets shared by
 * all members. read records the text's byte classes, byte facts and hashed pair facts, and turns
 * the per-byte run-set bits into one word of positions per set. note_change only adds facts and
 * marks the positions stale until read_runs, and may_hold checks a member's test against what was
 * recorded.
 */
#include "platform/regex/text_sketch.hpp"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace mv::regex::detail {

namespace {

// A need with an estimate of how often texts hold it; add_literal sorts lower values first.
struct RatedNeed {
  double commonness;
  std::array<std::uint16_t, 4> facts;
};

// A need on up to four facts, the unused places repeating the first.
RatedNeed need_of(std::initializer_list<std::uint16_t> facts, double commonness) {
  RatedNeed need{commonness, {}};
  std::size_t n = 0;
  for (std::uint16_t b : facts) {
    // Duplicates are dropped, so a byte with only one case, such as '5', gives a single fact.
    if (std::find(need.facts.begin(), need.facts.begin() + n, b) == need.facts.begin() + n) need.facts[n++] = b;
  }
  // Copies of facts[0] fill the spare places, so may_hold can OR all four entries without knowing
  // how many are real.
  for (std::size_t i = n; i < need.facts.size(); ++i) need.facts[i] = need.facts[0];
  return need;
}

}  // namespace

void SketchPlan::add_literal(const Literal& literal) {
  // Each byte of the literal in either of its cases, and each pair of neighbouring bytes; the
  // rarest are tried first, so that a text without the literal usually fails the first.
  std::vector<RatedNeed> rated;
  // Both spellings are indexed by the length of the lower one.
  const auto at = [&](std::size_t i, bool upper) { return static_cast<unsigned char>((upper ? literal.upper : literal.lower)[i]); };
  const auto common = [](unsigned char b) { return byte_commonness(b); };
  for (std::size_t i = 0; i < literal.lower.size(); ++i) {
    const unsigned char l = at(i, false), u = at(i, true);
    // A byte's need is met by either case. Its rating adds the two cases only when they differ:
    // 'a' rates common('a') + common('A'), while '5' rates common('5') once.
    rated.push_back(need_of({TextSketch::byte_fact(l), TextSketch::byte_fact(u)}, common(l) + (l == u ? 0 : common(u))));
    if (i + 1 == literal.lower.size()) continue;
    const unsigned char nl = at(i + 1, false), nu = at(i + 1, true);
    // A pair's rating is the product of its two bytes' ratings divided by 16, so a pair ranks
    // rarer than either of its bytes. The last byte has no neighbour and gets no pair.
    const double c = (common(l) + (l == u ? 0 : common(u))) * (common(nl) + (nl == nu ? 0 : common(nu))) / 16;
    rated.push_back(need_of({TextSketch::pair_fact(l, nl), TextSketch::pair_fact(l, nu), TextSketch::pair_fact(u, nl),
                             TextSketch::pair_fact(u, nu)},
                            c));
  }
  // The sort is stable, so equal ratings keep their order in the literal. Cutting the list keeps
  // only the rarest needs, and any subset of needs is still a necessary condition.
  std::stable_sort(rated.begin(), rated.end(), [](const auto& a, const auto& b) { return a.commonness < b.commonness; });
  if (rated.size() > kMaxNeedsPerLiteral) rated.resize(kMaxNeedsPerLiteral);
  Range range{static_cast<std::uint32_t>(needs_.size()), 0};
  for (const auto& need : rated) needs_.push_back(Need{need.facts});
  range.end = static_cast<std::uint32_t>(needs_.size());
  std::uint64_t classes = 0;
  // The lower bytes are enough because byte_class puts both cases of a letter in one class.
  for (char c : literal.lower) classes |= std::uint64_t{1} << TextSketch::byte_class(static_cast<unsigned char>(c));
  literals_.push_back(LiteralTest{classes, range});
}

void SketchPlan::add(const Prefilter* prefilter) {
  // Every call pushes exactly one test, so tests_[member] follows the order of the add calls.
  Test test;
  std::size_t run_length = 0;
  ByteSet run_bytes;
  if (!prefilter) {
    // Searched as usual.
  } else if (const auto* literals = prefilter->witness_literals()) {
    test.kind = Test::Kind::literals;
    test.folded = prefilter->folded();
    test.literals.begin = static_cast<std::uint32_t>(literals_.size());
    for (const Literal& literal : *literals) add_literal(literal);
    test.literals.end = static_cast<std::uint32_t>(literals_.size());
  } else if (prefilter->witness_run(run_length, run_bytes)) {
    auto found = std::find(run_sets_.begin(), run_sets_.end(), run_bytes);
    // A set joins only while there is a free bit in the uint8_t of run_sets_of_. Past kMaxRunSets
    // a new set finds no place, and the test stays none.
    if (found == run_sets_.end() && run_sets_.size() < kMaxRunSets) {
      const auto bit = static_cast<std::uint8_t>(1u << run_sets_.size());
      run_bytes.for_each([&](unsigned char b) { run_sets_of_[b] |= bit; });
      found = run_sets_.insert(run_sets_.end(), run_bytes);
    }
    if (found != run_sets_.end()) {
      test.kind = Test::Kind::run;
      test.run_set = static_cast<std::uint8_t>(found - run_sets_.begin());
      // No text longer than longest_text is sketched, so a run of longest_text + 1 can never be
      // met. Clamping to that value keeps the answer and lets the length fit in 32 bits.
      test.run_length = static_cast<std::uint32_t>(std::min<std::size_t>(run_length, longest_text + 1));
    }
  }
  tests_.push_back(test);
}

void TextSketch::read(const SketchPlan& plan, std::string_view text) {
  size_ = std::min(text.size(), SketchPlan::longest_text);
  runs_known_ = true;
  facts_.fill(0);
  // The run sets of each byte, then turned into one word of positions per set and 64 bytes.
  alignas(16) std::array<std::uint8_t, SketchPlan::longest_text> sets_at{};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::uint64_t classes = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    const unsigned char b = p[i];
    classes |= std::uint64_t{1} << byte_class(b);
    facts_[byte_fact(b)] = 1;
    // A pair is recorded only where the next byte also lies within size_.
    if (i + 1 < size_) facts_[pair_fact(b, p[i + 1])] = 1;
    sets_at[i] = plan.run_sets_of_[b];
  }
  classes_ = classes;
  read_positions(plan, sets_at.data());
}

void TextSketch::read_runs(const SketchPlan& plan, std::string_view text) {
  size_ = std::min(text.size(), SketchPlan::longest_text);
  runs_known_ = true;
  alignas(16) std::array<std::uint8_t, SketchPlan::longest_text> sets_at{};
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  // classes_ and facts_ are left as note_change kept them; only the positions are rebuilt.
  for (std::size_t i = 0; i < size_; ++i) sets_at[i] = plan.run_sets_of_[p[i]];
  read_positions(plan, sets_at.data());
}

void TextSketch::read_positions(const SketchPlan& plan, const std::uint8_t* sets_at) {
  const std::size_t sets = plan.run_sets_.size();
  // For example, size_ 70 gives 2 words. Words of runs_ past that are not written, and has_run
  // does not read them.
  const std::size_t words = (size_ + 63) / 64;
  for (std::size_t w = 0; w < words; ++w) {
    std::array<std::uint64_t, SketchPlan::kMaxRunSets> at{};
#if defined(__SSE2__)
    for (std::size_t c = 0; c < 4; ++c) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(sets_at + 64 * w + 16 * c));
      // Bit k of each byte moved to its top, where movemask reads it.
      for (std::size_t k = 0; k < sets; ++k) {
        // Shifting the 16-bit lanes left by 7 - k brings bit k of each byte to bit 7 of the same
        // byte. For k = 2 the shift is 5. Bits of the low byte also spill into the high byte, but
        // movemask reads only bit 7 of each byte.
        const __m128i moved = _mm_sll_epi16(v, _mm_cvtsi32_si128(static_cast<int>(7 - k)));
        // The 16 mask bits of chunk c stand for its 16 bytes and go to bits 16c to 16c + 15.
        at[k] |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(moved))} << (16 * c);
      }
    }
#else
    for (std::size_t i = 0; i < 64; ++i) {
      // Each set bit of the byte's mask names a run set; m &= m - 1 clears the lowest one.
      for (unsigned m = sets_at[64 * w + i]; m; m &= m - 1) at[std::countr_zero(m)] |= std::uint64_t{1} << i;
    }
#endif
    for (std::size_t k = 0; k < sets; ++k) runs_[k][w] = at[k];
  }
}

void TextSketch::note_change(std::string_view text, std::size_t from, std::size_t to) {
  // The new bytes may make or break runs, so a run test waits for read_runs.
  runs_known_ = false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  // Facts are only added, never cleared. Stale facts can let a text pass, but cannot fail one that
  // holds the witness.
  for (std::size_t i = from; i < to; ++i) {
    classes_ |= std::uint64_t{1} << byte_class(p[i]);
    facts_[byte_fact(p[i])] = 1;
    if (i + 1 < to) facts_[pair_fact(p[i], p[i + 1])] = 1;
  }
}

bool TextSketch::answers(const SketchPlan& plan, std::size_t member) const {
  return runs_known_ || member >= plan.tests_.size() || plan.tests_[member].kind != SketchPlan::Test::Kind::run;
}

bool TextSketch::has_run(std::size_t set, std::size_t length) const {
  if (length == 0) return true;
  std::size_t carry = 0;  // length of the run that reaches the end of the words read so far
  const std::size_t words = (size_ + 63) / 64;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t m = runs_[set][w];
    // A word of all ones carries the run across it whole.
    if (m == ~std::uint64_t{0}) {
      carry += 64;
      if (carry >= length) return true;
      continue;
    }
    // The run from the earlier words may continue through the low bits of this word.
    if (carry + static_cast<std::size_t>(std::countr_one(m)) >= length) return true;
    if (length <= 64) {
      // Bit j stays set while the `length` bits from j on are all set.
      std::size_t len = 1;
      while (len * 2 <= length) {
        m &= m >> len;
        len *= 2;
      }
      if (len < length) m &= m >> (length - len);
      if (m) return true;
      // The doubling used up m, and the carry needs the word as read.
      m = runs_[set][w];
    }
    // The new carry is the ones at the word's top, the run that reaches into the next word. A
    // length over 64 can only be met through this carry.
    carry = static_cast<std::size_t>(std::countl_one(m));
  }
  return carry >= length;
}

bool TextSketch::may_hold(const SketchPlan& plan, std::size_t member) const {
  if (member >= plan.tests_.size()) return true;
  const SketchPlan::Test& test = plan.tests_[member];
  switch (test.kind) {
    case SketchPlan::Test::Kind::none: return true;
    case SketchPlan::Test::Kind::run: return has_run(test.run_set, test.run_length);
    case SketchPlan::Test::Kind::literals: break;
  }
  // The member passes when any one of its literals passes. folded is not consulted here.
  for (std::uint32_t l = test.literals.begin; l < test.literals.end; ++l) {
    const SketchPlan::LiteralTest& literal = plan.literals_[l];
    // A class of the literal's bytes that the text lacks rules it out at once.
    if (literal.classes & ~classes_) continue;
    const SketchPlan::Range needs = literal.needs;
    bool all = true;
    // The loop stops at the first need none of whose four facts the text holds.
    for (std::uint32_t n = needs.begin; n < needs.end && all; ++n) {
      const auto& f = plan.needs_[n].facts;
      all = (facts_[f[0]] | facts_[f[1]] | facts_[f[2]] | facts_[f[3]]) != 0;
    }
    if (all) return true;
  }
  return false;
}

}  // namespace mv::regex::detail
