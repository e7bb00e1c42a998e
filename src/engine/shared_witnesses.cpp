#include "engine/shared_witnesses.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace mv::engine {

namespace {

// Lists in use at once: the normalizers with the active rules, and a few lists of tests and
// tools; an older set stays alive while a redaction still holds it.
constexpr std::size_t kKeptSets = 8;

struct KeptSets {
  std::mutex mutex;
  std::vector<std::shared_ptr<const regex::WitnessSet>> sets;  // the most recently built first
};

// Never destroyed: detached tail workers may still redact while the process exits.
KeptSets& kept() {
  static auto* kept = new KeptSets();
  return *kept;
}

}  // namespace

const std::shared_ptr<const regex::WitnessSet>& shared_witnesses(std::span<const regex::Regex* const> members) {
  thread_local std::shared_ptr<const regex::WitnessSet> last;
  if (last && last->built_for(members)) return last;
  KeptSets& k = kept();
  std::lock_guard<std::mutex> lock(k.mutex);
  auto& sets = k.sets;
  auto found = std::find_if(sets.begin(), sets.end(), [&](const auto& s) { return s->built_for(members); });
  if (found == sets.end()) {
    if (sets.size() == kKeptSets) sets.pop_back();
    sets.insert(sets.begin(), regex::WitnessSet::build(members));
    found = sets.begin();
  }
  last = *found;
  return last;
}

}  // namespace mv::engine
