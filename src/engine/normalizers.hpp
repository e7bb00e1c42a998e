#pragma once
// The ten key-and-value normalizers: values of sensitive keys become markers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/regex/regex.hpp"

#include "platform/regex/regex.hpp"

namespace mv::engine {

// Runs the normalizers in their fixed order, each over the text the previous one left, and adds
// their replacements to the total.
std::string normalize_key_values(std::string text, std::uint32_t& total);

// The same in place: `spare` is room for the rewritten text; on return it holds whatever is left.
// `facts` describe the text (or are not yet known) and on return describe the new text.
void normalize_key_values_in(std::string& text, std::string& spare, std::uint32_t& total, regex::TextFacts& facts);

// The normalizers' expressions in their order.
const std::vector<const regex::Regex*>& normalizer_expressions();

}  // namespace mv::engine
