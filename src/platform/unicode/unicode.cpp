#include "platform/unicode/unicode.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mv::unicode {

namespace {

bool is_ascii(unsigned char b) { return b < 0x80; }

constexpr auto nfkc_options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT);

// The longest full decomposition of one character (U+FDFA) has 18 code points.
constexpr std::size_t decomposition_room = 32;

// utf8proc fails only on a code point outside Unicode, which the decoder never yields.
[[noreturn]] void fail(utf8proc_ssize_t code) {
  throw std::runtime_error(std::string("utf8proc: ") + utf8proc_errmsg(code));
}

int combining_class(utf8proc_int32_t cp) {
  // Nothing below the combining diacritical marks is a non-starter.
  return cp < 0x300 ? 0 : utf8proc_get_property(cp)->combining_class;
}

// Code points and the scratch space of their normalisation, kept across the pieces of a text.
struct Scratch {
  std::vector<utf8proc_int32_t> cps;
  std::vector<std::pair<int, utf8proc_int32_t>> run;
};

// Full compatibility decomposition of each character, with the options utf8proc_map uses for
// NFKC, so each character decomposes exactly as there. Returns the number of code points.
std::size_t decompose(std::string_view valid, std::vector<utf8proc_int32_t>& cps) {
  std::size_t n = 0;
  int boundclass = UTF8PROC_BOUNDCLASS_START;
  std::size_t i = 0;
  while (i < valid.size()) {
    char32_t cp = 0;
    i += decode(valid, i, cp);
    if (cps.size() < n + decomposition_room) cps.resize(std::max(2 * cps.size(), n + decomposition_room));
    if (cp < 0x80) {
      cps[n++] = static_cast<utf8proc_int32_t>(cp);
      continue;
    }
    utf8proc_ssize_t written =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), cps.data() + n,
                                static_cast<utf8proc_ssize_t>(cps.size() - n), nfkc_options, &boundclass);
    if (written < 0) fail(written);
    if (static_cast<std::size_t>(written) > cps.size() - n) {
      cps.resize(n + static_cast<std::size_t>(written));
      written = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), cps.data() + n, written, nfkc_options,
                                        &boundclass);
      if (written < 0) fail(written);
    }
    n += static_cast<std::size_t>(written);
  }
  return n;
}

// Canonical ordering: each run of non-starters sorted by combining class, stably, so marks of one
// class keep their order. utf8proc orders by swapping neighbours, in time that grows with the
// square of a run's length; a sort keeps a run of any length n log n.
void order_marks(utf8proc_int32_t* cps, std::size_t n, std::vector<std::pair<int, utf8proc_int32_t>>& run) {
  std::size_t i = 0;
  while (i < n) {
    int ccc = combining_class(cps[i]);
    if (ccc == 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool ordered = true;
    for (++i; i < n; ++i) {
      const int next = combining_class(cps[i]);
      if (next == 0) break;
      ordered = ordered && next >= ccc;
      ccc = next;
    }
    if (ordered) continue;
    run.clear();
    for (std::size_t k = start; k < i; ++k) run.emplace_back(combining_class(cps[k]), cps[k]);
    std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = start; k < i; ++k) cps[k] = run[k - start].second;
  }
}

// NFKC of well-formed UTF-8: utf8proc decomposes and composes, the ordering in between is ours.
void append_nfkc(std::string_view valid, std::string& out, Scratch& scratch) {
  if (valid.empty()) return;
  const std::size_t n = decompose(valid, scratch.cps);
  order_marks(scratch.cps.data(), n, scratch.run);
  // Composition writes the UTF-8 form over the code points, with a terminating NUL after it.
  if (scratch.cps.size() < n + 1) scratch.cps.resize(n + 1);
  const utf8proc_ssize_t bytes = utf8proc_reencode(scratch.cps.data(), static_cast<utf8proc_ssize_t>(n), nfkc_options);
  if (bytes < 0) fail(bytes);
  out.append(reinterpret_cast<const char*>(scratch.cps.data()), static_cast<std::size_t>(bytes));
}

// NFKC of a piece that may hold ill-formed sequences: those stay as they are, byte for byte, and
// the well-formed runs between them are normalised each on its own.
void append_nfkc_lenient(std::string_view piece, std::string& out, Scratch& scratch) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < piece.size()) {
    char32_t cp = 0;
    std::size_t len = decode(piece, i, cp);
    if (len) {
      i += len;
      continue;
    }
    append_nfkc(piece.substr(run, i - run), out, scratch);
    out.push_back(piece[i]);
    run = ++i;
  }
  append_nfkc(piece.substr(run), out, scratch);
}

}  // namespace

std::string nfkc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  nfkc_append(text, out);
  return out;
}

void nfkc_append(std::string_view text, std::string& out) {
  // ASCII is already NFKC, and an ASCII character followed by another ASCII character (or the
  // end) never combines with what follows it, nor does any character combine with an ASCII one
  // after it. So only the pieces around non-ASCII characters go through the normaliser: each
  // starts at the ASCII character just before the first non-ASCII one and ends before an ASCII
  // character that the next character leaves alone.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  Scratch scratch;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = skip_ascii(text, i);
    if (j == text.size()) {
      out.append(text.substr(i));
      break;
    }
    std::size_t start = j > i ? j - 1 : j;
    out.append(text.substr(i, start - i));
    std::size_t k = j;
    while (true) {
      while (k < text.size() && !is_ascii(p[k])) ++k;
      if (k == text.size() || k + 1 == text.size() || is_ascii(p[k + 1])) break;
      ++k;
    }
    append_nfkc_lenient(text.substr(start, k - start), out, scratch);
    i = k;
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(bytes, i);
    if (i >= bytes.size()) return true;
    char32_t cp = 0;
    std::size_t len = decode(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    std::size_t len = decode(text, begin, cp);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_sequence_start(text, end, begin);
    char32_t cp = 0;
    std::size_t len = decode(text, start, cp);
    if (len == 0 || start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace mv::unicode
