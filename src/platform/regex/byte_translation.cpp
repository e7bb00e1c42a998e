#include "platform/regex/byte_translation.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace mv::regex::detail {

namespace {

// One item of a class as written: a character, an escape that names a set or a character of
// ASCII, a POSIX class, or a '-'.
struct Item {
  std::string_view text;
  bool dash = false;
  bool beyond_latin1 = false;  // a character beyond U+00FF
};

// The value of the hex digits of `\x{...}` at `at` (which points at 'x'), and the length of the
// escape without its backslash; false when it is not one.
bool braced_hex(std::string_view p, std::size_t at, std::uint32_t& value, std::size_t& length) {
  if (at + 1 >= p.size() || p[at + 1] != '{') return false;
  const std::size_t close = p.find('}', at + 2);
  if (close == std::string_view::npos || close == at + 2 || close - (at + 2) > 8) return false;
  value = 0;
  for (std::size_t i = at + 2; i < close; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return false;
    value = value * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(p[i]))
                                                        ? p[i] - '0'
                                                        : std::tolower(static_cast<unsigned char>(p[i])) - 'a' + 10);
  }
  length = close - at + 1;
  return true;
}

// Reads the class that starts at p[at] == '['; appends its byte form and returns the index after
// it, or npos when the class cannot be read so.
std::size_t read_class(std::string_view p, std::size_t at, std::string& out) {
  constexpr std::size_t fail = std::string_view::npos;
  std::size_t i = at + 1;
  std::string head = "[";
  if (i < p.size() && p[i] == '^') head += p[i++];
  std::vector<Item> items;
  bool first = true;
  while (true) {
    if (i >= p.size()) return fail;
    const char c = p[i];
    if (c == ']' && !first) break;
    first = false;
    if (c == '\\') {
      if (i + 1 >= p.size()) return fail;
      const char e = p[i + 1];
      std::uint32_t value = 0;
      std::size_t length = 0;
      if (e == 'Q' || e == 'E' || e == 'N') return fail;
      if (e == 'x' && braced_hex(p, i + 1, value, length)) {
        items.push_back({p.substr(i, length + 1), false, value > 0xFF});
        i += length + 1;
      } else if ((e == 'p' || e == 'P') && i + 2 < p.size() && p[i + 2] == '{') {
        const std::size_t close = p.find('}', i + 3);
        if (close == std::string_view::npos) return fail;
        items.push_back({p.substr(i, close + 1 - i)});
        i = close + 1;
      } else {
        items.push_back({p.substr(i, 2)});
        i += 2;
      }
    } else if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      const std::size_t close = p.find(":]", i + 2);
      if (close == std::string_view::npos) return fail;
      items.push_back({p.substr(i, close + 2 - i)});
      i = close + 2;
    } else if (c == '-') {
      items.push_back({p.substr(i, 1), true});
      ++i;
    } else {
      items.push_back({p.substr(i, 1)});
      ++i;
    }
  }
  // Ranges are an item, a dash and an item that is not the last dash; no character beyond U+00FF
  // is ASCII, so such characters go, and a range that ends beyond U+00FF ends at U+00FF.
  std::string body;
  bool kept = false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& item = items[k];
    const bool range = !item.dash && k + 2 < items.size() && items[k + 1].dash && !items[k + 2].dash;
    if (range) {
      const Item& end = items[k + 2];
      if (!item.beyond_latin1) {
        body.append(item.text).append("-").append(end.beyond_latin1 ? std::string_view("\\x{ff}") : end.text);
        kept = true;
      } else if (!end.beyond_latin1) {
        return fail;  // out of order, which PCRE2 rejects as written
      }
      k += 2;
      continue;
    }
    if (item.beyond_latin1) continue;
    body.append(item.text);
    kept = true;
  }
  if (!kept && head == "[^") {
    // Every character but some beyond U+00FF: every byte.
    out.append("[\\x{0}-\\x{ff}]");
    return i + 1;
  }
  if (!kept) return fail;
  out.append(head).append(body).append("]");
  return i + 1;
}

}  // namespace

std::optional<std::string> byte_translation(std::string_view p) {
  if (std::any_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(p.size());
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '[') {
      i = read_class(p, i, out);
      if (i == std::string_view::npos) return std::nullopt;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= p.size()) return std::nullopt;
      const char e = p[i + 1];
      if (e == 'Q' || e == 'E' || e == 'N') return std::nullopt;
      std::uint32_t value = 0;
      std::size_t length = 0;
      if (e == 'x' && braced_hex(p, i + 1, value, length)) {
        if (value > 0xFF) return std::nullopt;
        out.append(p.substr(i, length + 1));
        i += length + 1;
        continue;
      }
      out.append(p.substr(i, 2));
      i += 2;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace mv::regex::detail
