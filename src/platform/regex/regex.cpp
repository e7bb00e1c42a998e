#include "platform/regex/regex.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <map>
#include <optional>

#include "platform/regex/byte_translation.hpp"
#include "platform/regex/compiled_template.hpp"
#include "platform/regex/copy_on_change.hpp"
#include "platform/regex/engines.hpp"
#include "platform/regex/lazy.hpp"
#include "platform/regex/literal_span.hpp"
#include "platform/regex/pattern_translation.hpp"
#include "platform/regex/prefilter.hpp"
#include "platform/regex/splice_on_change.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/syntax.hpp"
#include "platform/regex/window_memo.hpp"
#include "platform/regex/witness_index.hpp"
#include "platform/regex/word_chars.hpp"
#include "platform/unicode/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mv::regex {

using detail::Engine;
using detail::Outcome;

namespace {

std::atomic<std::uint64_t> next_serial{1};

// Searches after which a call that keeps making PCRE2 give up leaves the rest of its searches to
// RE2 even for a pattern with \b or \B: each give-up costs up to about a millisecond, so a long
// text with many matches between such spots would otherwise take minutes.
constexpr unsigned kGiveUpsBeforeRe2 = 4;

// PCRE2 reads at most this far past where a search starts, doubling up to the larger size for a
// search that needs more: one backtracking step may scan a whole run of text, so without a bound
// a search that gives up would read the rest of the text thousands of times first.
constexpr std::size_t kFirstWindow = 4 * 1024;
constexpr std::size_t kLastWindow = 32 * 1024;
// A search for a match that starts by a limit near where it starts reads first only this far past
// the limit: on a long text the bytes a whole first window ends at are seldom in the cache yet,
// while these mostly are, and a match that reaches further widens the window as before.
constexpr std::size_t kPastStartLimit = 256;
// How far past the last start a search by bytes first makes sure that the text is ASCII.
constexpr std::size_t kAsciiLook = 256;

// The end of a window of about `size` bytes from `start`, on a character boundary.
std::size_t window_end(std::string_view text, std::size_t start, std::size_t size) {
  if (text.size() - start <= size) return text.size();
  std::size_t end = start + size;
  while (end < text.size() && unicode::is_continuation(static_cast<unsigned char>(text[end]))) ++end;
  return end;
}

// A place p from `from` on such that text[from, p) is ASCII and p is the text's end, a byte from
// 0x80 on, or at or after `end`: blocks are read whole while they lie inside the text.
std::size_t ascii_reach(std::string_view text, std::size_t from, std::size_t end) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const auto at = [p](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
  for (; i < end && i + 64 <= n; i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48)));
    if (_mm_movemask_epi8(any)) break;
  }
  for (; i < end && i + 16 <= n; i += 16) {
    const int high = _mm_movemask_epi8(at(i));
    if (high) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(high)));
  }
#endif
  while (i < n && i < end && p[i] < 0x80) ++i;
  return i;
}

// Start of the character before `pos`.
std::size_t previous_char(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && unicode::is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
  return pos;
}

// An RE2 program over the plain translation, or over a variant of the boundary rewrite, whose
// marker groups give the match's ends and whose other groups are the pattern's own.
struct Re2Search {
  detail::Re2Program re2;
  std::size_t start_markers = 0;
  std::size_t end_markers = 0;

  bool search(std::string_view text, std::size_t from, std::size_t groups, detail::Spans& spans) const {
    if (start_markers == 0 && end_markers == 0) return re2.search(text, from, spans);
    detail::Spans raw;
    if (!re2.search(text, from, raw)) return false;
    constexpr std::size_t npos = static_cast<std::size_t>(-1);
    const std::size_t total = raw.size() / 2 - 1;
    spans.assign(2 * (groups + 1), npos);
    spans[0] = raw[0];
    spans[1] = raw[1];
    for (std::size_t k = 1; k <= start_markers; ++k) {
      if (raw[2 * k] != npos) spans[0] = raw[2 * k];
    }
    for (std::size_t k = total + 1 - end_markers; k <= total; ++k) {
      if (raw[2 * k] != npos) spans[1] = raw[2 * k];
    }
    for (std::size_t i = 1; i <= groups; ++i) {
      spans[2 * i] = raw[2 * (i + start_markers)];
      spans[2 * i + 1] = raw[2 * (i + start_markers) + 1];
    }
    return true;
  }
};

// The RE2 programs of the boundary rewrite. Their classes spell out every word character of
// Unicode, which takes RE2 milliseconds and hundreds of kilobytes, so they are built only when a
// search first needs RE2.
struct BoundaryPrograms {
  // Nothing when the rewrite or one of its programs fails; the plain program serves then.
  std::optional<Re2Search> first;
  // For searches from a later offset when the pattern consumes the character before its match.
  std::optional<Re2Search> later;
  bool consumes_before = false;
  // Whether every \b and \B was written out, so that RE2 gives exactly our answers.
  bool exact = false;
};

}  // namespace

