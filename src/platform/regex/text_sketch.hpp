#pragma once
// A short text read once into a form that tells, for each of many expressions, whether its
// witness can lie in the text: the bytes it holds, the pairs of neighbouring bytes (hashed), and
// where the bytes of each run witness's set lie. An expression whose witness cannot lie in the
// text has no match in it. Internal to the regex unit.
//
// Every test is a necessary condition for the witness and no more: a text that passes may still
// hold none, and is then searched as usual.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/regex/byte_scan.hpp"
#include "platform/regex/prefilter.hpp"
#include "platform/regex/word_chars.hpp"

namespace mv::regex::detail {

class Prefilter;

// The tests of a list of expressions, one per member in order; immutable once built.
class SketchPlan {
 public:
  // Texts up to this long are sketched.
  static constexpr std::size_t longest_text = 256;

  // Adds the next member's test: none when it has no prefilter (or one the sketch cannot test).
  void add(const Prefilter* prefilter);

 private:
  friend class TextSketch;
  static constexpr std::size_t kMaxRunSets = 8;
  static constexpr std::size_t kMaxNeedsPerLiteral = 8;

  // Facts of the sketch of which a text that holds the witness has at least one.
  struct Need {
    std::array<std::uint16_t, 4> facts;
  };
  struct Range {
    std::uint32_t begin = 0, end = 0;
  };
  struct Test {
    enum class Kind : std::uint8_t { none, literals, run } kind = Kind::none;
    bool folded = false;  // the witness compares letters without case
    std::uint8_t run_set = 0;
    std::uint32_t run_length = 0;
    Range literals;  // in literals_
  };
  void add_literal(const Literal& literal);

  std::vector<Test> tests_;
  struct LiteralTest {
    std::uint64_t classes;  // one bit for the class of each of its bytes
    Range needs;            // in needs_
  };
  std::vector<LiteralTest> literals_;
  std::vector<Need> needs_;
  // By byte: one bit for each run set that holds it.
  std::array<std::uint8_t, 256> run_sets_of_{};
  std::vector<ByteSet> run_sets_;
};

// One short text as a plan's tests read it.
class TextSketch {
 public:
  // Reads a text of at most SketchPlan::longest_text bytes.
  void read(const SketchPlan& plan, std::string_view text);
  // Reads again only where the runs lie: the text is the one the sketch holds the bytes and pairs
  // of, since note_change told it of every new part.
  void read_runs(const SketchPlan& plan, std::string_view text);
  // The text read became `text` by replacing some of its parts; `text[from, to)` holds a new
  // part and the bytes on either side of it. Called for every new part, the bytes and pairs of
  // the sketch hold those of the new text (and perhaps some no longer there); where the runs lie
  // is read again before a test of runs.
  void note_change(std::string_view text, std::size_t from, std::size_t to);
  // Whether may_hold answers for the member without reading the text again.
  bool answers(const SketchPlan& plan, std::size_t member) const;
  // Whether the witness of the plan's member `member` can lie in the text read; true for a
  // member without a test.
  bool may_hold(const SketchPlan& plan, std::size_t member) const;
  // Whether the member's test speaks for a text of which `scan` is known: it has one and its
  // prefilter's windows hold there.
  static bool applies(const SketchPlan& plan, std::size_t member, const TextScan& scan) {
    if (member >= plan.tests_.size()) return false;
    const SketchPlan::Test& test = plan.tests_[member];
    return test.kind != SketchPlan::Test::Kind::none && windows_hold(test.folded, scan);
  }

  // The places of a byte and of a pair of neighbouring bytes among the facts a need names.
  static std::uint16_t byte_fact(unsigned char b) { return b; }
  // A byte's class, of 64: the two cases of a letter share one, as do a few other bytes.
  static unsigned byte_class(unsigned char b) { return kClasses[b]; }
  static std::uint16_t pair_fact(unsigned char a, unsigned char b) {
    return static_cast<std::uint16_t>(256 + ((unsigned{a} << 5 ^ b) & 0xFFF));
  }

 private:
  static constexpr std::size_t kWords = SketchPlan::longest_text / 64;
  static constexpr std::size_t kFacts = 256 + 4096;
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned b = 0; b < 256; ++b) {
      unsigned c = b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b;
      if (c >= 'a' && c <= 'z') c -= 'a';
      else if (c >= '0' && c <= '9') c = 26 + (c - '0');
      else c = c >= 0x80 ? 63 : 36 + c % 27;
      classes[b] = static_cast<std::uint8_t>(c);
    }
    return classes;
  }();
  bool has_run(std::size_t set, std::size_t length) const;
  // Fills runs_ from the run sets of each byte.
  void read_positions(const SketchPlan& plan, const std::uint8_t* sets_at);

  // Filled by read().
  std::size_t size_ = 0;
  bool runs_known_ = false;
  std::uint64_t classes_ = 0;  // one bit for the class of each byte the text holds
  // By fact: 1 when the text holds the byte or the (hashed) pair, else 0.
  std::array<std::uint8_t, kFacts> facts_;
  // By run set: the positions whose bytes belong to it.
  std::array<std::array<std::uint64_t, kWords>, SketchPlan::kMaxRunSets> runs_;
};

}  // namespace mv::regex::detail
