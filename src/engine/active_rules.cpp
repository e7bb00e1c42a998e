#include "engine/active_rules.hpp"

#include "engine/builtin_rules.hpp"

namespace mv::engine {

RuleList init_active_rules() { return compile_rules(builtin_rules()); }

sync::RwLock<RuleList>& active_rules() {
  // Never destroyed: detached tail workers may still redact while the process exits.
  static auto* rules = new sync::RwLock<RuleList>(init_active_rules());
  return *rules;
}

}  // namespace mv::engine
