#include "platform/regex/regex.hpp"

#include <map>

#include "platform/regex/engines.hpp"
#include "platform/regex/pattern_translation.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/word_chars.hpp"

namespace mv::regex {

using detail::Engine;
using detail::Outcome;

struct Regex::Impl {
  detail::Pcre2Program exact;
  // Present when the pattern uses \w, \s, \b or their negations: the same pattern with PCRE2's
  // built-in classes, for texts on which they agree with ours.
  std::optional<detail::Pcre2Program> native;
  detail::Re2Program fallback;
  std::size_t groups = 0;
  std::map<std::string, std::size_t, std::less<>> names;

  // The engine for a text that is searched from the start of a public call.
  Engine engine_for(std::string_view text) const {
    return native && !detail::has_divergent_chars(text) ? Engine::pcre2_native : Engine::pcre2_exact;
  }

  bool search(Engine engine, std::string_view text, std::size_t from, detail::Spans& spans) const {
    if (from > text.size()) return false;
    if (engine != Engine::re2) {
      const detail::Pcre2Program& program = engine == Engine::pcre2_native && native ? *native : exact;
      switch (program.search(text, from, spans)) {
        case Outcome::match: return true;
        case Outcome::no_match: return false;
        case Outcome::gave_up: break;
      }
    }
    return fallback.search(text, from, spans);
  }
};

namespace {

// Engines cannot search a text without an address.
std::string_view addressed(std::string_view text) {
  static const char kEmpty[] = "";
  return text.data() ? text : std::string_view(kEmpty, 0);
}

std::size_t next_char(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

Result<Regex::Impl> build(std::string_view pattern) {
  auto translated = detail::translate_pattern(pattern);
  if (!translated) return make_error(translated.error());
  std::size_t offset = 0;
  auto exact = detail::Pcre2Program::compile(translated->exact, offset);
  if (!exact) {
    return make_error(exact.error() + " at offset " + std::to_string(translated->original_offset(offset)));
  }
  auto fallback = detail::Re2Program::compile(translated->re2);
  if (!fallback) return make_error(fallback.error());
  if (fallback->group_count() != exact->group_count() || fallback->group_names() != exact->group_names()) {
    return make_error("the pattern's groups are read differently by the two matching engines");
  }
  Regex::Impl impl{std::move(*exact), std::nullopt, std::move(*fallback), 0, {}};
  if (translated->native_differs) {
    auto native = detail::Pcre2Program::compile(translated->native, offset);
    if (native && native->group_count() == impl.exact.group_count()) impl.native = std::move(*native);
  }
  impl.groups = impl.exact.group_count();
  for (auto& [name, index] : impl.exact.group_names()) impl.names.emplace(name, index);
  return impl;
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
  auto impl = build(pattern);
  if (!impl) return make_error(impl.error());
  return Regex(std::make_unique<Impl>(std::move(*impl)));
}

std::size_t Regex::group_count() const { return impl_->groups; }

std::optional<std::size_t> Regex::group_index(std::string_view name) const {
  auto it = impl_->names.find(name);
  if (it == impl_->names.end()) return std::nullopt;
  return it->second;
}

bool Regex::search(std::string_view text, std::size_t from, Match& match) const {
  text = addressed(text);
  if (!impl_->search(impl_->engine_for(text), text, from, match.spans_)) return false;
  match.text_ = text;
  match.regex_ = this;
  return true;
}

namespace detail {

void RegexAccess::for_each_match(const Regex& regex, Engine engine, std::string_view text,
                                 const std::function<bool(const Match&)>& visit) {
  text = addressed(text);
  Match m;
  m.text_ = text;
  m.regex_ = &regex;
  std::size_t pos = 0;
  std::size_t last_end = Match::npos;
  while (regex.impl_->search(engine, text, pos, m.spans_)) {
    if (m.start() == m.end()) {
      // Step past an empty match by one character; one that starts where the previous match
      // ended is skipped.
      pos = next_char(text, m.end());
      if (m.end() == last_end) continue;
    } else {
      pos = m.end();
    }
    last_end = m.end();
    if (!visit(m)) return;
  }
}

bool RegexAccess::has_native(const Regex& regex) { return regex.impl_->native.has_value(); }

}  // namespace detail

void Regex::visit_matches(std::string_view text, Visitor visit, void* context) const {
  detail::RegexAccess::for_each_match(*this, impl_->engine_for(addressed(text)), text,
                                      [&](const Match& m) { return visit(context, m); });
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

}  // namespace mv::regex