// What one public call has learnt about its text.
struct SearchState {
  unsigned give_ups = 0;
  bool re2_only = false;
  // The text holds no byte from 0x80 on.
  bool ascii_text = false;
  // text[ascii_from, ascii_to) holds no byte from 0x80 on; when `beyond`, the byte at ascii_to
  // does.
  std::size_t ascii_from = 0;
  std::size_t ascii_to = 0;
  bool beyond = false;
  // The programs of the call's engine, once looked up: the one for every text, and the byte
  // program (null when there is none).
  const detail::Pcre2Program* program = nullptr;
  const detail::Pcre2Program* bytes = nullptr;
  bool programs_known = false;
  detail::Prefilter::Memo windows;
  detail::WindowMemo recalled;
};

namespace {

// The end of the bytes of ASCII that begin at the byte before `from` (at `from` itself when it
// is the first), looked for up to `end`: `from` or less when that byte or the one at `from` is
// beyond ASCII. Each byte is read once per call, however the searches' windows overlap.
std::size_t ascii_until(std::string_view text, std::size_t from, std::size_t end, SearchState& s) {
  if (s.ascii_text) return end;
  const std::size_t start = from > 0 ? from - 1 : 0;
  if (start < s.ascii_from || start > s.ascii_to) {
    s.ascii_from = s.ascii_to = start;
    s.beyond = false;
  }
  if (!s.beyond && s.ascii_to < end) {
    s.ascii_to = ascii_reach(text, s.ascii_to, end);
    s.beyond = s.ascii_to < text.size() && static_cast<unsigned char>(text[s.ascii_to]) >= 0x80;
  }
  return std::min(s.ascii_to, end);
}

}  // namespace

struct Regex::Impl {
  Impl(detail::Pcre2Program exact_program, detail::Re2Program plain_program)
      : exact(std::move(exact_program)), plain{std::move(plain_program)} {}

  detail::Pcre2Program exact;
  // RE2 over the plain translation; it also proves at compilation that RE2 takes the pattern.
  Re2Search plain;
  std::size_t groups = 0;
  std::map<std::string, std::size_t, std::less<>> names;
  // Where matches can start, when the pattern tells.
  std::optional<detail::Prefilter> prefilter;
  // When the pattern is (?s)A.*B: its matches, read off two literal scans.
  std::optional<detail::LiteralSpan> literal_span;
  // Whether the answers of searches in the windows of a run witness may be recalled by the bytes
  // they read (WindowMemo), and how many bytes before its start a search reads: one for a word
  // boundary, whose translation looks at the character before; patterns hold no other look-behind.
  bool recalls_windows = false;
  std::size_t reads_before = 0;

  // When the pattern uses \w, \s, \b or their negations: the pattern with PCRE2's built-in
  // classes, for texts on which they agree with ours, compiled on its first search.
  std::string native_pattern;
  bool native_differs = false;
  detail::Lazy<std::optional<detail::Pcre2Program>> native;

  // For texts of ASCII alone: the program the text would get (the native one, or the exact one
  // when there is none), compiled to read bytes, which gives the same answers there faster.
  // Only a translation of ASCII alone is read so; it is compiled on its first search.
  std::string exact_pattern;  // kept only when there is no native pattern
  detail::Lazy<std::optional<detail::Pcre2Program>> ascii;

  // When the pattern holds \b or \B: the pattern itself, for the boundary rewrite.
  std::string boundary_pattern;
  bool word_boundaries = false;
  detail::Lazy<BoundaryPrograms> boundaries;

  // The native program, or null when there is none.
  const detail::Pcre2Program* native_program() const;
  // The byte program that stands for `engine` on a text of ASCII alone, or null.
  const detail::Pcre2Program* ascii_program(Engine engine) const;
  const BoundaryPrograms& boundary_programs() const;

  // Whether RE2 gives exactly our answers for this pattern (it holds no \b or \B that the
  // boundary rewrite could not write out).
  bool re2_exact() const { return !word_boundaries || boundary_programs().exact; }

  bool re2_search(std::string_view text, std::size_t from, detail::Spans& spans) const {
    if (word_boundaries) {
      const BoundaryPrograms& rewrite = boundary_programs();
      if (rewrite.first) {
        const bool step_back = rewrite.consumes_before && from > 0;
        const Re2Search& program = step_back && rewrite.later ? *rewrite.later : *rewrite.first;
        return program.search(text, step_back ? previous_char(text, from) : from, groups, spans);
      }
    }
    return plain.search(text, from, groups, spans);
  }

