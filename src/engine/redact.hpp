#pragma once
// The redaction engine's one entry point.

#include <string_view>

#include "engine/redact_result.hpp"

namespace mv::engine {

// Zero-width removal, NFKC, CSV column masking, the key-and-value normalizers, then every rule of
// active_rules in stored order, counting replacements. Holds the read lock of active_rules
// throughout. A poisoned active_rules is fatal: throws std::runtime_error("rules poisoned").
RedactResult redact_text(std::string_view text);

namespace detail {

// Test seam: redact_text calls `before_lock` just before it takes the read lock and `lock_held`
// right after; nullptr for none.
using RedactHook = void (*)();
void set_redact_hooks_for_test(RedactHook before_lock, RedactHook lock_held);

}  // namespace detail

}  // namespace mv::engine
