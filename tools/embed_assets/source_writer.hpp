#pragma once
// Writing generated C++: byte arrays and string literals.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace embed {

// "static const std::uint8_t NAME[] = {...};" with the bytes in hex, 16 to a line.
std::string byte_array(std::string_view name, const std::vector<std::uint8_t>& bytes, bool is_static = true);
// A C++ string literal holding the text exactly.
std::string string_literal(std::string_view text);

bool read_file(const std::string& path, std::vector<std::uint8_t>& out);
// Writes only when the content changed, so unchanged output does not rebuild dependents.
bool write_file_if_changed(const std::string& path, const std::string& content);

}  // namespace embed