  // The engine for a text that is searched from the start of a public call.
  Engine engine_for(std::string_view text) const {
    return native_differs && !detail::has_divergent_chars(text) ? Engine::pcre2_native : Engine::pcre2_exact;
  }

  // PCRE2 first, window by window, then briefly over the rest of the text; RE2 for a search that
  // PCRE2 gives up, and for the rest of the call once RE2 is known to be exact for the pattern or
  // PCRE2 has given up often.
  bool search(Engine engine, std::string_view text, std::size_t from, detail::Spans& spans, SearchState& state) const {
    return search_until(engine, text, from, detail::Pcre2Program::no_start_limit, spans, state) == Found::match;
  }

  enum class Found { match, none_until_limit, none_anywhere };

  void know_programs(Engine engine, SearchState& state) const {
    if (state.programs_known) return;
    const detail::Pcre2Program* native_search = engine == Engine::pcre2_native ? native_program() : nullptr;
    state.program = native_search ? native_search : &exact;
    state.bytes = ascii_program(engine);
    state.programs_known = true;
  }

  // search_until for a window [first, last] of the run that ends at `run_end`.
  Found search_window(Engine engine, std::string_view text, std::size_t first, std::size_t last,
                      std::size_t run_end, detail::Spans& spans, SearchState& state) const {
    if (recalls_windows && (engine == Engine::pcre2_exact || engine == Engine::pcre2_native) && !state.re2_only &&
        state.recalled.wanted()) {
      if (const auto found = recall_window(engine, text, first, last, run_end, spans, state)) return *found;
    }
    return search_until(engine, text, first, last, spans, state);
  }

  // The answer for the window from the bytes from `reads_before` ahead of it to the byte after
  // its run, when they are ASCII: recalled, or searched by bytes up to there and kept. Nothing
  // when the search reads further (or gives up): the window is then searched as any other.
  // Hard partial matching makes a search given those bytes answer as one given the whole text.
  std::optional<Found> recall_window(Engine engine, std::string_view text, std::size_t first, std::size_t last,
                                     std::size_t run_end, detail::Spans& spans, SearchState& state) const {
    using Answer = detail::WindowMemo::Answer;
    know_programs(engine, state);
    const detail::Pcre2Program* bytes = state.bytes;
    if (!bytes) return std::nullopt;
    const std::size_t base = first - std::min(first, reads_before);
    const std::size_t end = std::min(text.size(), run_end + 1);
    if (end <= last || end - base > detail::WindowMemo::kLongest) return std::nullopt;
    // What else the answer depends on: where the search starts and may start a match, whether the
    // bytes end the text, and, for ^ and \A, whether they start it or a line.
    const std::uint64_t shape = static_cast<std::uint64_t>(first - base) |
                                static_cast<std::uint64_t>(last - first) << 8 |
                                static_cast<std::uint64_t>(end == text.size()) << 16 |
                                static_cast<std::uint64_t>(base == 0) << 17 |
                                static_cast<std::uint64_t>(base > 0 && text[base - 1] == '\n') << 18;
    detail::WindowMemo::Key key;
    if (!detail::WindowMemo::key_of(text.substr(base, end - base), shape, key)) return std::nullopt;
    switch (state.recalled.recall(key, base, spans, groups)) {
      case Answer::match: return Found::match;
      case Answer::no_match: return Found::none_until_limit;
      case Answer::partial: return std::nullopt;
      case Answer::unknown: break;
    }
    switch (bytes->search(text, first, end, spans, last)) {
      case Outcome::match: state.recalled.remember(key, Answer::match, base, spans, groups); return Found::match;
      case Outcome::no_match:
        state.recalled.remember(key, Answer::no_match, base, spans, groups);
        return Found::none_until_limit;
      case Outcome::partial: state.recalled.remember(key, Answer::partial, base, spans, groups); return std::nullopt;
      default: return std::nullopt;
    }
  }

