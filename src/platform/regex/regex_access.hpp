#pragma once
// Access to Regex's engines for the regex unit itself and its tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/regex/engines.hpp"
#include "platform/regex/regex.hpp"

namespace mv::regex {
struct SearchState;
}

namespace mv::regex::detail {

class Prefilter;

enum class Engine {
  pcre2_exact,   // PCRE2 with our classes spelled out (RE2 when it gives up)
  pcre2_native,  // PCRE2 with its built-in classes (RE2 when it gives up)
  re2,           // RE2 alone
  pcre2_whole,   // PCRE2 with our classes over the whole text at once, no windows (RE2 when it gives up)
};

struct RegexAccess {
  // for_each_match with the given engine; `give_ups` receives the number of searches that PCRE2
  // gave up. `ascii_text`: the text holds no byte from 0x80 on, and PCRE2 may read it as bytes.
  static void for_each_match(const Regex& regex, Engine engine, std::string_view text,
                             const std::function<bool(const Match&)>& visit, unsigned* give_ups = nullptr,
                             bool ascii_text = false);
  // Whether the pattern has a variant with PCRE2's built-in classes.
  static bool has_native(const Regex& regex);
  // for_each_match that searches only the windows the pattern's prefilter allows; the regex must
  // have one.
  // `listed`, when given, holds every start of a witness literal in the text.
  static void for_each_windowed_match(const Regex& regex, Engine engine, std::string_view text,
                                      const std::function<bool(const Match&)>& visit,
                                      const std::vector<std::size_t>* listed = nullptr, bool ascii_text = false);
  static bool windowed_search(const Regex& regex, Engine engine, std::string_view text, std::size_t from,
                              Spans& spans, SearchState& state);
  // The prefilter's plan in words, or empty when the pattern has none.
  static std::string prefilter_plan(const Regex& regex);
  // The engine a public call picks for a text it searches from the start.
  static Engine engine_for(const Regex& regex, std::string_view text);
  // A number that no other compiled expression of the process has.
  static std::uint64_t serial(const Regex& regex) { return regex.serial_; }
  // The pattern's prefilter, or null.
  static const Prefilter* prefilter(const Regex& regex);
  // Whether RE2 alone gives exactly the answers of PCRE2 for the pattern.
  static bool re2_exact(const Regex& regex);
  // A match of `regex` over `text`, and the spans that a search fills in it.
  static void bind(Match& m, const Regex& regex, std::string_view text) {
    m.text_ = text;
    m.regex_ = &regex;
  }
  static Spans& spans(Match& m) { return m.spans_; }
  // for_each_match with facts that have already shown a witness may lie in the text.
  template <class F>
  static void for_each_unruled_match(const Regex& regex, std::string_view text, TextFacts& facts, F&& visit) {
    using Fn = std::remove_reference_t<F>;
    regex.visit_matches(
        text, [](void* context, const Match& m) -> bool { return (*static_cast<Fn*>(context))(m); },
        const_cast<void*>(static_cast<const void*>(std::addressof(visit))), &facts, true);
  }
};

}  // namespace mv::regex::detail
