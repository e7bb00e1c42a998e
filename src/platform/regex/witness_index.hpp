#pragma once
// What a witness set knows of its members, and where their literal witnesses lie in one text,
// kept through replacements. Internal to the regex unit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/regex/byte_scan.hpp"
#include "platform/regex/literal_set.hpp"
#include "platform/regex/text_sketch.hpp"
#include "platform/regex/witness_set.hpp"

namespace mv::regex::detail {

struct WitnessPlan {
  // The serial of every member, in order.
  std::vector<std::uint64_t> members;
  // The slot of each member with literal witnesses, by serial.
  std::vector<std::pair<std::uint64_t, std::size_t>> slots;
  std::size_t slot_count = 0;
  // By slot: the length of its longest witness literal.
  std::vector<std::size_t> longest_of;

  // A literal of the matcher stands for the witness literals of some slots that begin as it
  // reads; a witness longer than it, or folded at some letters only, is confirmed at each
  // occurrence.
  struct Owner {
    std::size_t slot;
    Literal literal;
    bool confirm;
  };
  struct Entry {
    std::size_t length;  // of the matcher's literal
    std::vector<Owner> owners;
  };
  std::vector<Entry> literals;
  std::size_t longest = 0;
  std::optional<LiteralSet> matcher;
  // For texts too short for the scan: a test of every member, in order.
  SketchPlan sketch;

  std::optional<std::size_t> slot_of(std::uint64_t serial) const;
};

class WitnessIndex {
 public:
  // A byte of the shared scan costs about as much as this many bytes of one member's own search
  // (more where witnesses are dense), and starting a scan as much as some 64 bytes of it.
  static constexpr std::size_t shared_byte_cost = 16;
  static constexpr std::size_t scan_start_bytes = 64;

  explicit WitnessIndex(std::shared_ptr<const WitnessSet> set, std::size_t byte_cost = shared_byte_cost)
      : set_(std::move(set)), byte_cost_(byte_cost) {}

  // Where the witnesses of the member with `serial` start in `text`, ascending; null when the set
  // holds none for it, the text is short or could not be scanned. The first call on a text
  // scans it. A
  // member's positions are kept through a replacement only until it has asked for them: each
  // member is expected to search a text once, and one that asks again after a replacement
  // searches on its own.
  const std::vector<std::size_t>* positions(std::uint64_t serial, std::string_view text);

  // Whether the member with `serial` has no match in `text`, which is too short for the scan and
  // of which `scan` is known, because its prefilter holds there and no witness of it lies there:
  // the first call on a text reads it once for every member. False when that is not sure.
  bool surely_absent(std::uint64_t serial, std::string_view text, const TextScan& scan);

  bool uses(const WitnessSet& set) const { return set_.get() == &set; }

  // The bytes its lists of positions and edits hold, in use or kept for the next text.
  std::size_t room() const;

  // The next text is to be scanned in full.
  void forget();
  // text[start, end) gave way to `length` bytes; replacements come from left to right.
  void note_replacement(std::size_t start, std::size_t end, std::size_t length);
  // The replacements noted since the last call made `text`: the positions move with the text
  // around them, and the bytes near each replaced piece are scanned again. When that would read
  // more than the members still to ask would read on their own, they search on their own.
  void replaced(std::string_view text);

 private:
  struct Edit {
    std::size_t start, end, length;
  };
  struct Window {
    std::size_t start, end;
    std::size_t added, removed;  // by the edits up to the window's last
  };
  // off: the members search on their own until the next text is read in full.
  enum class State { unread, read, off };

  // The members with positions that have not asked for them yet.
  std::size_t members_waiting() const;
  // Collects the occurrences of the live slots' literals that start in [start, end), none of them
  // longer than `longest`.
  bool scan(std::string_view text, std::size_t start, std::size_t end, std::size_t longest,
            std::vector<std::vector<std::size_t>>& into);

  std::shared_ptr<const WitnessSet> set_;
  std::size_t byte_cost_;
  State state_ = State::unread;
  std::size_t text_size_ = 0;
  std::vector<std::vector<std::size_t>> slots_;
  std::vector<char> live_;   // by slot: the positions describe the text
  std::vector<char> asked_;  // by slot: the member asked for them
  std::vector<Edit> edits_;
  std::vector<Window> windows_;
  std::vector<std::vector<std::size_t>> fresh_;
  std::vector<std::size_t> merged_;
  // The short text read into the sketch, if any, and the member expected to ask next.
  const char* sketched_data_ = nullptr;
  std::size_t sketched_size_ = 0;
  bool sketched_ = false;
  std::size_t next_member_ = 0;
  TextSketch sketch_;
};

}  // namespace mv::regex::detail