  // The same for a match that starts at or before `start_limit`, as far as PCRE2 answers; RE2
  // finds the leftmost match wherever it starts, which is the answer as well when no match can
  // start between `from` and `start_limit`, and when it finds none there is none anywhere.
  Found search_until(Engine engine, std::string_view text, std::size_t from, std::size_t start_limit,
                     detail::Spans& spans, SearchState& state) const {
    if (from > text.size()) return Found::none_anywhere;
    if (literal_span && (engine == Engine::pcre2_exact || engine == Engine::pcre2_native)) {
      std::size_t start = 0;
      std::size_t end = 0;
      switch (literal_span->search(text, from, start_limit, start, end)) {
        case detail::LiteralSpan::Found::match: spans.assign({start, end}); return Found::match;
        case detail::LiteralSpan::Found::none_until_limit: return Found::none_until_limit;
        case detail::LiteralSpan::Found::none_anywhere: return Found::none_anywhere;
        case detail::LiteralSpan::Found::unsure: break;
      }
    }
    if (engine != Engine::re2 && !state.re2_only) {
      know_programs(engine, state);
      const detail::Pcre2Program& program = *state.program;
      const detail::Pcre2Program* bytes = state.bytes;
      const std::size_t first = engine == Engine::pcre2_whole ? text.size()
                                : start_limit >= from && start_limit - from < kFirstWindow - kPastStartLimit
                                    ? start_limit - from + kPastStartLimit
                                    : kFirstWindow;
      std::size_t size = first;
      bool by_characters = false;  // this window again, read as UTF-8
      bool look_far = false;       // this window again, its bytes read up to its end
      while (true) {
        std::size_t end = window_end(text, from, size);
        // Where the window and the character before it are ASCII, the byte program reads up to
        // the first byte beyond ASCII; a search that reaches it is read again as UTF-8. The bytes
        // are looked at first only a little past the last start, where most searches end.
        std::size_t look = end;
        if (!look_far) {
          const bool limited = start_limit != detail::Pcre2Program::no_start_limit;
          const std::size_t near = limited ? std::max(from, start_limit) : from;
          if (near < end && end - near > kAsciiLook) look = near + kAsciiLook;
        }
        const std::size_t ascii_end = bytes && !by_characters ? ascii_until(text, from, look, state) : from;
        const bool by_bytes = ascii_end > from;
        const bool cut = by_bytes && ascii_end < end;
        const bool cut_short = cut && ascii_end == look;
        if (by_bytes) end = ascii_end;
        by_characters = look_far = false;
        const Outcome outcome = (by_bytes ? *bytes : program).search(text, from, end, spans, start_limit);
        if (outcome == Outcome::match) return Found::match;
        if (outcome == Outcome::no_match) {
          // No match starts before `end`, or after `start_limit`.
          if (end == text.size()) {
            return start_limit == detail::Pcre2Program::no_start_limit ? Found::none_anywhere : Found::none_until_limit;
          }
          if (start_limit != detail::Pcre2Program::no_start_limit && end > start_limit) return Found::none_until_limit;
          from = end;
          size = first;
          continue;
        }
        if (outcome == Outcome::partial && cut) {
          if (cut_short) look_far = true;
          else by_characters = true;
          continue;
        }
        if (outcome == Outcome::partial && size < kLastWindow) {
          size *= 2;
          continue;
        }
        if (outcome == Outcome::partial) {
          // A long match, or a search that reads far: PCRE2 may go on over the rest of the text
          // for a few steps (RE2 finds long matches only slowly when it has groups to report).
          const Outcome rest = program.search(text, from, text.size(), spans, start_limit, true);
          if (rest == Outcome::match) return Found::match;
          if (rest == Outcome::no_match) {
            return start_limit == detail::Pcre2Program::no_start_limit ? Found::none_anywhere : Found::none_until_limit;
          }
        }
        ++state.give_ups;
        state.re2_only = re2_exact() || state.give_ups >= kGiveUpsBeforeRe2;
        break;
      }
    }
    return re2_search(text, from, spans) ? Found::match : Found::none_anywhere;
  }
};

