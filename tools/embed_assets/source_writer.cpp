/*
 * Helpers that write generated C++ text: hex byte arrays and escaped string literals, plus a
 * whole-file read and a write that is skipped when the file already holds the content.
 */
#include "source_writer.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace embed {

std::string byte_array(std::string_view name, const std::vector<std::uint8_t>& bytes, bool is_static) {
  std::string out = is_static ? "static " : "";
  out += "const std::uint8_t " + std::string(name) + "[] = {";
  char buf[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Every 16th byte starts a new line, so three bytes give "{\n    0x01, 0x02, 0x03,\n};".
    if (i % 16 == 0) out += "\n   ";
    std::snprintf(buf, sizeof buf, " 0x%02x,", bytes[i]);
    out += buf;
  }
  // The emitted array then has one element rather than none.
  if (bytes.empty()) out += "0";  // an array may not be empty
  out += "\n};\n";
  return out;
}

std::string string_literal(std::string_view text) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      // Octal escapes always have three digits, so a digit that follows cannot join the escape:
      // byte 0x0A becomes \012.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_file_if_changed(const std::string& path, const std::string& content) {
  std::vector<std::uint8_t> old;
  // A file that cannot be read, or whose content differs, is rewritten.
  if (read_file(path, old) && std::string(old.begin(), old.end()) == content) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

}  // namespace embed
