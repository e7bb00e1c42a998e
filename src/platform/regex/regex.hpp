#pragma once
// The one regular-expression class the engine, the normalizers and the rule store use.
//
// Semantics: leftmost-first, non-overlapping, Unicode-aware (\d any decimal digit, \s any Unicode
// white space, \w a letter, mark, decimal digit or connector punctuation of any script, \b a
// boundary between \w and not \w, (?i) Unicode case folding); '.' excludes only the line feed
// unless (?s); ^ and $ match at the ends of the text unless (?m), where only the line feed ends a
// line (and ^ also matches after a final line feed); POSIX classes such as [[:alpha:]] are ASCII;
// a backslash before ASCII punctuation stands for that character. Look-around and back-references
// are rejected at compilation.
//
// Searches are safe on hostile input: no pattern and no text make a search run away, and no
// match is lost. Texts are UTF-8; an invalid byte sequence is a barrier that no match crosses.
// Compiled expressions are immutable and safe to use from many threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/result.hpp"

namespace mv::regex {

class Regex;
class WitnessSet;
namespace detail {
struct RegexAccess;
class WitnessIndex;
}

// Facts about one text that searches find out once and then reuse: hand the same object to every
// call on a text while the text stays unchanged, and reset it once the text changes.
//
// A text made from the one the facts describe by replacing whole matches of a search with other
// text need not be read again: note every piece written in place of a match, then call
// matches_replaced(), and the facts describe the new text (a text that is not well-formed UTF-8
// is read again, since a replacement may join its bytes into new characters).
//
// Facts given a witness set (witness_set.hpp) also hold where the witnesses of its members lie:
// keep them through a replacement by noting the place of every piece as well and handing the new
// text to matches_replaced.
class TextFacts {
 public:
  TextFacts();
  TextFacts(TextFacts&&) noexcept;
  TextFacts& operator=(TextFacts&&) noexcept;
  ~TextFacts();

  void reset();
  // Searches of the set's members with these facts take their witnesses from one scan of the text.
  // Facts that use the set already only forget the text.
  void use_witnesses(const std::shared_ptr<const WitnessSet>& set);
  void note_inserted(std::string_view piece);
  // text[start, end) gave way to a piece of `length` bytes; pieces come from left to right.
  void note_replacement(std::size_t start, std::size_t end, std::size_t length);
  // The witnesses are read again from the next text.
  void matches_replaced();
  // The noted replacements made `text`: the witnesses are read again only around the pieces.
  void matches_replaced(std::string_view text);

  // The bytes the facts hold for where witnesses lie, kept for the next text they are reset for.
  std::size_t room() const;

 private:
  friend class Regex;
  void forget_characters() {
    known_ = false;
    inserted_divergent_ = inserted_folds_to_ascii_ = inserted_ill_formed_ = inserted_beyond_ascii_ = false;
  }
  void characters_replaced();
  // Reads what the facts do not know yet of the characters of `text`.
  void learn(std::string_view text);
  bool known_ = false;
  bool divergent_ = false;
  bool folds_to_ascii_ = false;
  bool well_formed_ = true;
  bool ascii_ = false;
  bool inserted_divergent_ = false;
  bool inserted_beyond_ascii_ = false;
  bool inserted_folds_to_ascii_ = false;
  bool inserted_ill_formed_ = false;
  std::unique_ptr<detail::WitnessIndex> witnesses_;
};

// One match of a search: the spans of group 0 (the whole match) and of each capture group.
class Match {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t start() const { return spans_[0]; }
  std::size_t end() const { return spans_[1]; }
  std::string_view str() const { return text_.substr(start(), end() - start()); }

  // Number of groups including group 0.
  std::size_t size() const { return spans_.size() / 2; }
  // The text of a group, or nothing when the group does not exist or took no part in the match.
  std::optional<std::string_view> group(std::size_t index) const;
  std::optional<std::string_view> group(std::string_view name) const;

