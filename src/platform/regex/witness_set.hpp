#pragma once
// The literal witnesses of many expressions, found in one scan of a text instead of one search
// per expression. Hand a set to the TextFacts of a text (TextFacts::use_witnesses) and every
// search of a member with those facts takes its windows from that scan; the scan is kept through
// replacements that the facts are told of, and read again only around the replaced pieces.
//
// Members whose prefilter looks for something other than literals, or that have none, search as
// they always do. A set is immutable and safe to use from many threads at once; it holds no
// reference to its members.

#include <cstddef>
#include <memory>
#include <span>

namespace mv::regex {

class Regex;
namespace detail {
struct WitnessPlan;
}

class WitnessSet {
 public:
  // A text shorter than this is left to the members' own searches: on it they cost less than the
  // scan's fixed cost.
  static constexpr std::size_t shortest_text = 256;

  // The set of `members`, in their order.
  static std::shared_ptr<const WitnessSet> build(std::span<const Regex* const> members);

  // Whether the set was built for exactly these expressions, in this order.
  bool built_for(std::span<const Regex* const> members) const;

  explicit WitnessSet(std::unique_ptr<const detail::WitnessPlan> plan);
  ~WitnessSet();
  const detail::WitnessPlan& plan() const { return *plan_; }

 private:
  std::unique_ptr<const detail::WitnessPlan> plan_;
};

}  // namespace mv::regex
