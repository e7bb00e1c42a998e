#include "platform/regex/engines.hpp"

#include "platform/unicode/utf8.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>

namespace mv::regex::detail {

namespace {

// Backtracking steps per start position before PCRE2 gives a search up: about 0.4 ms with JIT,
// a few ms without.
constexpr std::uint32_t kMatchLimit = 100'000;
// For a search over the whole rest of a text, where one step may read all of it.
constexpr std::uint32_t kBriefMatchLimit = 200;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

// Invalid UTF-8 in a text is a barrier that no match crosses; the text needs no UTF check, so a
// search from an offset does not re-read the text before it.
// A search may be told the last offset where its match may start.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY |
                                          PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT;
// The same for bytes: no UTF, and the classes of ASCII; a pattern cannot turn UTF on itself.
constexpr std::uint32_t kByteCompileOptions = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY |
                                              PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT;

std::string message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Per-thread search scratch: match data, match context (with the limit) and JIT stack.
struct Scratch {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  std::size_t start_limit = Pcre2Program::no_start_limit;
  std::uint32_t match_limit = kMatchLimit;

  Scratch() {
    context = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (!context || !jit_stack) throw std::bad_alloc();
    pcre2_jit_stack_assign(context, nullptr, jit_stack);
    pcre2_set_match_limit(context, kMatchLimit);
  }
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  pcre2_match_data* match_data(std::size_t pairs) {
    if (pairs > data_pairs) {
      pcre2_match_data_free(data);
      data_pairs = 0;
      data = pcre2_match_data_create(static_cast<std::uint32_t>(pairs), nullptr);
      if (!data) throw std::bad_alloc();
      data_pairs = pcre2_get_ovector_count(data);
    }
    return data;
  }
  std::size_t data_pairs = 0;  // that `data` holds
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

bool ends_ill_formed(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text.back()) < 0x80) return false;
  const std::size_t start = unicode::last_sequence_start(text, text.size());
  return unicode::well_formed_length(text, start) != text.size() - start;
}

}  // namespace

struct Pcre2Program::Code {
  pcre2_code* code = nullptr;
  // JIT code is made on the first search, so a program that never searches costs no machine code.
  std::once_flag jit;
  // Set, after `jitted`, once `jit` has run.
  std::atomic<bool> ready{false};

  // Whether both JIT modes were made; it is written once, inside `jit`.
  bool jitted = false;
  ~Code() { pcre2_code_free(code); }

  // Without JIT code (JIT unavailable or out of memory) the interpreter runs the same pattern.
  int match(PCRE2_SPTR subject, std::size_t end, std::size_t from, std::uint32_t options, pcre2_match_data* data,
            pcre2_match_context* context) {
    if (!ready.load(std::memory_order_acquire)) {
      std::call_once(jit, [this] { jitted = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0; });
      ready.store(true, std::memory_order_release);
    }
    // The JIT entry skips pcre2_match's checks of the arguments, which hold here.
    if (jitted) return pcre2_jit_match(code, subject, end, from, options, data, context);
    return pcre2_match(code, subject, end, from, options, data, context);
  }
};

Pcre2Program::Pcre2Program(std::unique_ptr<Code> code, std::size_t groups) : code_(std::move(code)), groups_(groups) {}
Pcre2Program::Pcre2Program(Pcre2Program&&) noexcept = default;
Pcre2Program& Pcre2Program::operator=(Pcre2Program&&) noexcept = default;
Pcre2Program::~Pcre2Program() = default;

Result<Pcre2Program> Pcre2Program::compile(std::string_view pattern, std::size_t& error_offset, Reading reading) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (!context) throw std::bad_alloc();
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* raw = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  reading == Reading::bytes ? kByteCompileOptions : kCompileOptions, &error, &offset,
                                  context);
  pcre2_compile_context_free(context);
  if (!raw) {
    error_offset = offset;
    return make_error(message(error));
  }
  auto code = std::make_unique<Code>();
  code->code = raw;
  std::uint32_t captures = 0;
  pcre2_pattern_info(raw, PCRE2_INFO_CAPTURECOUNT, &captures);
  return Pcre2Program(std::move(code), captures);
}

std::map<std::string, std::size_t> Pcre2Program::group_names() const {
  std::uint32_t count = 0;
  std::uint32_t entry_size = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code_->code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code_->code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
  pcre2_pattern_info(code_->code, PCRE2_INFO_NAMETABLE, &table);
  std::map<std::string, std::size_t> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entry_size;
    std::size_t number = (static_cast<std::size_t>(entry[0]) << 8) | entry[1];
    names.emplace(reinterpret_cast<const char*>(entry + 2), number);
  }
  return names;
}

void PaddedText::pad() {
  if (!ends_ill_formed(text_)) return;
  copy_.reserve(text_.size() + 8);
  copy_.assign(text_);
  copy_.append(8, '\0');
  outer_ = innermost_;
  innermost_ = this;
  padded_ = true;
}

const char* PaddedText::padded_subject(std::string_view text) {
  for (const PaddedText* p = innermost_; p; p = p->outer_) {
    if (p->text_.data() == text.data() && p->text_.size() == text.size()) return p->copy_.data();
  }
  return text.data();
}

Outcome Pcre2Program::search(std::string_view text, std::size_t from, std::size_t end, Spans& spans,
                             std::size_t start_limit, bool brief) const {
  // pcre2_match refuses such an offset; the JIT entry does not check it.
  if (from > end) return Outcome::gave_up;
  Scratch& s = scratch();
  const std::uint32_t match_limit = brief ? kBriefMatchLimit : kMatchLimit;
  if (match_limit != s.match_limit) {
    pcre2_set_match_limit(s.context, match_limit);
    s.match_limit = match_limit;
  }
  pcre2_match_data* data = s.match_data(groups_ + 1);
  if (start_limit != s.start_limit) {
    pcre2_set_offset_limit(s.context, start_limit == no_start_limit ? PCRE2_UNSET : start_limit);
    s.start_limit = start_limit;
  }
  // Hard partial matching: a search that touches `end` (a character, an assertion or the chance
  // of a longer match) stops there, so no answer depends on text that the search was not given.
  const std::uint32_t options = end < text.size() ? PCRE2_PARTIAL_HARD : 0;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(PaddedText::subject(text));
  int rc = code_->match(subject, end, from, options, data, s.context);
  if (rc == PCRE2_ERROR_NOMATCH) return Outcome::no_match;
  if (rc == PCRE2_ERROR_PARTIAL) return Outcome::partial;
  // Every other failure is a limit (match, depth, heap, JIT stack) or memory: the search is left
  // to the linear-time engine.
  if (rc < 0) return Outcome::gave_up;
  // The groups that took part are the first `rc`; PCRE2 marks one that did not as our unset.
  static_assert(sizeof(PCRE2_SIZE) == sizeof(std::size_t) && PCRE2_UNSET == static_cast<std::size_t>(-1));
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  const std::size_t set = std::min(static_cast<std::size_t>(rc), groups_ + 1);
  spans.resize(2 * (groups_ + 1));
  std::copy(ov, ov + 2 * set, spans.begin());
  std::fill(spans.begin() + static_cast<std::ptrdiff_t>(2 * set), spans.end(), static_cast<std::size_t>(-1));
  return Outcome::match;
}

}  // namespace mv::regex::detail