 private:
  friend class Regex;
  friend struct detail::RegexAccess;
  std::string_view text_;
  std::vector<std::size_t> spans_;
  const Regex* regex_ = nullptr;
};

class Regex {
 public:
  // Compiles a pattern; the error is the engine's description of the failure.
  static Result<Regex> compile(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // Number of capture groups, not counting group 0.
  std::size_t group_count() const;
  // The number of a named group, or nothing.
  std::optional<std::size_t> group_index(std::string_view name) const;

  // The leftmost-first match that starts at or after `from`, or false. The text before `from`
  // is context for ^, \b and the like. Each call reads the whole text once: to visit every match
  // use for_each_match.
  bool search(std::string_view text, std::size_t from, Match& match) const;

  // Visits every non-overlapping match from left to right; an empty match that starts where the
  // previous match ended is skipped. The visitor returns false to stop early.
  template <class F>
  void for_each_match(std::string_view text, F&& visit) const;
  template <class F>
  void for_each_match(std::string_view text, TextFacts& facts, F&& visit) const;

  // The number of matches for_each_match visits.
  std::uint64_t count(std::string_view text) const;

  // Every match replaced by the replacement, expanded per match as a template unless it holds no
  // '$'. `replaced` receives the number of matches.
  std::string replace_all(std::string_view text, std::string_view replacement, std::uint64_t* replaced = nullptr) const;

  // The same in one pass that copies nothing while every replacement equals the text it
  // replaces: `count` is the number of matches; when `changed`, `out` holds the new text (its old
  // content is dropped) and `facts` describe it, and otherwise the text stays as it is and `out`
  // is left alone.
  struct Replaced {
    std::uint64_t count = 0;
    bool changed = false;
  };
  Replaced replace_all_into(std::string_view text, std::string_view replacement, std::string& out,
                            TextFacts& facts) const;
  // The same with the new text written over `text` where it fits in its room; `spare` is taken
  // only when it does not, and holds nothing of use afterwards.
  Replaced replace_all_in(std::string& text, std::string_view replacement, std::string& spare,
                          TextFacts& facts) const;

  // The first match replaced by literal text.
  std::string replace_first_literal(std::string_view text, std::string_view literal) const;

  struct Impl;

 private:
  friend struct detail::RegexAccess;
  using Visitor = bool (*)(void* context, const Match& match);
  // `checked`: surely_unmatched was asked already, with these facts, and said no.
  void visit_matches(std::string_view text, Visitor visit, void* context, TextFacts* facts,
                     bool checked = false) const;
  // Whether the prefilter holds for the text the facts describe (learning them first if need be)
  // and the facts show that no witness of it lies there.
  bool surely_unmatched(std::string_view text, TextFacts& facts) const;

  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  // A number that no other compiled expression of the process has; kept beside the engines, so
  // that a search the facts rule out reads nothing else of them.
  std::uint64_t serial_ = 0;
};

// Appends the expansion of a replacement template for one match: $N and $name refer to groups
// (the longest run of ASCII letters, digits and '_'), ${name} names one explicitly, $$ is a '$';
// a missing group inserts nothing; any other '$' is copied.
void expand_template(const Match& match, std::string_view tmpl, std::string& out);

template <class F>
void Regex::for_each_match(std::string_view text, F&& visit) const {
  using Fn = std::remove_reference_t<F>;
  visit_matches(
      text, [](void* context, const Match& m) -> bool { return (*static_cast<Fn*>(context))(m); },
      const_cast<void*>(static_cast<const void*>(std::addressof(visit))), nullptr);
}

template <class F>
void Regex::for_each_match(std::string_view text, TextFacts& facts, F&& visit) const {
  using Fn = std::remove_reference_t<F>;
  visit_matches(
      text, [](void* context, const Match& m) -> bool { return (*static_cast<Fn*>(context))(m); },
      const_cast<void*>(static_cast<const void*>(std::addressof(visit))), &facts);
}

}  // namespace mv::regex