namespace {

// Engines cannot search a text without an address.
std::string_view addressed(std::string_view text) {
  static const char kEmpty[] = "";
  return text.data() ? text : std::string_view(kEmpty, 0);
}

bool prefilter_holds(const detail::Prefilter& prefilter, const detail::TextScan& scan) {
  return detail::windows_hold(prefilter.folded(), scan);
}

std::size_t next_char(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && unicode::is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

using GroupNames = std::map<std::string, std::size_t, std::less<>>;

GroupNames names_of(std::map<std::string, std::size_t> names, std::size_t shift = 0) {
  GroupNames out;
  for (auto& [name, index] : names) out.emplace(name, index - shift);
  return out;
}

// The RE2 program for one variant of the boundary rewrite, when it compiles and has the
// pattern's groups besides its markers.
std::optional<Re2Search> rewritten_program(const detail::BoundaryVariant& variant, std::size_t groups,
                                           const GroupNames& names) {
  auto translated = detail::translate_pattern(variant.pattern);
  if (!translated) return std::nullopt;
  auto re2 = detail::Re2Program::compile(translated->re2);
  if (!re2) return std::nullopt;
  const std::size_t markers = variant.start_markers + variant.end_markers;
  if (re2->group_count() != groups + markers) return std::nullopt;
  if (names_of(re2->group_names(), variant.start_markers) != names) return std::nullopt;
  return Re2Search{std::move(*re2), variant.start_markers, variant.end_markers};
}

BoundaryPrograms boundary_programs(std::string_view pattern, std::size_t groups, const GroupNames& names) {
  BoundaryPrograms out;
  auto rewrite = detail::rewrite_boundaries(pattern);
  if (!rewrite) return out;
  auto first = rewritten_program(rewrite->first, groups, names);
  std::optional<Re2Search> later;
  if (rewrite->later) later = rewritten_program(*rewrite->later, groups, names);
  if (!first || (rewrite->later && !later)) return out;
  out.consumes_before = first->start_markers > 0;
  out.first = std::move(first);
  out.later = std::move(later);
  out.exact = rewrite->exact;
  return out;
}

// Compiles what decides whether the pattern is valid: the translation, PCRE2's exact program and
// RE2's plain one; the other programs are built when a search first needs them.
Result<std::unique_ptr<Regex::Impl>> build(std::string_view pattern) {
  // One reading serves the translation and, where it is also the strict tree, the prefilter.
  bool strict = false;
  const detail::syntax::Node tree = detail::syntax::read(pattern, strict);
  auto translated = detail::translate_pattern(pattern, tree);
  if (!translated) return make_error(translated.error());
  std::size_t offset = 0;
  auto exact = detail::Pcre2Program::compile(translated->exact, offset);
  if (!exact) {
    return make_error(exact.error() + " at offset " + std::to_string(translated->original_offset(offset)));
  }
  auto plain = detail::Re2Program::compile(translated->re2);
  if (!plain) return make_error(plain.error());
  if (plain->group_count() != exact->group_count() || plain->group_names() != exact->group_names()) {
    return make_error("the pattern's groups are read differently by the two matching engines");
  }
  auto impl = std::make_unique<Regex::Impl>(std::move(*exact), std::move(*plain));
  impl->groups = impl->exact.group_count();
  impl->names = names_of(impl->exact.group_names());
  impl->prefilter = strict ? detail::Prefilter::analyse(tree) : detail::Prefilter::analyse(pattern);
  impl->literal_span = detail::LiteralSpan::of(pattern);
  impl->recalls_windows = impl->prefilter && !impl->prefilter->witness_literals() && !impl->literal_span &&
                          impl->groups <= detail::WindowMemo::kMostGroups;
  impl->reads_before = translated->word_boundaries ? 1 : 0;
  if (translated->native_differs) {
    impl->native_differs = true;
    impl->native_pattern = std::move(translated->native);
  } else {
    impl->exact_pattern = std::move(translated->exact);
  }
  if (translated->word_boundaries) {
    impl->word_boundaries = true;
    impl->boundary_pattern = std::string(pattern);
  }
  return impl;
}

}  // namespace

const detail::Pcre2Program* Regex::Impl::native_program() const {
  if (!native_differs) return nullptr;
  const auto& program = native.get([this]() -> std::optional<detail::Pcre2Program> {
    std::size_t offset = 0;
    auto compiled = detail::Pcre2Program::compile(native_pattern, offset);
    if (!compiled || compiled->group_count() != groups) return std::nullopt;
    return std::move(*compiled);
  });
  return program ? &*program : nullptr;
}

const detail::Pcre2Program* Regex::Impl::ascii_program(Engine engine) const {
  // An ASCII text is never divergent: its natural program is the native one where there is one.
  const bool natural = native_differs ? engine == Engine::pcre2_native && native_program()
                                      : engine == Engine::pcre2_exact || engine == Engine::pcre2_native;
  if (!natural) return nullptr;
  const auto& program = ascii.get([this]() -> std::optional<detail::Pcre2Program> {
    const auto source = detail::byte_translation(native_differs ? native_pattern : exact_pattern);
    if (!source) return std::nullopt;
    std::size_t offset = 0;
    auto compiled = detail::Pcre2Program::compile(*source, offset, detail::Pcre2Program::Reading::bytes);
    if (!compiled || compiled->group_count() != groups || compiled->group_names() != exact.group_names()) {
      return std::nullopt;
    }
    return std::move(*compiled);
  });
  return program ? &*program : nullptr;
}

const BoundaryPrograms& Regex::Impl::boundary_programs() const {
  return boundaries.get([this] { return regex::boundary_programs(boundary_pattern, groups, names); });
}

std::optional<std::string_view> Match::group(std::size_t index) const {
  if (index >= size()) return std::nullopt;
  std::size_t s = spans_[2 * index];
  std::size_t e = spans_[2 * index + 1];
  if (s == npos || e == npos) return std::nullopt;
  return text_.substr(s, e - s);
}

std::optional<std::string_view> Match::group(std::string_view name) const {
  if (!regex_) return std::nullopt;
  auto index = regex_->group_index(name);
  if (!index) return std::nullopt;
  return group(*index);
}

Regex::Regex(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), serial_(next_serial.fetch_add(1, std::memory_order_relaxed)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern) {
  auto impl = build(pattern);
  if (!impl) return make_error(impl.error());
  return Regex(std::move(*impl));
}

std::size_t Regex::group_count() const { return impl_->groups; }

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
  auto it = impl_->names.find(name);
  if (it == impl_->names.end()) return std::nullopt;
  return it->second;
}

