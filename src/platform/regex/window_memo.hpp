#pragma once
// The answers of one call's searches over short windows of ASCII, by the bytes each search may
// read: a log repeats the same stretch around a run (a timestamp's date and hour, say) thousands
// of times, and a search given the same bytes, from the same place, with the same limit gives
// the same answer. Internal to the regex unit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/regex/engines.hpp"

namespace mv::regex::detail {

class WindowMemo {
 public:
  // The longest stretch of bytes a search is recalled by.
  static constexpr std::size_t kLongest = 64;
  // The most groups a pattern whose windows are recalled may have.
  static constexpr std::size_t kMostGroups = 31;

  enum class Answer : unsigned char { unknown, match, no_match, partial };

  // What a search reads: its bytes, and what else decides its answer, packed in one number.
  struct Key {
    std::uint64_t hash = 0;
    std::uint64_t shape = 0;
    std::string_view bytes;
  };

  // Whether this window is worth a look: not before a call has searched a few windows, so that
  // short texts never pay for the table, and not once recalling has shown itself not to pay.
  bool wanted() {
    if (windows_ < kFirstRecalled) {
      ++windows_;
      return false;
    }
    return !off_;
  }

  // False when the bytes are not all ASCII or too many.
  static bool key_of(std::string_view bytes, std::uint64_t shape, Key& out);

  // The answer remembered for `key`, with its spans moved to start from `base`; unknown when
  // there is none.
  Answer recall(const Key& key, std::size_t base, Spans& spans, std::size_t groups);
  // Keeps the answer of a search over `key`'s bytes, whose spans lie at or after `base`.
  void remember(const Key& key, Answer answer, std::size_t base, const Spans& spans, std::size_t groups);

 private:
  static constexpr std::size_t kFirstRecalled = 16;
  static constexpr std::size_t kSlots = 1024;
  struct Slot {
    std::uint64_t hash;
    std::uint64_t shape;  // 0: empty
    unsigned char size;
    Answer answer;
    unsigned char bytes[kLongest];
  };

  std::size_t windows_ = 0;
  bool off_ = false;
  std::size_t hits_ = 0;
  std::size_t searches_ = 0;
  std::size_t partials_ = 0;
  std::unique_ptr<Slot[]> slots_;
  std::vector<unsigned char> spans_;  // per slot: 2 * (groups + 1) offsets from the base, 0xFF unset
};

}  // namespace mv::regex::detail
