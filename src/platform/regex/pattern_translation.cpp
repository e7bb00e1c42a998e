#include "platform/regex/pattern_translation.hpp"

#include "platform/regex/syntax.hpp"
#include "platform/unicode/unicode.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace mv::regex::detail {

namespace {

using syntax::Ranges;
using syntax::sequence_length;

constexpr std::string_view kLookAroundError = "look-around (look-ahead and look-behind) is not supported";
constexpr std::string_view kBackReferenceError = "back-references are not supported";

#define MV_WORD "\\p{L}\\p{M}\\p{Nd}\\p{Pc}"
constexpr std::string_view kWordBody = MV_WORD;
constexpr std::string_view kWordClass = "[" MV_WORD "]";
constexpr std::string_view kNotWordClass = "[^" MV_WORD "]";
constexpr std::string_view kBoundary =
    "(?:(?<=[" MV_WORD "])(?![" MV_WORD "])|(?<![" MV_WORD "])(?=[" MV_WORD "]))";
constexpr std::string_view kNotBoundary =
    "(?:(?<=[" MV_WORD "])(?=[" MV_WORD "])|(?<![" MV_WORD "])(?![" MV_WORD "]))";
#undef MV_WORD

const Ranges kWhiteSpace(unicode::kWhiteSpaceRanges.begin(), unicode::kWhiteSpaceRanges.end());

Ranges complement(const Ranges& set) {
  Ranges out;
  char32_t next = 0;
  for (auto [lo, hi] : set) {
    if (lo > next) out.emplace_back(next, lo - 1);
    next = hi + 1;
  }
  if (next <= 0x10FFFF) out.emplace_back(next, 0x10FFFF);
  return out;
}

std::string hex_escape(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(cp));
  return buf;
}

// The ranges written as the inside of a character class.
std::string class_body(const Ranges& set) {
  std::string out;
  for (auto [lo, hi] : set) {
    out += hex_escape(lo);
    if (hi != lo) out += "-" + hex_escape(hi);
  }
  return out;
}