bool Regex::search(std::string_view text, std::size_t from, Match& match) const {
  text = addressed(text);
  const detail::PaddedText padded(text);
  SearchState state;
  if (impl_->prefilter && prefilter_holds(*impl_->prefilter, detail::scan_text(text))) {
    if (!detail::RegexAccess::windowed_search(*this, impl_->engine_for(text), text, from, match.spans_, state)) {
      return false;
    }
  } else if (!impl_->search(impl_->engine_for(text), text, from, match.spans_, state)) {
    return false;
  }
  match.text_ = text;
  match.regex_ = this;
  return true;
}

namespace detail {

// Visits the matches that `search(pos, spans, state)` finds from left to right. An empty match
// is stepped past by one character; one that starts where the previous match ended is skipped.
template <class Search>
void step_through_matches(const Regex& regex, std::string_view text, SearchState& state, Search&& search,
                          const std::function<bool(const Match&)>& visit) {
  Match m;
  RegexAccess::bind(m, regex, text);
  std::size_t pos = 0;
  std::size_t last_end = Match::npos;
  while (search(pos, RegexAccess::spans(m), state)) {
    if (m.start() == m.end()) {
      pos = next_char(text, m.end());
      if (m.end() == last_end) continue;
    } else {
      pos = m.end();
    }
    last_end = m.end();
    if (!visit(m)) break;
  }
}

void RegexAccess::for_each_match(const Regex& regex, Engine engine, std::string_view text,
                                 const std::function<bool(const Match&)>& visit, unsigned* give_ups,
                                 bool ascii_text) {
  text = addressed(text);
  const PaddedText padded(text);
  SearchState state;
  state.ascii_text = ascii_text;
  step_through_matches(
      regex, text, state,
      [&](std::size_t pos, Spans& spans, SearchState& st) { return regex.impl_->search(engine, text, pos, spans, st); },
      visit);
  if (give_ups) *give_ups = state.give_ups;
}

bool RegexAccess::windowed_search(const Regex& regex, Engine engine, std::string_view text, std::size_t from,
                                  Spans& spans, SearchState& state) {
  const Regex::Impl& impl = *regex.impl_;
  std::size_t first = 0;
  std::size_t last = 0;
  while (from <= text.size() && impl.prefilter->next_window(text, from, first, last, state.windows)) {
    const std::size_t run_end = impl.recalls_windows ? state.windows.run_end : 0;
    switch (impl.search_window(engine, text, first, last, run_end, spans, state)) {
      case Regex::Impl::Found::match: return true;
      case Regex::Impl::Found::none_anywhere: return false;
      case Regex::Impl::Found::none_until_limit: break;
    }
    // No match starts in [from, last].
    from = next_char(text, last);
  }
  return false;
}

void RegexAccess::for_each_windowed_match(const Regex& regex, Engine engine, std::string_view text,
                                          const std::function<bool(const Match&)>& visit,
                                          const std::vector<std::size_t>* listed, bool ascii_text) {
  text = addressed(text);
  const PaddedText padded(text);
  SearchState state;
  state.windows.listed = listed;
  state.windows.ascii = ascii_text;
  state.ascii_text = ascii_text;
  // Every match holds its witness, so none is empty; should one be, it is stepped past as in a
  // plain search.
  step_through_matches(
      regex, text, state,
      [&](std::size_t pos, Spans& spans, SearchState& st) {
        return windowed_search(regex, engine, text, pos, spans, st);
      },
      visit);
}

bool RegexAccess::has_native(const Regex& regex) { return regex.impl_->native_program() != nullptr; }

std::string RegexAccess::prefilter_plan(const Regex& regex) {
  return regex.impl_->prefilter ? regex.impl_->prefilter->describe() : std::string();
}

Engine RegexAccess::engine_for(const Regex& regex, std::string_view text) {
  return regex.impl_->engine_for(addressed(text));
}

bool RegexAccess::re2_exact(const Regex& regex) { return regex.impl_->re2_exact(); }

const Prefilter* RegexAccess::prefilter(const Regex& regex) {
  return regex.impl_->prefilter ? &*regex.impl_->prefilter : nullptr;
}

}  // namespace detail

