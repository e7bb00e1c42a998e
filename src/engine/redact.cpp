#include "engine/redact.hpp"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/csv_masking.hpp"
#include "engine/normalizers.hpp"
#include "engine/rule_stage.hpp"
#include "engine/shared_witnesses.hpp"
#include "engine/text_buffer.hpp"
#include "engine/zero_width.hpp"
#include "platform/regex/regex.hpp"
#include "platform/unicode/unicode.hpp"

namespace mv::engine {

namespace {

// Room for the stages' rewritten texts and for where the witnesses lie, each kept for the
// thread's next redaction while it is small: fresh pages cost more than the work on them.
constexpr std::size_t kKeptRoom = std::size_t{16} << 20;

std::atomic<detail::RedactHook> before_lock_hook{nullptr};
std::atomic<detail::RedactHook> lock_held_hook{nullptr};

void run_hook(const std::atomic<detail::RedactHook>& hook) {
  if (auto f = hook.load(std::memory_order_acquire)) f();
}

// Whether `members` holds, after its first `skip` entries, the expressions of `rules` in order.
bool lists_rules(const std::vector<const regex::Regex*>& members, std::size_t skip, const RuleList& rules) {
  if (members.size() != skip + rules.size()) return false;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (members[skip + i] != &rules[i].regex) return false;
  }
  return true;
}

}  // namespace

RedactResult redact_text(std::string_view text) {
  auto& rules = active_rules();
  run_hook(before_lock_hook);
  const auto guard = rules.read();
  if (guard.poisoned()) throw std::runtime_error("rules poisoned");
  run_hook(lock_held_hook);

  // One buffer of the text's size, with room to grow, carries it through every stage; a second
  // one is taken only by a stage whose new text outgrows it.
  thread_local std::string kept;
  std::string current;
  std::string spare;
  spare.swap(kept);
  reserve_text(current, text.size() + text.size() / 16 + 64);
  // ASCII is its own NFKC, and so is the prefix the quick check passes.
  if (strip_zero_width_into(text, zero_width_chars, current)) {
    const std::size_t stable = unicode::nfkc_stable_prefix(current);
    if (stable < current.size() && current.size() == text.size()) {
      // Nothing was stripped, so the text itself is read and the current buffer written.
      current.resize(stable);
      unicode::nfkc_append(text.substr(stable), current);
    } else if (stable < current.size()) {
      reserve_text(spare, current.size() + current.size() / 16 + 64);
      spare.append(current, 0, stable);
      unicode::nfkc_append(std::string_view(current).substr(stable), spare);
      current.swap(spare);
      spare.clear();
    }
  }
  std::uint32_t total = 0;
  current = csv_column_masking(std::move(current), total);
  // One scan finds the literal witnesses of every normalizer and rule (one reading tells which can
  // lie in a short text); the stages keep it current. The facts keep their room for the thread's
  // next redaction.
  thread_local regex::TextFacts long_text_facts;
  thread_local regex::TextFacts short_text_facts;
  regex::TextFacts& facts = current.size() < regex::WitnessSet::shortest_text ? short_text_facts : long_text_facts;
  {
    // The list is made again only when the rules are others than last time on this thread.
    thread_local std::vector<const regex::Regex*> members;
    const auto& normalizers = normalizer_expressions();
    if (!lists_rules(members, normalizers.size(), *guard)) {
      members = normalizers;
      append_rule_expressions(*guard, members);
    }
    facts.reset();
    facts.use_witnesses(shared_witnesses(members));
  }
  normalize_key_values_in(current, spare, total, facts);
  apply_rules_in(*guard, current, spare, total, facts);
  if (spare.capacity() <= kKeptRoom) {
    spare.clear();
    kept.swap(spare);
  }
  if (facts.room() > kKeptRoom) facts = regex::TextFacts();
  return RedactResult{std::move(current), total};
}

namespace detail {

void set_redact_hooks_for_test(RedactHook before_lock, RedactHook lock_held) {
  before_lock_hook.store(before_lock, std::memory_order_release);
  lock_held_hook.store(lock_held, std::memory_order_release);
}

}  // namespace detail

}  // namespace mv::engine