bool is_ascii_punctuation(char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Which side of a word boundary a character stands on, where the pattern fixes it.
enum class Side { unknown, word, other };

Side ascii_side(char c) {
  bool word = (c >= '0' && c <= '9') || is_ascii_letter(c) || c == '_';
  return word ? Side::word : Side::other;
}

// The sides of the characters the tree's nodes match, where the pattern fixes them.

// A character written as an escape: \v and escaped ASCII punctuation are other characters.
Side escaped_side(char letter) { return letter == 'v' || is_ascii_punctuation(letter) ? Side::other : Side::unknown; }

Side class_escape_side(char letter) {
  if (letter == 'd' || letter == 'w') return Side::word;
  return letter == 's' || letter == 'W' ? Side::other : Side::unknown;
}

Side property_side(char letter, std::string_view name) {
  const syntax::Property* property = syntax::property(name);
  return letter == 'p' && property && property->word ? Side::word : Side::unknown;
}

// A range within one of 0-9, A-Z and a-z.
bool in_one_block(char32_t lo, char32_t hi) {
  if (lo > hi) return false;
  return (lo >= '0' && hi <= '9') || (lo >= 'A' && hi <= 'Z') || (lo >= 'a' && hi <= 'z');
}

// The side of every character of one class member: ASCII letters, digits, '_', ranges within
// one block, \d, \w and the properties of word characters give word; other ASCII characters,
// escaped punctuation, \s and \W give other.
Side item_side(const syntax::ClassItem& item) {
  using Kind = syntax::ClassItem::Kind;
  switch (item.kind) {
    case Kind::class_escape: return class_escape_side(item.letter);
    case Kind::property: return property_side(item.letter, item.name);
    case Kind::posix:
    case Kind::escape: return Side::unknown;
    case Kind::range: break;
  }
  if (item.quoted) return Side::unknown;
  if (item.dash) return item.lo_escape || item.hi_escape || !in_one_block(item.lo, item.hi) ? Side::unknown : Side::word;
  if (item.lo_escape) return escaped_side(item.lo_escape);
  if (item.lo >= 0x80 || item.lo == '[') return Side::unknown;
  return ascii_side(static_cast<char>(item.lo));
}

Side class_side(const syntax::Node& cls) {
  if (cls.negated) return Side::unknown;
  Side side = Side::unknown;
  bool first = true;
  for (const auto& item : cls.items) {
    const Side s = item_side(item);
    if (s == Side::unknown || (!first && s != side)) return Side::unknown;
    side = s;
    first = false;
  }
  return side;
}

// The side of the one character a node matches, for nodes that match one.
Side char_side(const syntax::Node& n) {
  using Kind = syntax::Node::Kind;
  switch (n.kind) {
    case Kind::literal:
      if (n.letter) return escaped_side(n.letter);
      return n.cp < 0x80 ? ascii_side(static_cast<char>(n.cp)) : Side::unknown;
    case Kind::class_escape: return class_escape_side(n.letter);
    case Kind::property: return property_side(n.letter, n.name);
    case Kind::char_class: return class_side(n);
    default: return Side::unknown;
  }
}

// A repetition that may take no repeat; a count written with a leading 0 ({0}, {0,2}, {01})
// is taken for one.
bool optional_repetition(std::string_view pattern, const syntax::Node& rep) {
  return rep.min == 0 || pattern.substr(rep.kids.front().end, 2) == "{0";
}

// Tells which side of a word boundary the characters next to a \b fall on, so that the boundary
// can be written as one look-around instead of an alternation of two (which PCRE2 cannot
// optimise the start of a search for). Where anything is uncertain the answer is unknown.
class Neighbours {
 public:
  Neighbours(std::string_view pattern, const syntax::Node& tree) : p_(pattern), slots_(pattern.size() + 1) {
    index(tree);
  }

  // The side of the first character that the atom after the \b or \B at `pos` consumes, when
  // every match of it consumes one of the same side.
  Side after_boundary(std::size_t pos) const {
    const Slot& slot = slots_[pos];
    if (!slot.node || slot.node->kind != syntax::Node::Kind::assertion || !slot.next) return Side::unknown;
    return first_side(*slot.next, 0);
  }

 private:
  // A member of a sequence, by the place it starts at, and the member after it.
  struct Slot {
    const syntax::Node* node = nullptr;
    const syntax::Node* next = nullptr;
  };

  std::string_view p_;
  std::vector<Slot> slots_;

  void index(const syntax::Node& n) {
    if (n.kind == syntax::Node::Kind::concatenation) {
      for (std::size_t k = 0; k < n.kids.size(); ++k) {
        slots_[n.kids[k].begin] = {&n.kids[k], k + 1 < n.kids.size() ? &n.kids[k + 1] : nullptr};
      }
    }
    for (const auto& kid : n.kids) index(kid);
  }

  Side first_side(const syntax::Node& n, int depth) const {
    using Kind = syntax::Node::Kind;
    if (depth > 8) return Side::unknown;
    switch (n.kind) {
      case Kind::repetition: return optional_repetition(p_, n) ? Side::unknown : first_side(n.kids.front(), depth);
      case Kind::group: return group_side(n, depth);
      // A '{' is left unknown, as the start of a repetition would be.
      case Kind::literal: return !n.letter && n.cp == '{' ? Side::unknown : char_side(n);
      default: return char_side(n);
    }
  }

  // A group whose every alternative starts with an atom of the same side.
  Side group_side(const syntax::Node& g, int depth) const {
    using Group = syntax::Node::Group;
    if (!g.closed || (g.group != Group::capturing && g.group != Group::named && g.group != Group::non_capturing)) {
      return Side::unknown;
    }
    const syntax::Node& body = g.kids.front();
    Side side = Side::unknown;
    bool first = true;
    auto branch = [&](const syntax::Node& seq) {
      const Side s = seq.kids.empty() ? Side::unknown : first_side(seq.kids.front(), depth + 1);
      if (!first && s != side) return false;
      side = s;
      first = false;
      return s != Side::unknown;
    };
    if (body.kind != syntax::Node::Kind::alternation) return branch(body) ? side : Side::unknown;
    for (const auto& seq : body.kids) {
      if (!branch(seq)) return Side::unknown;
    }
    return side;
  }
};

// Prints the tree of a pattern as the texts the engines compile: `exact` and `native` for PCRE2,
// `re2` for RE2. Each piece of output is marked with the pattern offset it comes from, so that
// an engine's error offset can be told in the pattern.
class Translator {
 public:
  Translator(std::string_view pattern, const syntax::Node& tree)
      : p_(pattern), tree_(tree), neighbours_(pattern, tree_) {}

  Result<TranslatedPattern> run() {
    // Most of the pattern is copied as written: room for that spares the regrowing.
    out_.exact.reserve(p_.size() + 256);  // room for the spelled-out \w and \b
    out_.native.reserve(p_.size());
    out_.re2.reserve(p_.size());
    out_.exact_origin.reserve(p_.size());
    if (Result<void> done = node(tree_); !done) return make_error(done.error());
    out_.pattern_size = p_.size();
    return std::move(out_);
  }

 private:
  using Node = syntax::Node;
  using Kind = syntax::Node::Kind;

  std::string_view p_;
  const Node& tree_;
  TranslatedPattern out_;
  // The side of the last character the previous atom consumed, where the pattern fixes it.
  Side last_ = Side::unknown;
  Neighbours neighbours_;

  void mark(std::size_t pos) { out_.exact_origin.emplace_back(out_.exact.size(), pos); }

  void all(std::string_view s) {
    if (s.size() == 1) {
      // Most pieces are one character; push_back stays inline.
      out_.exact.push_back(s[0]);
      out_.native.push_back(s[0]);
      out_.re2.push_back(s[0]);
      return;
    }
    out_.exact += s;
    out_.native += s;
    out_.re2 += s;
  }

  void each(std::string_view exact, std::string_view native, std::string_view re2) {
    out_.exact += exact;
    out_.native += native;
    out_.re2 += re2;
    if (exact != native) out_.native_differs = true;
  }

  std::string_view text(std::size_t begin, std::size_t end) const { return p_.substr(begin, end - begin); }
  std::string_view text(const Node& n) const { return text(n.begin, n.end); }

  Result<void> node(const Node& n) {
    switch (n.kind) {
      case Kind::concatenation:
        for (const auto& kid : n.kids) {
          if (Result<void> done = node(kid); !done) return done;
        }
        return {};
      case Kind::alternation:
        for (std::size_t k = 0; k < n.kids.size(); ++k) {
          if (k > 0) token(n.kids[k - 1].end, "|", Side::unknown);
          if (Result<void> done = node(n.kids[k]); !done) return done;
        }
        return {};
      case Kind::literal:
        if (n.letter) return escape(n);
        token(n.begin, text(n), n.cp < 0x80 ? ascii_side(static_cast<char>(n.cp)) : Side::unknown);
        return {};
      case Kind::dot:
      case Kind::line_start:
      case Kind::line_end: token(n.begin, text(n), Side::unknown); return {};
      case Kind::class_escape:
      case Kind::property:
      case Kind::assertion:
      case Kind::quoted:
      case Kind::escape:
      case Kind::back_reference: return escape(n);
      case Kind::char_class: char_class(n); return {};
      case Kind::group: return group(n);
      case Kind::flags:
        opener(n.begin, n.end);
        return {};
      case Kind::repetition: {
        const Node& kid = n.kids.front();
        if (Result<void> done = node(kid); !done) return done;
        quantifier(n, kid.end);
        return {};
      }
      case Kind::error: error(n); return {};
    }
    return {};
  }

  // One piece copied to every output; `side` becomes the last side.
  void token(std::size_t pos, std::string_view s, Side side) {
    mark(pos);
    all(s);
    last_ = side;
  }

  // The quantifier of a repetition, from `at`: its count (a counted one in one piece), then a
  // lazy or possessive mark. One that may take no repeat leaves the last side unknown.
  void quantifier(const Node& rep, std::size_t at) {
    const std::size_t count_end = rep.lazy || rep.possessive ? rep.end - 1 : rep.end;
    const Side side = optional_repetition(p_, rep) ? Side::unknown : last_;
    token(at, text(at, count_end), side);
    if (count_end < rep.end) token(count_end, text(count_end, rep.end), rep.lazy ? Side::unknown : last_);
  }

  // A group's opening text: "(" (in RE2's spelling for a named group), the rest copied one
  // character at a time.
  void opener(std::size_t begin, std::size_t end, bool angle_name = false) {
    std::size_t at = begin + 1;
    mark(begin);
    if (angle_name) {
      // RE2 knows named groups only in the (?P<name>...) spelling.
      each("(?<", "(?<", "(?P<");
      at = begin + 3;
    } else {
      all("(");
    }
    last_ = Side::unknown;
    while (at < end) {
      // A count in a name is one piece, as a quantifier's.
      std::size_t lo = 0, hi = 0;
      std::size_t n = p_[at] == '{' ? syntax::counted_quantifier(p_, at, lo, hi) : 0;
      if (n == 0) n = std::min(sequence_length(p_[at]), end - at);
      token(at, text(at, at + n), opener_side(at, n));
      at += n;
    }
  }

  // The side that a piece of a group's opening text at `at` leaves for a \b right after it,
  // each character read as one of its own (so the ':' of "(?:" counts as other).
  Side opener_side(std::size_t at, std::size_t length) const {
    const char c = p_[at];
    if (c == '{' && length > 1) return p_[at + 1] == '0' ? Side::unknown : last_;
    if (c == '+') return last_;
    if (static_cast<unsigned char>(c) >= 0x80 || std::string_view(".^$|)?*").find(c) != std::string_view::npos) {
      return Side::unknown;
    }
    return ascii_side(c);
  }

  Result<void> group(const Node& g) {
    using Group = syntax::Node::Group;
    if (g.group == Group::look_ahead || g.group == Group::look_behind) return make_error(std::string(kLookAroundError));
    const Node& body = g.kids.front();
    opener(g.begin, body.begin, g.group == Group::named && p_[g.begin + 2] == '<');
    if (Result<void> done = node(body); !done) return done;
    if (g.closed) token(g.end - 1, ")", Side::unknown);
    return {};
  }

  // What the tree could not place, as the engines will read it.
  void error(const Node& n) {
    if (n.begin == n.end) return;
    const char c = p_[n.begin];
    const std::size_t length = n.end - n.begin;
    if (c == '(' && (length == 2 || length == 3)) {
      opener(n.begin, n.end, length == 3);
    } else if (c == '+' || (c == '{' && p_.substr(n.begin, 2) != "{0")) {
      // A quantifier without an atom; one that takes at least one repeat keeps the last side.
      token(n.begin, text(n), last_);
    } else if (c == '\\' && length == 1) {
      token(n.begin, text(n), Side::other);
    } else if (c == '[') {
      // An unclosed class.
      mark(n.begin);
      all(text(n));
    } else {
      token(n.begin, text(n), Side::unknown);
    }
  }

  // A word boundary (or, negated, its absence) written for PCRE2, as one look-around where the
  // character on one side is fixed by the pattern.
  std::string_view boundary(bool negated, std::size_t pos) const {
    static const std::string word(kWordClass);
    static const std::string ahead = "(?=" + word + ")", not_ahead = "(?!" + word + ")";
    static const std::string behind = "(?<=" + word + ")", not_behind = "(?<!" + word + ")";
    Side next = neighbours_.after_boundary(pos);
    if (last_ == Side::word) return negated ? ahead : not_ahead;
    if (last_ == Side::other) return negated ? not_ahead : ahead;
    if (next == Side::word) return negated ? behind : not_behind;
    if (next == Side::other) return negated ? not_behind : behind;
    return negated ? kNotBoundary : kBoundary;
  }

  // A character written as itself inside \Q...\E, escaped where it is punctuation.
  static void quoted_char(std::string_view ch, std::string& out) {
    if (ch.size() == 1 && is_ascii_punctuation(ch[0])) out += "\\";
    out += ch;
  }

  Result<void> escape(const Node& n) {
    static const std::string space = "[" + class_body(kWhiteSpace) + "]";
    static const std::string not_space = "[^" + class_body(kWhiteSpace) + "]";
    if (n.kind == Kind::back_reference) return make_error(std::string(kBackReferenceError));
    mark(n.begin);
    const Side side = char_side(n);
    switch (n.kind) {
      case Kind::quoted: {
        std::string quoted;
        for (const auto& kid : n.kids) quoted_char(text(kid), quoted);
        all(quoted);
        break;
      }
      case Kind::class_escape:
        switch (n.letter) {
          case 'w': each(kWordClass, "\\w", kWordClass); break;
          case 'W': each(kNotWordClass, "\\W", kNotWordClass); break;
          case 'd': each("\\d", "\\d", "\\p{Nd}"); break;
          case 'D': each("\\D", "\\D", "\\P{Nd}"); break;
          case 's': each(space, "\\s", space); break;
          default: each(not_space, "\\S", not_space); break;
        }
        break;
      case Kind::assertion:
        if (n.letter == 'b' || n.letter == 'B') {
          const bool negated = n.letter == 'B';
          each(boundary(negated, n.begin), negated ? "\\B" : "\\b", negated ? "\\B" : "\\b");
          out_.word_boundaries = true;
        } else {
          all(text(n));
        }
        break;
      default:
        if (n.kind == Kind::literal && n.letter == 'v') all("\\x{B}");
        else all(text(n));
        break;
    }
    last_ = side;
    return {};
  }

  // The inside of a character class as each engine gets it; \W is kept aside, since it cannot be
  // written inside a class for either engine.
  struct ClassBody {
    std::string exact, native, re2;
    bool not_word = false;
    void all(std::string_view s) {
      exact += s;
      native += s;
      re2 += s;
    }
    void each(std::string_view e, std::string_view n, std::string_view r) {
      exact += e;
      native += n;
      re2 += r;
    }
  };

  static std::string assemble(bool negated, const std::string& body, bool not_word) {
    if (!not_word) return std::string(negated ? "[^" : "[") + body + "]";
    if (!negated) return body.empty() ? std::string(kNotWordClass) : "(?:[" + body + "]|" + std::string(kNotWordClass) + ")";
    if (body.empty()) return std::string(kWordClass);
    // Not (body or not word) = word and not body, one general category at a time.
    std::string out = "(?:";
    for (std::string_view category : {"L", "M", "Nd", "Pc"}) {
      if (out.size() > 3) out += "|";
      out += "[^" + body + "\\P{" + std::string(category) + "}]";
    }
    return out + ")";
  }

  // One end of a class member written as a character, from `begin` to `end`: `escape` the
  // letter after its backslash; a '-' first or last in the class and a ']' or '^' as written are
  // escaped.
  void class_char(std::size_t begin, std::size_t end, char escape, bool edge, ClassBody& body) const {
    const char c = p_[begin];
    if (escape == 'v') {
      body.all("\\x{B}");
    } else if (!escape && c == '-' && edge) {
      body.all("\\-");
    } else if (!escape && (c == ']' || c == '^')) {
      body.all("\\");
      body.all(text(begin, end));
    } else {
      body.all(text(begin, end));
    }
  }

  void class_item(const syntax::ClassItem& item, bool first, bool last, ClassBody& body) const {
    static const std::string space = class_body(kWhiteSpace);
    static const std::string not_space = class_body(complement(kWhiteSpace));
    using ItemKind = syntax::ClassItem::Kind;
    switch (item.kind) {
      case ItemKind::posix:
        if (const syntax::PosixClass* posix = syntax::posix_class(item.name)) {
          body.all(class_body(item.negated ? complement(posix->ranges) : posix->ranges));
        } else {
          // An unknown name goes to the engines as written, which reject it.
          body.all(text(item.begin, item.end));
        }
        return;
      case ItemKind::class_escape:
        switch (item.letter) {
          case 'w': body.each(kWordBody, "\\w", kWordBody); return;
          case 'd': body.each("\\d", "\\d", "\\p{Nd}"); return;
          case 'D': body.each("\\D", "\\D", "\\P{Nd}"); return;
          case 's': body.each(space, "\\s", space); return;
          case 'S': body.each(not_space, "\\S", not_space); return;
          default:
            body.native += "\\W";
            body.not_word = true;
            return;
        }
      case ItemKind::property:
      case ItemKind::escape: body.all(text(item.begin, item.end)); return;
      case ItemKind::range: break;
    }
    if (item.quoted) {
      std::string ch;
      quoted_char(text(item.begin, item.end), ch);
      body.all(ch);
    } else if (item.dash) {
      class_char(item.begin, item.dash_at, item.lo_escape, first, body);
      body.all("-");
      class_char(item.dash_at + 1, item.end, item.hi_escape, last, body);
    } else {
      class_char(item.begin, item.end, item.lo_escape, first || last, body);
    }
  }

  void char_class(const Node& cls) {
    mark(cls.begin);
    ClassBody body;
    const std::size_t inside = cls.begin + (cls.negated ? 2 : 1);
    for (const auto& item : cls.items) class_item(item, item.begin == inside, item.end + 1 == cls.end, body);
    std::string exact = assemble(cls.negated, body.exact, body.not_word);
    std::string re2 = assemble(cls.negated, body.re2, body.not_word);
    std::string native = std::string(cls.negated ? "[^" : "[") + body.native + "]";
    each(exact, native, re2);
    last_ = class_side(cls);
  }
};

// The structure of a pattern as far as the boundary rewrite needs it.
struct Atom {
  enum class Kind { chars, group, boundary, not_boundary, zero_width };
  Kind kind = Kind::chars;
  std::size_t begin = 0, body_end = 0, end = 0;
  // Quantifier: minimum, maximum (npos for none), lazy; `plain` when there is none.
  std::size_t min = 1, max = 1;
  bool lazy = false;
  bool plain = true;
  bool inline_flags = false;  // (?i) and the like
  const syntax::Node* node = nullptr;  // chars: what it matches
  std::vector<std::vector<Atom>> alternatives;
  bool transparent() const { return kind != Kind::chars && kind != Kind::group; }
};

constexpr std::size_t kNone = std::string_view::npos;
static_assert(kNone == syntax::kUnbounded);

// Sides with "no character yet" (none) for joining over optional atoms.
enum class Edge { none, word, other, unknown };

Edge edge_of(Side side) { return side == Side::word ? Edge::word : side == Side::other ? Edge::other : Edge::unknown; }
Edge join(Edge a, Edge b) {
  if (a == Edge::none) return b;
  if (b == Edge::none) return a;
  return a == b ? a : Edge::unknown;
}

class Structure {
 public:
  explicit Structure(std::string_view pattern) : p_(pattern), tree_(syntax::read(pattern)) {}

  // The alternatives of the pattern, or nothing for a shape it does not read.
  std::optional<std::vector<std::vector<Atom>>> parse() const { return alternatives(tree_, 0); }

  // The side of the first (or last) character an atom consumes, and whether it may consume none.
  std::pair<Edge, bool> outer(const Atom& a, bool from_end) const {
    if (a.transparent()) return {Edge::none, true};
    if (a.kind == Atom::Kind::chars) return {side_of(a), a.min == 0};
    Edge side = Edge::none;
    bool nullable = a.min == 0;
    for (const auto& alt : a.alternatives) {
      auto [s, empty] = from_end ? last(alt, alt.size()) : first(alt, 0);
      side = join(side, s);
      if (empty) nullable = true;
      if (side == Edge::none && !empty) side = Edge::unknown;
    }
    return {side, nullable};
  }

  // The side of the first character that the atoms from `k` on consume, and whether they may
  // consume none.
  std::pair<Edge, bool> first(const std::vector<Atom>& seq, std::size_t k) const {
    Edge acc = Edge::none;
    for (; k < seq.size(); ++k) {
      auto [s, nullable] = outer(seq[k], false);
      if (seq[k].transparent()) continue;
      acc = join(acc, s);
      if (!nullable) return {acc, false};
    }
    return {acc, true};
  }

  // The same for the last character that the atoms before `k` consume.
  std::pair<Edge, bool> last(const std::vector<Atom>& seq, std::size_t k) const {
    Edge acc = Edge::none;
    while (k-- > 0) {
      auto [s, nullable] = outer(seq[k], true);
      if (seq[k].transparent()) continue;
      acc = join(acc, s);
      if (!nullable) return {acc, false};
    }
    return {acc, true};
  }

  // A class atom's characters split into its word and its other characters, in our dialect.
  std::optional<std::pair<std::string, std::string>> split_class(const Atom& a) const {
    if (a.kind != Atom::Kind::chars || a.node->kind != syntax::Node::Kind::char_class) return std::nullopt;
    const syntax::Node& cls = *a.node;
    if (cls.negated) {
      // Not X, and word (or other).
      if (plain_char(cls.items.front(), ']')) return std::nullopt;
      const std::string inside(p_.substr(cls.begin + 2, cls.end - cls.begin - 3));
      return std::make_pair("[^" + inside + "\\W]", "[^" + inside + "\\w]");
    }
    std::string word, other;
    for (const auto& item : cls.items) {
      if (plain_char(item, ']') || plain_char(item, '^')) return std::nullopt;
      const Side side = item_side(item);
      if (side == Side::unknown) return std::nullopt;
      (side == Side::word ? word : other) += plain_char(item, '-') ? "\\-" : text(item);
    }
    if (word.empty() || other.empty()) return std::nullopt;
    return std::make_pair("[" + word + "]", "[" + other + "]");
  }

  // The atom with `k` fewer repetitions, or nothing when it allows fewer than k.
  std::optional<std::string> fewer(const Atom& a, std::size_t k) const {
    if (a.min < k) return std::nullopt;
    std::size_t lo = a.min - k;
    std::size_t hi = a.max == kNone ? kNone : a.max - k;
    if (hi == 0) return std::string();
    std::string q;
    if (hi == kNone) q = lo == 0 ? "*" : lo == 1 ? "+" : "{" + std::to_string(lo) + ",}";
    else if (lo != hi) q = "{" + std::to_string(lo) + "," + std::to_string(hi) + "}";
    else if (lo != 1) q = "{" + std::to_string(lo) + "}";
    if (a.lazy && !q.empty()) q += "?";
    return std::string(body(a)) + q;
  }

  std::string_view body(const Atom& a) const { return p_.substr(a.begin, a.body_end - a.begin); }

  Edge side_of(const Atom& a) const { return a.kind == Atom::Kind::chars ? edge_of(char_side(*a.node)) : Edge::unknown; }

 private:
  std::string_view p_;
  syntax::Node tree_;

  // Whether a class member is the character `c` written as itself.
  static bool plain_char(const syntax::ClassItem& item, char c) {
    return item.kind == syntax::ClassItem::Kind::range && !item.dash && !item.quoted && !item.lo_escape &&
           item.lo == static_cast<unsigned char>(c);
  }

  std::string_view text(const syntax::ClassItem& item) const { return p_.substr(item.begin, item.end - item.begin); }

  // The branches of an alternation, or the one branch of a concatenation, as atom lists.
  std::optional<std::vector<std::vector<Atom>>> alternatives(const syntax::Node& n, int depth) const {
    if (depth > 16) return std::nullopt;
    std::vector<std::vector<Atom>> alts;
    auto branch = [&](const syntax::Node& seq) {
      alts.emplace_back();
      for (const auto& kid : seq.kids) {
        auto atom = atom_of(kid, depth);
        if (!atom) return false;
        alts.back().push_back(std::move(*atom));
      }
      return true;
    };
    if (n.kind == syntax::Node::Kind::alternation) {
      for (const auto& seq : n.kids) {
        if (!branch(seq)) return std::nullopt;
      }
    } else if (!branch(n)) {
      return std::nullopt;
    }
    return alts;
  }

  std::optional<Atom> atom_of(const syntax::Node& n, int depth) const {
    using Kind = syntax::Node::Kind;
    Atom a;
    a.begin = n.begin;
    a.end = n.end;
    const syntax::Node* body = &n;
    if (n.kind == Kind::repetition) {
      body = &n.kids.front();
      if (n.possessive || n.min > n.max || body->kind == Kind::repetition) return std::nullopt;
      a.min = n.min;
      a.max = n.max;
      a.lazy = n.lazy;
      a.plain = false;
    }
    a.body_end = body->end;
    switch (body->kind) {
      case Kind::literal:
      case Kind::dot:
      case Kind::class_escape:
      case Kind::property: a.node = body; break;
      case Kind::char_class:
        // A class that quotes its ']' is left to the engines.
        if (std::any_of(body->items.begin(), body->items.end(),
                        [](const syntax::ClassItem& item) { return item.quoted && item.lo == ']'; })) {
          return std::nullopt;
        }
        a.node = body;
        break;
      case Kind::escape:
      case Kind::back_reference:
        if (body->letter == 'E') return std::nullopt;
        a.node = body;
        break;
      case Kind::assertion:
        a.kind = body->letter == 'b' ? Atom::Kind::boundary
                 : body->letter == 'B' ? Atom::Kind::not_boundary
                                       : Atom::Kind::zero_width;
        break;
      case Kind::line_start:
      case Kind::line_end: a.kind = Atom::Kind::zero_width; break;
      case Kind::flags:
        a.kind = Atom::Kind::zero_width;
        a.inline_flags = true;
        break;
      case Kind::group: {
        using Group = syntax::Node::Group;
        if (!body->closed || body->group == Group::atomic || body->group == Group::look_ahead ||
            body->group == Group::look_behind) {
          return std::nullopt;
        }
        auto alts = alternatives(body->kids.front(), depth + 1);
        if (!alts) return std::nullopt;
        a.kind = Atom::Kind::group;
        a.alternatives = std::move(*alts);
        break;
      }
      default: return std::nullopt;
    }
    if (!a.plain && a.transparent()) return std::nullopt;
    return a;
  }
};

// What stands in place of a boundary at the start of a match: the character before it that the
// boundary needs, for a first character of the given side.
std::string before(bool negated, Edge first_side, bool from_start) {
  const bool needs_word = (first_side == Edge::word) == negated;
  if (needs_word) return "\\w()";
  return from_start ? "(?:\\A|\\W)()" : "\\W()";
}

std::string after(bool negated, Edge last_side) {
  const bool needs_word = (last_side == Edge::word) == negated;
  return needs_word ? "()\\w" : "()(?:\\W|\\z)";
}

struct Splice {
  std::size_t begin, end;
  std::string text;
};

std::string spliced(std::string_view pattern, const std::vector<Splice>& splices) {
  std::string out;
  std::size_t at = 0;
  for (const auto& s : splices) {
    out.append(pattern.substr(at, s.begin - at));
    out += s.text;
    at = s.end;
  }
  out.append(pattern.substr(at));
  return out;
}

// The boundary rewrite of one pattern: each \b or \B of its one alternative is written out by the
// first of the rules below that applies to it, or left as it is.
class BoundaryWriter {
 public:
  BoundaryWriter(std::string_view pattern, Structure& structure, const std::vector<Atom>& seq)
      : pattern_(pattern), structure_(structure), seq_(seq) {
    // The edges: the first atom after leading inline flags, and the last atom.
    while (lead_ < seq_.size() && seq_[lead_].inline_flags) {
      ++lead_;
    }
  }

  std::optional<BoundaryRewrite> run() {
    bool any = false;
    for (std::size_t k = 0; k < seq_.size(); ++k) {
      if (seq_[k].kind != Atom::Kind::boundary && seq_[k].kind != Atom::Kind::not_boundary) continue;
      any = true;
      if (!write(k)) exact_ = false;
    }
    if (!any) return std::nullopt;
    BoundaryRewrite out;
    out.first = variant(false);
    if (head_ && head_->first != head_->later) out.later = variant(true);
    out.exact = exact_;
    return out;
  }

 private:
  // What takes the place of a boundary at the start of the pattern, with the atom it splits.
  struct Head {
    std::size_t begin = 0, end = 0;
    std::string first, later;  // what consumes the character before the match
    std::string rest;          // what follows it within the splice
    std::size_t markers_first = 0, markers_later = 0;
    std::size_t split_atom = kNone;
  };

  // The boundary at `k` where the characters on both sides fix it.
  struct Place {
    std::size_t k;
    bool negated, at_head, at_tail;
    Edge prev, next;
    bool prev_open, next_open;
    bool prev_known() const { return !prev_open && prev != Edge::unknown; }
    bool next_known() const { return !next_open && next != Edge::unknown; }
  };

  std::string_view pattern_;
  Structure& structure_;
  const std::vector<Atom>& seq_;
  std::size_t lead_ = 0;
  std::vector<Splice> common_;
  std::optional<Head> head_;
  std::optional<Splice> tail_;
  std::size_t tail_markers_ = 0;
  bool exact_ = true;

  bool write(std::size_t k) {
    Place at{k, seq_[k].kind == Atom::Kind::not_boundary, k == lead_, k + 1 == seq_.size() && k > lead_, {}, {}, {}, {}};
    std::tie(at.prev, at.prev_open) = structure_.last(seq_, k);
    std::tie(at.next, at.next_open) = structure_.first(seq_, k + 1);
    return between(at) || head_of_known_side(at) || tail_of_known_side(at) || before_optional_tail(at) ||
           head_splitting_class(at) || tail_splitting_class(at);
  }

  // Between two characters of the pattern whose sides are known: nothing, or a class that
  // matches nothing.
  bool between(const Place& at) {
    if (at.at_head || !at.prev_known() || !at.next_known()) return false;
    const bool holds = (at.prev != at.next) != at.negated;
    common_.push_back({seq_[at.k].begin, seq_[at.k].end, holds ? "" : "[^\\x00-\\x{10FFFF}]"});
    return true;
  }

  // At the start, before a character of known side: the character before the match.
  bool head_of_known_side(const Place& at) {
    if (!at.at_head || !at.next_known()) return false;
    head_ = Head{seq_[at.k].begin, seq_[at.k].end, before(at.negated, at.next, true), before(at.negated, at.next, false),
                 "", 1, 1, kNone};
    return true;
  }

  // At the end, after a character of known side: the character after the match.
  bool tail_of_known_side(const Place& at) {
    if (!at.at_tail || !at.prev_known()) return false;
    tail_ = Splice{seq_[at.k].begin, seq_[at.k].end, after(at.negated, at.prev)};
    tail_markers_ = 1;
    return true;
  }

  // A boundary before an optional class that ends the pattern: the class's first character, or
  // when it takes none the character after the match, must be of the side that follows.
  bool before_optional_tail(const Place& at) {
    const std::size_t k = at.k;
    if (at.at_head || k + 2 != seq_.size() || !at.prev_known() || seq_[k + 1].kind != Atom::Kind::chars ||
        seq_[k + 1].min != 0) {
      return false;
    }
    const Atom& a = seq_[k + 1];
    const std::string empty = after(at.negated, at.prev);
    std::optional<std::pair<std::string, std::string>> parts = structure_.split_class(a);
    if (a.lazy) {
      tail_ = Splice{seq_[k].begin, a.end, "(?:" + empty + ")"};
      tail_markers_ = 1;
      return true;
    }
    const bool word_next = empty == "()\\w";
    std::optional<std::string> first_char;
    if (parts) {
      first_char = word_next ? parts->first : parts->second;
    } else if (auto own = structure_.side_of(a); own != Edge::unknown) {
      first_char = (own == Edge::word) == word_next ? std::string(structure_.body(a)) : "[^\\x00-\\x{10FFFF}]";
    }
    if (!first_char) return false;
    std::string more = std::string(structure_.body(a)) + (a.max == kNone ? "*" : "{0," + std::to_string(a.max - 1) + "}");
    if (a.max == 1) more.clear();
    tail_ = Splice{seq_[k].begin, a.end, "(?:" + *first_char + more + "|" + empty + ")"};
    tail_markers_ = 1;
    return true;
  }

  // At the start, before a class of both sides: the character before decides which part of the
  // class may come first.
  bool head_splitting_class(const Place& at) {
    const std::size_t k = at.k;
    if (!at.at_head || k + 1 >= seq_.size()) return false;
    const Atom& a = seq_[k + 1];
    auto parts = structure_.split_class(a);
    auto rest = structure_.fewer(a, 1);
    if (!parts || !rest) return false;
    const auto& [w, o] = *parts;
    const std::string on_word = at.negated ? w : o;
    const std::string on_other = at.negated ? o : w;
    head_ = Head{seq_[k].begin,
                 a.end,
                 "(?:\\A()" + on_other + "|\\W()" + on_other + "|\\w()" + on_word + ")",
                 "(?:\\W()" + on_other + "|\\w()" + on_word + ")",
                 *rest,
                 3,
                 2,
                 k + 1};
    return true;
  }

  // At the end, after a class of both sides: the last character's part decides what may follow
  // the match.
  bool tail_splitting_class(const Place& at) {
    const std::size_t k = at.k;
    if (!at.at_tail) return false;
    const Atom& a = seq_[k - 1];
    auto parts = structure_.split_class(a);
    const bool shared = head_ && head_->split_atom == k - 1;
    auto rest = structure_.fewer(a, shared ? 2 : 1);
    if (!parts || !rest) return false;
    const auto& [w, o] = *parts;
    const std::string end_text =
        "(?:" + w + after(at.negated, Edge::word) + "|" + o + after(at.negated, Edge::other) + ")";
    if (shared) {
      head_->end = seq_[k].end;
      head_->rest = *rest + end_text;
    } else {
      tail_ = Splice{a.begin, seq_[k].end, *rest + end_text};
    }
    tail_markers_ = 2;
    return true;
  }

  BoundaryVariant variant(bool later) const {
    std::vector<Splice> splices = common_;
    std::size_t head_markers = 0;
    if (head_) {
      splices.push_back({head_->begin, head_->end, (later ? head_->later : head_->first) + head_->rest});
      head_markers = later ? head_->markers_later : head_->markers_first;
    }
    if (tail_) splices.push_back(*tail_);
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    return BoundaryVariant{spliced(pattern_, splices), head_markers, tail_markers_};
  }
};

}  // namespace

std::size_t TranslatedPattern::original_offset(std::size_t offset) const {
  auto it = std::upper_bound(exact_origin.begin(), exact_origin.end(), offset,
                             [](std::size_t value, const auto& entry) { return value < entry.first; });
  if (it == exact_origin.begin()) return 0;
  // Within a piece the offset moves on as in the pattern, up to the piece's own length.
  auto piece = std::prev(it);
  std::size_t length = (it == exact_origin.end() ? pattern_size : it->second) - piece->second;
  return piece->second + std::min(offset - piece->first, length);
}

Result<TranslatedPattern> translate_pattern(std::string_view pattern) {
  return translate_pattern(pattern, syntax::read(pattern));
}

Result<TranslatedPattern> translate_pattern(std::string_view pattern, const syntax::Node& tree) {
  return Translator(pattern, tree).run();
}

std::optional<BoundaryRewrite> rewrite_boundaries(std::string_view pattern) {
  Structure structure(pattern);
  auto alts = structure.parse();
  if (!alts || alts->size() != 1) return std::nullopt;
  return BoundaryWriter(pattern, structure, alts->front()).run();
}

}  // namespace mv::regex::detail
