#pragma once
// Property checks inside fuzz targets: a broken property prints what broke and aborts, which
// libFuzzer reports as a crash and saves the input.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace mv::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Whether `error` ends with " at line L column C" naming a place inside `text` (or just past it).
inline bool ends_with_position(std::string_view error, std::string_view text) {
  auto number_before = [&](std::size_t end, std::size_t& value) -> std::size_t {
    std::size_t start = end;
    while (start > 0 && error[start - 1] >= '0' && error[start - 1] <= '9') --start;
    if (start == end || end - start > 18) return std::string_view::npos;
    value = std::stoull(std::string(error.substr(start, end - start)));
    return start;
  };
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t at = number_before(error.size(), column);
  if (at == std::string_view::npos || !error.substr(0, at).ends_with(" column ")) return false;
  at = number_before(at - 8, line);
  if (at == std::string_view::npos || !error.substr(0, at).ends_with(" at line ")) return false;
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return line >= 1 && line <= lines && column >= 1 && column <= text.size() + 1;
}

}  // namespace mv::fuzz

#define FUZZ_CHECK(cond, detail)                                     \
  do {                                                               \
    if (!(cond)) ::mv::fuzz::fail(__FILE__, __LINE__, #cond, detail); \
  } while (0)
