#pragma once
// The syntax of our dialect read once into a tree, and the small facts of it that every reading
// shares (the POSIX classes, UTF-8 sequence lengths). Internal to the regex unit.
//
// The tree keeps each node's place in the pattern, so that a walk over it can copy or rewrite the
// text it came from. `parse` reads the part of the dialect whose meaning the tree spells out and
// gives nothing for anything else (look-around, back-references, \c, \o and the like).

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
  };
  Kind kind = Kind::range;
  char32_t lo = 0, hi = 0;
  char letter = 0;  // class_escape: d w s D W S; property: p or P
  bool negated = false;
  std::string_view name;  // posix and property
};

struct Node {
  enum class Kind {
    literal,        // one character: `cp`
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
  };
  enum class Group { capturing, named, non_capturing, atomic, flagged };

  Kind kind = Kind::concatenation;
  std::size_t begin = 0, end = 0;  // where the node stands in the pattern
  char32_t cp = 0;
  char letter = 0;
  std::string_view name;
  std::string_view flags;  // the letters between (? and : or ), e.g. "i-s"
  Group group = Group::capturing;
  bool negated = false;
  std::vector<ClassItem> items;
  std::size_t min = 0, max = 0;  // repetition; max may be kUnbounded
  bool lazy = false, possessive = false;
  std::vector<Node> kids;
};

// The tree of a pattern, or nothing when it holds anything the tree does not spell out.
std::optional<Node> parse(std::string_view pattern);

}  // namespace mv::regex::detail::syntax
