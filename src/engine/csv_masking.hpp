#pragma once
// Masking of personal-data columns in comma-separated text.

#include <cstdint>
#include <string>

namespace mv::engine {

// When the first line is a header naming e-mail, phone, name, card-number or IBAN columns, every
// later line is read as a row and those cells become markers, one count each. Otherwise the text
// comes back unchanged.
std::string csv_column_masking(std::string text, std::uint32_t& total);

}  // namespace mv::engine
