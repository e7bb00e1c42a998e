#pragma once
// Masking of personal-data columns in comma-separated text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv::engine {

// When the first line is a header naming e-mail, phone, name, card-number or IBAN columns, every
// later line is read as a row, those cells become markers (one count each) and the lines are
// joined with "\n" again. Otherwise the text comes back unchanged.
std::string csv_column_masking(std::string text, std::uint32_t& total);

// The fields of one line: commas split outside double quotes; a quote toggles quoting wherever it
// stands and two quotes inside quotes stand for one. Never empty.
std::vector<std::string> parse_csv_line(std::string_view line);

// Removes Unicode white space at both ends of every field.
void trim_csv_header(std::vector<std::string>& fields);

}  // namespace mv::engine
