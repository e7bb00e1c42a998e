#include "platform/unicode/unicode.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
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

constexpr char32_t kCodePoints = 0x110000;

// The quick check. A "starter" is a character that its normalisation leaves as it is, whose
// decomposition starts with a starter (class 0) that never composes with a character before it:
// text splits before it without changing its normalisation, since no run of marks reaches across
// and nothing before it composes with what follows. A "mark" is a non-starter that decomposes to
// itself and never composes with a character before it: after a starter that decomposes to itself
// or at the start of a run, a sequence of such marks in ascending order of class is left as it
// is. Any other character is normalised together with the text from the last starter before it
// to the next starter after it. The table is read from utf8proc's own decompositions, so it
// agrees with the normaliser whatever Unicode version it holds.
class QuickCheck {
 public:
  enum Kind : unsigned { other = 0, plain_starter = 1, composite_starter = 2, mark = 3 };

  QuickCheck() : kinds_(kCodePoints / 32, 0) {
    // A character composes with one before it only as the second half of a canonical
    // decomposition, or as a conjoining vowel or trailing consonant of Hangul.
    std::vector<std::uint64_t> second(kCodePoints / 64, 0);
    const auto set = [](std::vector<std::uint64_t>& bits, char32_t c) { bits[c / 64] |= std::uint64_t{1} << (c % 64); };
    const auto test = [](const std::vector<std::uint64_t>& bits, char32_t c) { return (bits[c / 64] >> (c % 64)) & 1; };
    for (char32_t c = 0x1160; c < 0x1200; ++c) set(second, c);
    std::vector<char32_t> changing;
    std::vector<std::uint64_t> plain(kCodePoints / 64, 0);
    utf8proc_int32_t buffer[decomposition_room];
    for (char32_t c = 0; c < kCodePoints; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const auto cp = static_cast<utf8proc_int32_t>(c);
      const utf8proc_ssize_t n = utf8proc_decompose_char(cp, buffer, decomposition_room, nfkc_options, nullptr);
      if (n < 0 || n > static_cast<utf8proc_ssize_t>(decomposition_room)) fail(n < 0 ? n : UTF8PROC_ERROR_OVERFLOW);
      if (n == 1 && buffer[0] == cp) {
        set(plain, c);
        continue;
      }
      changing.push_back(c);
      const utf8proc_ssize_t m = utf8proc_decompose_char(
          cp, buffer, decomposition_room, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE), nullptr);
      if (m < 0 || m > static_cast<utf8proc_ssize_t>(decomposition_room)) fail(m < 0 ? m : UTF8PROC_ERROR_OVERFLOW);
      for (utf8proc_ssize_t k = 1; k < m; ++k) set(second, static_cast<char32_t>(buffer[k]));
    }
    for (char32_t c = 0; c < kCodePoints; ++c) {
      if (!test(plain, c) || test(second, c)) continue;
      set_kind(c, combining_class(static_cast<utf8proc_int32_t>(c)) == 0 ? plain_starter : mark);
    }
    // A character that decomposes is a starter when its normalisation gives it back and its
    // decomposition starts with a starter that decomposes to itself.
    Scratch scratch;
    std::string one;
    std::string normalised;
    for (char32_t c : changing) {
      const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), buffer, decomposition_room,
                                                         nfkc_options, nullptr);
      one.clear();
      append_utf8(one, c);
      normalised.clear();
      append_nfkc(one, normalised, scratch);
      if (n > 0 && kind(static_cast<char32_t>(buffer[0])) == plain_starter && normalised == one) {
        set_kind(c, composite_starter);
      }
    }
  }

  Kind kind(char32_t c) const { return static_cast<Kind>((kinds_[c / 32] >> (2 * (c % 32))) & 3); }

 private:
  std::vector<std::uint64_t> kinds_;  // two bits per character

  void set_kind(char32_t c, Kind k) { kinds_[c / 32] |= std::uint64_t{k} << (2 * (c % 32)); }
};

const QuickCheck& quick_check() {
  static const QuickCheck table;
  return table;
}

// The next span at or after `from` that the normaliser must see: from the last starter before
// the first character that the quick check does not pass (or from the start of the run of
// well-formed text it is in) to the next starter after it. An ill-formed sequence ends a span and
// starts a new run, so no span holds one. False when the quick check passes the rest of the text.
// `from` is where the text splits: at a starter, an ill-formed byte or the end.
bool next_span(std::string_view text, std::size_t from, std::size_t& start, std::size_t& end) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const QuickCheck* table = nullptr;
  // Where a span would start, and the class of the code point before, which a mark must not
  // be below (a starter that decomposes stands for any class).
  std::size_t split = from;
  int before = 0;
  std::size_t i = from;
  while (true) {
    // ASCII is made of plain starters.
    const std::size_t j = skip_ascii(text, i);
    if (j > i) {
      split = j - 1;
      before = 0;
    }
    i = j;
    if (i == text.size()) return false;
    if (!table) table = &quick_check();
    char32_t cp = 0;
    const std::size_t len = decode(text, i, cp);
    if (len == 0) {
      split = i + 1;
      before = 0;
      ++i;
      continue;
    }
    const QuickCheck::Kind kind = table->kind(cp);
    if (kind == QuickCheck::plain_starter || kind == QuickCheck::composite_starter) {
      split = i;
      before = kind == QuickCheck::plain_starter ? 0 : 256;
      i += len;
      continue;
    }
    if (kind == QuickCheck::mark) {
      const int ccc = combining_class(static_cast<utf8proc_int32_t>(cp));
      if (ccc >= before) {
        before = ccc;
        i += len;
        continue;
      }
    }
    start = split;
    end = i + len;
    while (end < text.size() && !is_ascii(p[end])) {
      const std::size_t l = decode(text, end, cp);
      if (l == 0) break;
      const QuickCheck::Kind k = table->kind(cp);
      if (k == QuickCheck::plain_starter || k == QuickCheck::composite_starter) break;
      end += l;
    }
    return true;
  }
}

}  // namespace

std::string nfkc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  nfkc_append(text, out);
  return out;
}

void nfkc_append(std::string_view text, std::string& out) {
  // What the quick check passes is its own normalisation and is copied as it is; only the spans
  // around the rest go through the normaliser. Ill-formed bytes stay as they are.
  Scratch scratch;
  std::size_t copied = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (next_span(text, copied, start, end)) {
    out.append(text.substr(copied, start - copied));
    append_nfkc(text.substr(start, end - start), out, scratch);
    copied = end;
  }
  out.append(text.substr(copied));
}

std::size_t nfkc_stable_prefix(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = 0;
  return next_span(text, 0, start, end) ? start : text.size();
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
  for (const auto& [lo, hi] : kWhiteSpaceRanges) {
    if (cp < lo) return false;
    if (cp <= hi) return true;
  }
  return false;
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
