#pragma once
// The process-wide compiled rules every redaction applies, created on first use from the
// built-in catalogue.

#include <vector>

#include "platform/sync/rw_lock.hpp"
#include "engine/rule.hpp"

namespace mv::engine {

using RuleList = std::vector<CompiledRule>;

// The compiled built-in catalogue.
RuleList init_active_rules();

// Created once, thread-safely, on first use; lives until the process ends.
sync::RwLock<RuleList>& active_rules();

}  // namespace mv::engine
