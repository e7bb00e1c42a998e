#pragma once
// The witness sets that redactions share: one per list of expressions, built when a list is
// first used and kept while it is in use.

#include <memory>
#include <span>

#include "platform/regex/regex.hpp"
#include "platform/regex/witness_set.hpp"

namespace mv::engine {

// The witness set of exactly these expressions in this order, held for the calling thread until
// its next call. Safe to call from many threads.
const std::shared_ptr<const regex::WitnessSet>& shared_witnesses(std::span<const regex::Regex* const> members);

}  // namespace mv::engine
