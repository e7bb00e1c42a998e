#include "platform/regex/witness_index.hpp"

#include <algorithm>
#include <limits>

namespace mv::regex::detail {

std::optional<std::size_t> WitnessPlan::slot_of(std::uint64_t serial) const {
  const auto it = std::lower_bound(slots.begin(), slots.end(), serial,
                                   [](const auto& entry, std::uint64_t s) { return entry.first < s; });
  if (it == slots.end() || it->first != serial) return std::nullopt;
  return it->second;
}

namespace {

// A member whose witnesses are denser than one in so many bytes searches on its own: the
// positions would take more memory than the text.
constexpr std::size_t kBytesPerPosition = 32;
// Replacements of a text beyond one in so many bytes are not followed: the next text is read in full.
constexpr std::size_t kBytesPerEdit = 256;

std::size_t position_limit(std::size_t text_size) { return text_size / kBytesPerPosition + 256; }

struct Collect {
  const WitnessPlan* plan;
  std::string_view text;   // the whole text
  std::size_t offset;      // of the scanned part in it
  std::size_t start, end;  // occurrences kept: those that start in [start, end)
  std::vector<std::vector<std::size_t>>* into;
  std::vector<char>* live;
  std::size_t limit;
};

void collect(void* context, std::size_t literal, std::size_t end) {
  const auto& c = *static_cast<const Collect*>(context);
  const WitnessPlan::Entry& entry = c.plan->literals[literal];
  const std::size_t at = c.offset + end - entry.length;
  if (at < c.start || at >= c.end) return;
  for (const auto& owner : entry.owners) {
    if (!(*c.live)[owner.slot] || (owner.confirm && !owner.literal.matches_at(c.text, at))) continue;
    std::vector<std::size_t>& found = (*c.into)[owner.slot];
    if (found.size() >= c.limit) {
      (*c.live)[owner.slot] = 0;
      std::vector<std::size_t>().swap(found);
      continue;
    }
    found.push_back(at);
  }
}

void sort_unique(std::vector<std::size_t>& v) {
  if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

bool WitnessIndex::scan(std::string_view text, std::size_t start, std::size_t end, std::size_t longest,
                        std::vector<std::vector<std::size_t>>& into) {
  const WitnessPlan& plan = set_->plan();
  // Every occurrence that starts before `end` ends before this.
  const std::size_t reach = std::min(text.size(), end + longest - 1);
  Collect c{&plan, text, start, start, end, &into, &live_, position_limit(text.size())};
  return plan.matcher->scan(text.substr(start, reach - start), collect, &c);
}

const std::vector<std::size_t>* WitnessIndex::positions(std::uint64_t serial, std::string_view text) {
  if (state_ == State::unread && text.size() < WitnessSet::shortest_text) return nullptr;
  const WitnessPlan& plan = set_->plan();
  const std::optional<std::size_t> slot = plan.slot_of(serial);
  if (!slot) return nullptr;
  if (state_ == State::unread) {
    slots_.resize(plan.slot_count);
    for (auto& v : slots_) v.clear();
    live_.assign(plan.slot_count, 1);
    asked_.assign(plan.slot_count, 0);
    text_size_ = text.size();
    state_ = scan(text, 0, text.size(), plan.longest, slots_) ? State::read : State::off;
    for (auto& v : slots_) sort_unique(v);
  }
  if (state_ != State::read || !live_[*slot]) return nullptr;
  asked_[*slot] = 1;
  return &slots_[*slot];
}

bool WitnessIndex::surely_absent(std::uint64_t serial, std::string_view text, const TextScan& scan) {
  static_assert(WitnessSet::shortest_text <= SketchPlan::longest_text);
  if (state_ != State::unread || text.size() >= WitnessSet::shortest_text) return false;
  const WitnessPlan& plan = set_->plan();
  // Members ask in their order, mostly, and a member that goes on to search asks again.
  std::size_t member = next_member_;
  if (member > 0 && (member >= plan.members.size() || plan.members[member] != serial) &&
      plan.members[member - 1] == serial) {
    --member;
  } else if (member >= plan.members.size() || plan.members[member] != serial) {
    const auto it = std::find(plan.members.begin(), plan.members.end(), serial);
    if (it == plan.members.end()) return false;
    member = static_cast<std::size_t>(it - plan.members.begin());
  }
  next_member_ = member + 1;
  if (!TextSketch::applies(plan.sketch, member, scan)) return false;
  if (!sketched_ || sketched_data_ != text.data() || sketched_size_ != text.size()) {
    sketch_.read(plan.sketch, text);
    sketched_ = true;
    sketched_data_ = text.data();
    sketched_size_ = text.size();
  } else if (!sketch_.answers(plan.sketch, member)) {
    // The sketch took in every new part: only where the runs lie is to be read.
    sketch_.read_runs(plan.sketch, text);
  }
  // Each member is judged when it asks, on the sketch as it stands then.
  return !sketch_.may_hold(plan.sketch, member);
}

std::size_t WitnessIndex::room() const {
  std::size_t bytes = edits_.capacity() * sizeof(Edit) + windows_.capacity() * sizeof(Window) +
                      merged_.capacity() * sizeof(std::size_t);
  for (const auto* lists : {&slots_, &fresh_}) {
    for (const auto& v : *lists) bytes += v.capacity() * sizeof(std::size_t);
  }
  return bytes;
}

void WitnessIndex::forget() {
  state_ = State::unread;
  sketched_ = false;
  edits_.clear();
}

void WitnessIndex::note_replacement(std::size_t start, std::size_t end, std::size_t length) {
  if (state_ != State::read && !sketched_) return;
  if (edits_.size() >= (sketched_ ? sketched_size_ : text_size_) / kBytesPerEdit + 64) {
    // Too many to follow: the new text is read in full, unless one member at most is still to
    // ask, which reads no more by searching on its own. The positions stay until the next text:
    // the search that replaces may still be reading its own.
    if (state_ == State::read && members_waiting() <= 1) {
      state_ = State::off;
      edits_.clear();
      return;
    }
    forget();
    return;
  }
  edits_.push_back(Edit{start, end, length});
}

std::size_t WitnessIndex::members_waiting() const {
  std::size_t waiting = 0;
  for (std::size_t s = 0; s < live_.size(); ++s) waiting += live_[s] && !asked_[s] ? 1 : 0;
  return waiting;
}

void WitnessIndex::replaced(std::string_view text) {
  if (sketched_) {
    // The sketch takes in the pieces, each with the bytes on either side of it.
    sketched_ = !edits_.empty() && text.size() < WitnessSet::shortest_text;
    std::size_t added = 0;
    std::size_t removed = 0;
    for (const Edit& e : edits_) {
      if (!sketched_) break;
      const std::size_t at = e.start - removed + added;
      sketch_.note_change(text, at > 0 ? at - 1 : 0, std::min(text.size(), at + e.length + 1));
      removed += e.end - e.start;
      added += e.length;
    }
    sketched_data_ = text.data();
    sketched_size_ = text.size();
    edits_.clear();
    return;
  }
  if (state_ != State::read || edits_.empty()) {
    edits_.clear();
    return;
  }
  const WitnessPlan& plan = set_->plan();
  std::size_t waiting = 0;
  std::size_t longest = 1;
  for (std::size_t s = 0; s < plan.slot_count; ++s) {
    if (asked_[s]) live_[s] = 0;
    if (!live_[s]) {
      std::vector<std::size_t>().swap(slots_[s]);
      continue;
    }
    ++waiting;
    longest = std::max(longest, plan.longest_of[s]);
  }
  if (waiting == 0) {
    state_ = State::off;
    edits_.clear();
    return;
  }
  const std::size_t reach = longest - 1;
  // Each piece in the new text, widened by the bytes an occurrence that overlaps it may take on
  // either side; neighbouring windows joined.
  windows_.clear();
  std::size_t added = 0;
  std::size_t removed = 0;
  for (const Edit& e : edits_) {
    const std::size_t at = e.start - removed + added;
    removed += e.end - e.start;
    added += e.length;
    const Window w{at > reach ? at - reach : 0, std::min(text.size(), at + e.length + reach), added, removed};
    if (!windows_.empty() && w.start <= windows_.back().end) {
      windows_.back().end = std::max(windows_.back().end, w.end);
      windows_.back().added = added;
      windows_.back().removed = removed;
    } else {
      windows_.push_back(w);
    }
  }
  std::size_t window_bytes = 0;
  for (const Window& w : windows_) window_bytes += w.end - w.start + scan_start_bytes;
  text_size_ = text.size();
  if (window_bytes * byte_cost_ > waiting * text.size()) {
    state_ = State::off;
    for (auto& v : slots_) std::vector<std::size_t>().swap(v);
    edits_.clear();
    return;
  }
  fresh_.resize(plan.slot_count);
  for (auto& v : fresh_) v.clear();
  for (const Window& w : windows_) {
    if (!scan(text, w.start, w.end, longest, fresh_)) {
      state_ = State::off;
      edits_.clear();
      return;
    }
  }
  // Occurrences outside every window lie in text that no piece touched: they move with it.
  for (std::size_t s = 0; s < plan.slot_count; ++s) {
    std::vector<std::size_t>& old = slots_[s];
    if (!live_[s]) {
      std::vector<std::size_t>().swap(old);
      continue;
    }
    std::vector<std::size_t>& found = fresh_[s];
    sort_unique(found);
    merged_.clear();
    // Between two windows the text moved as a whole: the positions there are the old ones of
    // that stretch, shifted alike; each window's positions are the fresh ones.
    auto kept = old.cbegin();
    auto fresh = found.cbegin();
    std::size_t stretch = 0;  // where the stretch starts in the new text
    added = removed = 0;      // by the edits before it
    const auto keep = [&](std::size_t old_end) {
      const std::size_t old_start = stretch + removed - added;
      while (kept != old.cend() && *kept < old_start) ++kept;
      for (; kept != old.cend() && *kept < old_end; ++kept) merged_.push_back(*kept + added - removed);
    };
    for (const Window& w : windows_) {
      if (kept == old.cend()) break;
      keep(w.start + removed - added);
      for (; fresh != found.cend() && *fresh < w.end; ++fresh) merged_.push_back(*fresh);
      stretch = w.end;
      added = w.added;
      removed = w.removed;
    }
    keep(std::numeric_limits<std::size_t>::max());
    merged_.insert(merged_.end(), fresh, found.cend());
    old.swap(merged_);
    if (old.size() > position_limit(text.size())) {
      live_[s] = 0;
      std::vector<std::size_t>().swap(old);
    }
  }
  edits_.clear();
}

}  // namespace mv::regex::detail
