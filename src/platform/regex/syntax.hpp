#pragma once
// The syntax of our dialect read once into a tree, and the small facts of it that every reading
// shares (the POSIX classes, UTF-8 sequence lengths). Internal to the regex unit.
//
// The tree keeps each node's place in the pattern, so that a walk over it can copy or rewrite the
// text it came from. `parse` reads the part of the dialect whose meaning the tree spells out and
// gives nothing for anything else (look-around, back-references, \c, \o and the like); `read`
// gives a tree for every pattern, with explicit nodes for what only the engines judge.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::regex::detail::syntax {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Length of the UTF-8 sequence that starts with `lead` (1 for a byte that starts none).
std::size_t sequence_length(unsigned char lead);
inline std::size_t sequence_length(char lead) { return sequence_length(static_cast<unsigned char>(lead)); }

// A POSIX class such as [:alpha:]: an ASCII set, in ascending ranges.
struct PosixClass {
  std::string_view name;
  Ranges ranges;
};

// The class of that name, or nullptr.
const PosixClass* posix_class(std::string_view name);

// What the readings know of a Unicode property such as \p{Lu}.
struct Property {
  std::string_view name;
  // Every character of it is a word character (a letter, mark, decimal digit or connector).
  bool word = false;
  // `ascii` holds its ASCII members, and they are closed under ASCII case.
  bool ascii_known = false;
  Ranges ascii;
};

// The property of that name among those the readings know, or nullptr.
const Property* property(std::string_view name);

// The maximum of a repetition without limit.
inline constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

// Length of a counted quantifier {n}, {n,} or {n,m} at `pos`, or 0 when there is none; `lo` and
// `hi` its bounds (each at most 1000000; hi kUnbounded for {n,}).
std::size_t counted_quantifier(std::string_view pattern, std::size_t pos, std::size_t& lo, std::size_t& hi);

// One member of a bracketed class.
struct ClassItem {
  enum class Kind {
    range,         // lo..hi; one character when lo == hi
    posix,         // [:name:] or [:^name:]
    class_escape,  // \d \w \s \D \W \S
    property,      // \p{name} or \P{name}
    escape,        // (read only) an escape the tree does not spell out: `letter`
  };
  Kind kind = Kind::range;
  std::size_t begin = 0, end = 0;  // where the member stands in the pattern
  char32_t lo = 0, hi = 0;
  char letter = 0;  // class_escape: d w s D W S; property: p or P; escape: the letter after '\'
  // range: the letter after the backslash where an end is written as an escape, else 0.
  char lo_escape = 0, hi_escape = 0;
  bool dash = false;    // range: written lo-hi, with the '-' at `dash_at`
  std::size_t dash_at = 0;
  bool quoted = false;  // range: a character of \Q...\E
  bool negated = false;
  std::string_view name;  // posix (read keeps names that are no class) and property
};

struct Node {
  enum class Kind : unsigned char {
    literal,        // one character: `cp`; `letter` the one after '\' where written as an escape
    dot,            // .
    class_escape,   // \d \w \s \D \W \S: `letter`
    property,       // \p or \P (`letter`) with `name`
    char_class,     // [...]: `negated`, `items`
    assertion,      // \b \B \A \z \Z \G: `letter`
    line_start,     // ^
    line_end,       // $
    quoted,         // \Q...\E: literal kids
    group,          // (...): `group`, `name`, `flags`, one kid
    flags,          // (?flags): `flags`, for the rest of the enclosing group
    alternation,    // two or more kids
    concatenation,  // any number of kids
    repetition,     // one kid, `min` to `max` times
    // Only from `read`:
    escape,         // an escape the tree does not spell out (\c, \o, \N, \K...): `letter`
    back_reference, // \1 to \9, \g, \k, (?P=
    error,          // text that fits no shape: a stray quantifier or ')', an unclosed class, an
                    // unknown group opener, a broken escape; the pattern goes on after it
  };
  // look_ahead and look_behind (negated for ! forms) come only from `read`.
  enum class Group : unsigned char { capturing, named, non_capturing, atomic, flagged, look_ahead, look_behind };

  // The small fields first, so that a node takes no padding.
  Kind kind = Kind::concatenation;
  Group group = Group::capturing;
  char letter = 0;
  bool negated = false;
  bool lazy = false, possessive = false;
  bool closed = true;  // group: false when the pattern ends inside it (only from `read`)
  char32_t cp = 0;
  std::size_t begin = 0, end = 0;  // where the node stands in the pattern
  std::string_view name;
  std::string_view flags;  // the letters between (? and : or ), e.g. "i-s"
  std::size_t min = 0, max = 0;  // repetition; max may be kUnbounded
  std::vector<ClassItem> items;
  std::vector<Node> kids;
};

// The tree of a pattern, or nothing when it holds anything the tree does not spell out.
std::optional<Node> parse(std::string_view pattern);

// The tree of any pattern: where `parse` gives nothing, the tree holds escape and error nodes,
// look-around groups, unclosed groups, unknown POSIX names, counted repetitions whose bounds are
// out of order and stacked ones. Group flags may be any ASCII letters.
Node read(std::string_view pattern);
// The same, with `strict` set when the tree is also the one `parse` gives, so that a caller that
// needs both reads the pattern once.
Node read(std::string_view pattern, bool& strict);

}  // namespace mv::regex::detail::syntax
