#pragma once
// The two engines behind Regex, each over a pattern already translated for it. Internal to the
// regex unit.
//
// PCRE2 (JIT) does every search first, over a window of a few kilobytes at a time; it runs under
// a low match limit, so it gives up within about a millisecond on input that makes it backtrack
// without end, and the window bounds how much text each backtracking step can read. RE2, which
// runs in linear time, then does that one search from the same offset (and any search that needs
// more text than the largest window), and PCRE2 goes on after it.
//
// Where RE2's answer for such a search can differ from PCRE2's:
// - \b and \B that the boundary rewrite (pattern_translation.hpp) cannot write out see only
//   ASCII letters, digits and '_' as word characters, so next to any other letter, mark, digit
//   or connector punctuation a boundary may be found or missed; a written-out boundary next to
//   an ill-formed sequence is missed;
// - \p{Script} is the Script property (PCRE2: Script_Extensions);
// - (?i) also folds \p{Lu}, \p{Ll} and \p{Lt} (PCRE2 leaves them as they are);
// - a capture group in a loop whose last round matched the empty text keeps the text of the
//   round before (PCRE2: the empty text); the match itself is the same;
// - ill-formed sequences that decode to surrogates or to code points above U+10FFFF are
//   characters to RE2 and barriers to PCRE2;
// - the two libraries' Unicode tables may be of different versions.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace mv::regex::detail {

// Group spans of a match: start and end of group 0, group 1, ...; npos for a group that took no
// part in the match.
using Spans = std::vector<std::size_t>;

// `partial`: the search reached the end of the part of the text it was given, so the rest of the
// text could decide it.
enum class Outcome { match, no_match, partial, gave_up };

class Pcre2Program {
 public:
  // How a program reads its texts: as UTF-8 with Unicode classes (ill-formed sequences are
  // barriers), or as bytes with ASCII classes, which is the same on a text of ASCII alone.
  enum class Reading { utf8, bytes };

  // On failure the error is PCRE2's message; `error_offset` receives the offset it names.
  static Result<Pcre2Program> compile(std::string_view pattern, std::size_t& error_offset,
                                      Reading reading = Reading::utf8);

  Pcre2Program(Pcre2Program&&) noexcept;
  Pcre2Program& operator=(Pcre2Program&&) noexcept;
  ~Pcre2Program();

  std::size_t group_count() const { return groups_; }
  std::map<std::string, std::size_t> group_names() const;

  static constexpr std::size_t no_start_limit = static_cast<std::size_t>(-1);

  // Leftmost-first search from `from` within text[0, end) (the text before `from` is context) for
  // a match that starts at or before `start_limit`; gives up when a limit is reached. With `end`
  // short of the text's end, a search that reads up to `end` is partial instead of matching or
  // failing there. `brief` searches give up after far fewer backtracking steps.
  Outcome search(std::string_view text, std::size_t from, std::size_t end, Spans& spans,
                 std::size_t start_limit = no_start_limit, bool brief = false) const;

 private:
  struct Code;
  explicit Pcre2Program(std::unique_ptr<Code> code, std::size_t groups);
  std::unique_ptr<Code> code_;
  std::size_t groups_ = 0;
};

// PCRE2's JIT code for \b and \B reads the byte after the end of a text whose last character is
// ill-formed. While a `PaddedText` for a text lives, PCRE2 searches of that text on its thread
// read a copy followed by NUL bytes, so they read nothing past the text's end and answer as for
// a text held in a std::string. Any other text is left as it is and costs nothing.
class PaddedText {
 public:
  explicit PaddedText(std::string_view text) : text_(text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80) pad();
  }
  ~PaddedText() {
    if (padded_) innermost_ = outer_;
  }
  PaddedText(const PaddedText&) = delete;
  PaddedText& operator=(const PaddedText&) = delete;

  // The bytes that a search of `text` reads.
  static const char* subject(std::string_view text) { return innermost_ ? padded_subject(text) : text.data(); }

 private:
  void pad();
  static const char* padded_subject(std::string_view text);

  inline static thread_local PaddedText* innermost_ = nullptr;
  std::string_view text_;
  std::string copy_;
  PaddedText* outer_ = nullptr;
  bool padded_ = false;
};

class Re2Program {
 public:
  // On failure the error is RE2's message.
  static Result<Re2Program> compile(std::string_view pattern);

  Re2Program(Re2Program&&) noexcept;
  Re2Program& operator=(Re2Program&&) noexcept;
  ~Re2Program();

  std::size_t group_count() const;
  std::map<std::string, std::size_t> group_names() const;

  bool search(std::string_view text, std::size_t from, Spans& spans) const;

 private:
  struct Code;
  explicit Re2Program(std::unique_ptr<Code> code);
  std::unique_ptr<Code> code_;
};

}  // namespace mv::regex::detail
