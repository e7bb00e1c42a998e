#include "engine/redact.hpp"

#include <atomic>
#include <stdexcept>
#include <string>

#include "engine/active_rules.hpp"
#include "engine/csv_masking.hpp"
#include "engine/normalizers.hpp"
#include "engine/rule_stage.hpp"
#include "engine/zero_width.hpp"
#include "platform/unicode/unicode.hpp"

namespace mv::engine {

namespace {

std::atomic<detail::RedactHook> before_lock_hook{nullptr};
std::atomic<detail::RedactHook> lock_held_hook{nullptr};

void run_hook(const std::atomic<detail::RedactHook>& hook) {
  if (auto f = hook.load(std::memory_order_acquire)) f();
}

}  // namespace

RedactResult redact_text(std::string_view text) {
  auto& rules = active_rules();
  run_hook(before_lock_hook);
  const auto guard = rules.read();
  if (guard.poisoned()) throw std::runtime_error("rules poisoned");
  run_hook(lock_held_hook);

  std::string current = strip_zero_width(text, zero_width_chars);
  current = unicode::nfkc(current);
  std::uint32_t total = 0;
  current = csv_column_masking(std::move(current), total);
  current = normalize_key_values(std::move(current), total);
  current = apply_rules(*guard, std::move(current), total);
  return RedactResult{std::move(current), total};
}

namespace detail {

void set_redact_hooks_for_test(RedactHook before_lock, RedactHook lock_held) {
  before_lock_hook.store(before_lock, std::memory_order_release);
  lock_held_hook.store(lock_held, std::memory_order_release);
}

}  // namespace detail

}  // namespace mv::engine
