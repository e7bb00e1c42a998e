#include "platform/regex/witness_set.hpp"

#include <algorithm>
#include <map>
#include <string>

#include "platform/regex/prefilter.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/witness_index.hpp"

namespace mv::regex {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether a caseless scan for the first `length` bytes of the literal's lower form finds exactly
// those bytes of the literal: every letter of them matches either case.
bool folded_throughout(const detail::Literal& literal, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (is_letter(literal.lower[i]) && literal.lower[i] == literal.upper[i]) return false;
  }
  return true;
}

// Whether some letter among the first `length` bytes of the literal matches either case.
bool folded_within(const detail::Literal& literal, std::size_t length) {
  return literal.lower.compare(0, length, literal.upper, 0, length) != 0;
}

// The matcher looks for no more than this many leading bytes of a literal, and each occurrence
// of those is confirmed against the whole literal: Vectorscan scans a set of long literals at
// half the speed of the same set cut short, while the witnesses' first bytes are rare enough.
constexpr std::size_t kScannedBytes = 10;

}  // namespace

std::shared_ptr<const WitnessSet> WitnessSet::build(std::span<const Regex* const> members) {
  auto plan = std::make_unique<detail::WitnessPlan>();
  std::map<std::pair<std::string, bool>, std::size_t> ids;
  std::vector<detail::LiteralSet::Item> items;
  for (const Regex* member : members) {
    const std::uint64_t serial = detail::RegexAccess::serial(*member);
    plan->members.push_back(serial);
    const detail::Prefilter* prefilter = detail::RegexAccess::prefilter(*member);
    plan->sketch.add(prefilter);
    const std::vector<detail::Literal>* literals = prefilter ? prefilter->witness_literals() : nullptr;
    // Single bytes are found faster by the member's own scan, and would crowd the shared one.
    if (!literals || literals->empty() ||
        std::any_of(literals->begin(), literals->end(), [](const auto& l) { return l.lower.size() < 2; })) {
      continue;
    }
    if (std::any_of(plan->slots.begin(), plan->slots.end(), [&](const auto& s) { return s.first == serial; })) continue;
    const std::size_t slot = plan->slot_count++;
    plan->slots.emplace_back(serial, slot);
    plan->longest_of.push_back(0);
    for (const detail::Literal& literal : *literals) {
      const std::size_t scanned = std::min(literal.lower.size(), kScannedBytes);
      const bool caseless = folded_within(literal, scanned);
      const bool whole = scanned == literal.lower.size() && (!caseless || folded_throughout(literal, scanned));
      std::string bytes = literal.lower.substr(0, scanned);
      const auto [it, added] = ids.try_emplace({bytes, caseless}, items.size());
      if (added) {
        items.push_back({std::move(bytes), caseless});
        plan->literals.push_back({scanned, {}});
      }
      plan->literals[it->second].owners.push_back({slot, literal, !whole});
      plan->longest = std::max(plan->longest, literal.lower.size());
      plan->longest_of[slot] = std::max(plan->longest_of[slot], literal.lower.size());
    }
  }
  std::sort(plan->slots.begin(), plan->slots.end());
  plan->matcher = detail::LiteralSet::compile(items);
  if (!plan->matcher) {
    // Every member searches on its own.
    plan->slots.clear();
    plan->slot_count = 0;
    plan->longest_of.clear();
    plan->literals.clear();
  }
  return std::make_shared<const WitnessSet>(std::move(plan));
}

bool WitnessSet::built_for(std::span<const Regex* const> members) const {
  if (members.size() != plan_->members.size()) return false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (detail::RegexAccess::serial(*members[i]) != plan_->members[i]) return false;
  }
  return true;
}

WitnessSet::WitnessSet(std::unique_ptr<const detail::WitnessPlan> plan) : plan_(std::move(plan)) {}
WitnessSet::~WitnessSet() = default;

}  // namespace mv::regex
