#pragma once
// The built-in catalogue of 31 detectors.

#include <vector>

#include "engine/rule.hpp"

namespace mv::engine {

// A fresh list of the 31 built-in rules, in catalogue order.
std::vector<Rule> builtin_rules();

}  // namespace mv::engine