bool Regex::surely_unmatched(std::string_view text, TextFacts& f) const {
  if (!f.witnesses_) return false;
  f.learn(text);
  // No witness, no match; the set knows whether the prefilter holds for the text.
  return f.witnesses_->surely_absent(serial_, text, {f.divergent_, f.folds_to_ascii_, f.well_formed_});
}

void Regex::visit_matches(std::string_view text, Visitor visit, void* context, TextFacts* facts,
                          bool checked) const {
  text = addressed(text);
  TextFacts local;
  TextFacts& f = facts ? *facts : local;
  if (!checked && surely_unmatched(text, f)) return;
  if (impl_->native_differs || impl_->prefilter) f.learn(text);
  const Engine engine = impl_->native_differs && !f.divergent_ ? Engine::pcre2_native : Engine::pcre2_exact;
  const bool ascii = f.known_ && f.ascii_;
  auto each = [&](const Match& m) { return visit(context, m); };
  if (impl_->prefilter && prefilter_holds(*impl_->prefilter, {f.divergent_, f.folds_to_ascii_, f.well_formed_})) {
    const std::vector<std::size_t>* listed = f.witnesses_ ? f.witnesses_->positions(serial_, text) : nullptr;
    if (listed && listed->empty()) return;
    detail::RegexAccess::for_each_windowed_match(*this, engine, text, each, listed, ascii);
  } else {
    detail::RegexAccess::for_each_match(*this, engine, text, each, nullptr, ascii);
  }
}

void TextFacts::learn(std::string_view text) {
  if (known_) return;
  const detail::TextScan scan = detail::scan_text(text);
  divergent_ = scan.divergent;
  folds_to_ascii_ = scan.folds_to_ascii;
  well_formed_ = scan.well_formed;
  ascii_ = scan.ascii;
  known_ = true;
}

void TextFacts::note_inserted(std::string_view piece) {
  if (!known_) return;
  // ASCII is well-formed, and neither diverges nor folds to ASCII from beyond it.
  unsigned char bits = 0;
  for (const char c : piece) bits |= static_cast<unsigned char>(c);
  if (bits < 0x80) return;
  const detail::TextScan scan = detail::scan_text(piece);
  inserted_beyond_ascii_ = true;
  inserted_divergent_ = inserted_divergent_ || scan.divergent;
  inserted_folds_to_ascii_ = inserted_folds_to_ascii_ || scan.folds_to_ascii;
  inserted_ill_formed_ = inserted_ill_formed_ || !scan.well_formed;
}

TextFacts::TextFacts() = default;
TextFacts::TextFacts(TextFacts&&) noexcept = default;
TextFacts& TextFacts::operator=(TextFacts&&) noexcept = default;
TextFacts::~TextFacts() = default;

void TextFacts::reset() {
  forget_characters();
  if (witnesses_) witnesses_->forget();
}

std::size_t TextFacts::room() const { return witnesses_ ? witnesses_->room() : 0; }

void TextFacts::use_witnesses(const std::shared_ptr<const WitnessSet>& set) {
  if (set && witnesses_ && witnesses_->uses(*set)) witnesses_->forget();
  else if (set) witnesses_ = std::make_unique<detail::WitnessIndex>(set);
  else witnesses_.reset();
}

void TextFacts::note_replacement(std::size_t start, std::size_t end, std::size_t length) {
  if (witnesses_) witnesses_->note_replacement(start, end, length);
}

void TextFacts::characters_replaced() {
  // In well-formed text every match starts and ends between characters, so the new text holds
  // the characters of the old one that were kept and those of the pieces, and no others.
  if (known_ && well_formed_ && !inserted_ill_formed_) {
    divergent_ = divergent_ || inserted_divergent_;
    folds_to_ascii_ = folds_to_ascii_ || inserted_folds_to_ascii_;
    ascii_ = ascii_ && !inserted_beyond_ascii_;
    inserted_divergent_ = inserted_folds_to_ascii_ = inserted_beyond_ascii_ = false;
  } else {
    forget_characters();
  }
}

void TextFacts::matches_replaced() {
  characters_replaced();
  if (witnesses_) witnesses_->forget();
}

void TextFacts::matches_replaced(std::string_view text) {
  characters_replaced();
  if (witnesses_) witnesses_->replaced(text);
}

std::uint64_t Regex::count(std::string_view text) const {
  std::uint64_t n = 0;
  for_each_match(text, [&](const Match&) {
    ++n;
    return true;
  });
  return n;
}

