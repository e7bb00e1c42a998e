#include "platform/regex/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <new>
#include <stdexcept>

namespace mv::regex {

struct Regex::Impl {
  pcre2_code* code = nullptr;
  std::size_t groups = 0;
  ~Impl() { pcre2_code_free(code); }
};

namespace {

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return "unknown error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Per-thread search scratch: match data, match context and JIT stack. Compiled patterns stay
// read-only, so any number of threads can search with one Regex at once.
struct Scratch {
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;

  Scratch() {
    context = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (!context || !jit_stack) throw std::bad_alloc();
    pcre2_jit_stack_assign(context, nullptr, jit_stack);
  }
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  pcre2_match_data* match_data(std::size_t pairs) {
    if (!data || pcre2_get_ovector_count(data) < pairs) {
      pcre2_match_data_free(data);
      data = pcre2_match_data_create(static_cast<uint32_t>(pairs), nullptr);
      if (!data) throw std::bad_alloc();
    }
    return data;
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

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

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view pattern) {
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX, &err,
                                   &offset, ctx);
  pcre2_compile_context_free(ctx);
  if (!code) return make_error(pcre2_message(err) + " at offset " + std::to_string(offset));
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto impl = std::make_unique<Impl>();
  impl->code = code;
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl->groups = captures;
  return Regex(std::move(impl));
}

std::size_t Regex::group_count() const { return impl_->groups; }

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
  std::string n(name);
  int r = pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  if (r < 0) return std::nullopt;
  return static_cast<std::size_t>(r);
}

bool Regex::search(std::string_view text, std::size_t from, Match& match) const {
  if (from > text.size()) return false;
  Scratch& s = scratch();
  pcre2_match_data* data = s.match_data(impl_->groups + 1);
  // The pattern is compiled for text that may hold invalid UTF-8, so no search re-checks the
  // text from its start offset (which made iterating over a long text quadratic).
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data,
                       s.context);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw std::runtime_error("regex search failed: " + pcre2_message(rc));
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  match.text_ = text;
  match.regex_ = this;
  match.spans_.assign(2 * (impl_->groups + 1), Match::npos);
  for (std::size_t i = 0; i < static_cast<std::size_t>(rc) && i <= impl_->groups; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    match.spans_[2 * i] = ov[2 * i];
    match.spans_[2 * i + 1] = ov[2 * i + 1];
  }
  return true;
}

std::uint64_t Regex::count(std::string_view text) const {
  std::uint64_t n = 0;
  for_each_match(text, [&](const Match&) {
    ++n;
    return true;
  });
  return n;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement, std::uint64_t* replaced) const {
  const bool literal = replacement.find('$') == std::string_view::npos;
  std::string out;
  std::size_t last = 0;
  std::uint64_t n = 0;
  for_each_match(text, [&](const Match& m) {
    out.append(text.substr(last, m.start() - last));
    if (literal) out.append(replacement);
    else expand_template(m, replacement, out);
    last = m.end();
    ++n;
    return true;
  });
  out.append(text.substr(last));
  if (replaced) *replaced = n;
  return out;
}

std::string Regex::replace_first_literal(std::string_view text, std::string_view literal) const {
  Match m;
  if (!search(text, 0, m)) return std::string(text);
  std::string out(text.substr(0, m.start()));
  out.append(literal);
  out.append(text.substr(m.end()));
  return out;
}

void expand_template(const Match& match, std::string_view tmpl, std::string& out) {
  auto is_name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  auto append_ref = [&](std::string_view ref) {
    bool digits = !ref.empty();
    for (char c : ref) digits = digits && c >= '0' && c <= '9';
    std::optional<std::string_view> g;
    if (digits) {
      std::size_t index = 0;
      for (char c : ref) {
        index = index * 10 + static_cast<std::size_t>(c - '0');
        if (index > match.size()) break;
      }
      g = match.group(index);
    } else {
      g = match.group(ref);
    }
    if (g) out.append(*g);
  };
  std::size_t i = 0;
  while (i < tmpl.size()) {
    char c = tmpl[i];
    if (c != '$' || i + 1 >= tmpl.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    char next = tmpl[i + 1];
    if (next == '$') {
      out.push_back('$');
      i += 2;
    } else if (next == '{') {
      std::size_t close = tmpl.find('}', i + 2);
      if (close == std::string_view::npos) {
        out.push_back('$');
        ++i;
      } else {
        append_ref(tmpl.substr(i + 2, close - i - 2));
        i = close + 1;
      }
    } else if (is_name_char(next)) {
      std::size_t j = i + 1;
      while (j < tmpl.size() && is_name_char(tmpl[j])) ++j;
      append_ref(tmpl.substr(i + 1, j - i - 1));
      i = j;
    } else {
      out.push_back('$');
      ++i;
    }
  }
}

}  // namespace mv::regex