namespace {

// Expands a template for the matches of one call: the first match reads it as it goes, and the
// template is read once for all the matches after it.
class TemplateExpansion {
 public:
  TemplateExpansion(const Regex& regex, std::string_view tmpl) : regex_(regex), tmpl_(tmpl) {}
  void expand(const Match& match, std::string& out) {
    if (!first_done_) {
      first_done_ = true;
      expand_template(match, tmpl_, out);
      return;
    }
    if (!compiled_) compiled_.emplace(regex_, tmpl_);
    compiled_->expand(match, out);
  }

 private:
  const Regex& regex_;
  std::string_view tmpl_;
  bool first_done_ = false;
  std::optional<detail::CompiledTemplate> compiled_;
};

}  // namespace

std::string Regex::replace_all(std::string_view text, std::string_view replacement, std::uint64_t* replaced) const {
  const bool literal = replacement.find('$') == std::string_view::npos;
  TemplateExpansion expansion(*this, replacement);
  std::string out;
  std::size_t last = 0;
  std::uint64_t n = 0;
  for_each_match(text, [&](const Match& m) {
    out.append(text.substr(last, m.start() - last));
    if (literal) out.append(replacement);
    else expansion.expand(m, out);
    last = m.end();
    ++n;
    return true;
  });
  out.append(text.substr(last));
  if (replaced) *replaced = n;
  return out;
}

namespace {

// Visits every match of `regex`, hands each to `write` with its replacement (expanded unless the
// replacement is literal) and notes in `facts` what a write put in place of a match. The caller
// notes a literal replacement once, when the text changed; it has asked surely_unmatched already.
template <class Write>
std::uint64_t write_replacements(const Regex& regex, std::string_view text, std::string_view replacement, bool literal,
                                 TextFacts& facts, Write&& write) {
  std::uint64_t count = 0;
  std::string piece;
  TemplateExpansion expansion(regex, replacement);
  detail::RegexAccess::for_each_unruled_match(regex, text, facts, [&](const Match& m) {
    ++count;
    std::string_view written = replacement;
    if (!literal) {
      piece.clear();
      expansion.expand(m, piece);
      written = piece;
    }
    if (write(m, written)) {
      facts.note_replacement(m.start(), m.end(), written.size());
      if (!literal) facts.note_inserted(written);
    }
    return true;
  });
  return count;
}

}  // namespace

Regex::Replaced Regex::replace_all_into(std::string_view text, std::string_view replacement, std::string& out,
                                        TextFacts& facts) const {
  if (surely_unmatched(addressed(text), facts)) return {};
  const bool literal = replacement.find('$') == std::string_view::npos;
  Replaced result;
  CopyOnChange copy(text, out);
  const auto reserve = [&](std::string& buffer) {
    if (buffer.capacity() >= text.size()) return;
    // The buffer is empty here: its old room goes first, so that growing does not double it.
    std::string().swap(buffer);
    buffer.reserve(text.size() + text.size() / 16 + replacement.size());
  };
  result.count = write_replacements(*this, text, replacement, literal, facts,
                                    [&](const Match& m, std::string_view written) { return copy.replace(m, written, reserve); });
  result.changed = copy.finish();
  if (result.changed) {
    if (literal) facts.note_inserted(replacement);
    facts.matches_replaced(out);
  }
  return result;
}

namespace {

// The body of replace_all_in once the facts leave a match possible: kept apart, so that the many
// calls the facts answer at once cost no more than the question.
[[gnu::noinline]] Regex::Replaced splice_replacements(const Regex& regex, std::string& text,
                                                      std::string_view replacement, std::string& spare,
                                                      TextFacts& facts) {
  const bool literal = replacement.find('$') == std::string_view::npos;
  Regex::Replaced result;
  const std::size_t size = text.size();
  SpliceOnChange splice(text, spare, [size, &replacement](std::string& buffer) {
    if (buffer.capacity() >= size) return;
    std::string().swap(buffer);
    buffer.reserve(size + size / 16 + replacement.size());
  });
  result.count = write_replacements(regex, text, replacement, literal, facts,
                                    [&](const Match& m, std::string_view written) { return splice.replace(m, written); });
  result.changed = splice.finish();
  if (result.changed) {
    if (literal) facts.note_inserted(replacement);
    facts.matches_replaced(text);
  }
  return result;
}

}  // namespace

Regex::Replaced Regex::replace_all_in(std::string& text, std::string_view replacement, std::string& spare,
                                      TextFacts& facts) const {
  if (surely_unmatched(addressed(text), facts)) return {};
  return splice_replacements(*this, text, replacement, spare, facts);
}

std::string Regex::replace_first_literal(std::string_view text, std::string_view literal) const {
  Match m;
  if (!search(text, 0, m)) return std::string(text);
  std::string out(text.substr(0, m.start()));
  out.append(literal);
  out.append(text.substr(m.end()));
  return out;
}

}  // namespace mv::regex
