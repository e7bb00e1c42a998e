#include "platform/regex/pattern_translation.hpp"

#include "platform/regex/syntax.hpp"

#include <algorithm>
#include <cctype>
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

const Ranges kWhiteSpace = {{0x09, 0x0D}, {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
                            {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
                            {0x205F, 0x205F}, {0x3000, 0x3000}};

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

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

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

// Tells which side of a word boundary the characters next to a \b fall on, so that the boundary
// can be written as one look-around instead of an alternation of two (which PCRE2 cannot
// optimise the start of a search for). Where anything is uncertain the answer is unknown.
class Neighbours {
 public:
  explicit Neighbours(std::string_view pattern)
      : p_(pattern), tree_(syntax::read(pattern)), slots_(pattern.size() + 1) {
    index(tree_);
  }

  // The side of the first character that the atom after the \b or \B at `pos` consumes, when
  // every match of it consumes one of the same side.
  Side after_boundary(std::size_t pos) const {
    const Slot& slot = slots_[pos];
    if (!slot.node || slot.node->kind != syntax::Node::Kind::assertion || !slot.next) return Side::unknown;
    return first_side(*slot.next, 0);
  }

  // The side of the character that the escape at `pos` matches.
  Side escape_side(std::size_t pos) const {
    const syntax::Node* atom = atom_at(pos);
    return atom ? char_side(*atom) : Side::unknown;
  }

  // The side of every character that the class at `pos` matches.
  Side class_side(std::size_t pos) const {
    const syntax::Node* atom = atom_at(pos);
    return atom && atom->kind == syntax::Node::Kind::char_class ? regex::detail::class_side(*atom) : Side::unknown;
  }

 private:
  // A member of a sequence, by the place it starts at, and the member after it.
  struct Slot {
    const syntax::Node* node = nullptr;
    const syntax::Node* next = nullptr;
  };

  std::string_view p_;
  syntax::Node tree_;
  std::vector<Slot> slots_;

  void index(const syntax::Node& n) {
    if (n.kind == syntax::Node::Kind::concatenation) {
      for (std::size_t k = 0; k < n.kids.size(); ++k) {
        slots_[n.kids[k].begin] = {&n.kids[k], k + 1 < n.kids.size() ? &n.kids[k + 1] : nullptr};
      }
    }
    for (const auto& kid : n.kids) index(kid);
  }

  // The atom a sequence member at `pos` repeats, or the member itself.
  const syntax::Node* atom_at(std::size_t pos) const {
    const syntax::Node* n = slots_[pos].node;
    while (n && n->kind == syntax::Node::Kind::repetition) n = &n->kids.front();
    return n;
  }

  Side first_side(const syntax::Node& n, int depth) const {
    using Kind = syntax::Node::Kind;
    if (depth > 8) return Side::unknown;
    switch (n.kind) {
      case Kind::repetition: return optional(n) ? Side::unknown : first_side(n.kids.front(), depth);
      case Kind::group: return group_side(n, depth);
      // A '{' is left unknown, as the start of a repetition would be.
      case Kind::literal: return !n.letter && n.cp == '{' ? Side::unknown : char_side(n);
      default: return char_side(n);
    }
  }

  // A repetition that may take no repeat; a count written with a leading 0 ({0}, {0,2}, {01})
  // counts as one.
  bool optional(const syntax::Node& rep) const {
    const std::size_t q = rep.kids.front().end;
    return rep.min == 0 || p_.substr(q, 2) == "{0";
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

class Translator {
 public:
  explicit Translator(std::string_view pattern) : p_(pattern), neighbours_(pattern) {}

  Result<TranslatedPattern> run() {
    while (i_ < p_.size()) {
      mark();
      char c = p_[i_];
      Result<void> step = c == '\\' ? escape() : c == '[' ? char_class() : c == '(' ? group() : literal();
      if (!step) return make_error(step.error());
    }
    out_.pattern_size = p_.size();
    return std::move(out_);
  }

 private:
  std::string_view p_;
  std::size_t i_ = 0;
  TranslatedPattern out_;
  // The side of the last character the previous atom consumed, where the pattern fixes it.
  Side last_ = Side::unknown;
  Neighbours neighbours_;

  void mark() { out_.exact_origin.emplace_back(out_.exact.size(), i_); }

  void all(std::string_view s) {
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

  // Copies one character (a whole UTF-8 sequence) unchanged.
  Result<void> literal() {
    char c = p_[i_];
    std::size_t n = std::min(sequence_length(c), p_.size() - i_);
    if (c == '{') {
      std::size_t lo = 0, hi = 0;
      if (std::size_t q = syntax::counted_quantifier(p_, i_, lo, hi)) {
        if (p_[i_ + 1] == '0') last_ = Side::unknown;
        n = q;
      } else {
        last_ = Side::other;
      }
    } else if (c == '+') {
      // Keeps the side of the atom it repeats.
    } else if (!is_ascii(c) || std::string_view(".^$|)?*").find(c) != std::string_view::npos) {
      last_ = Side::unknown;
    } else {
      last_ = ascii_side(c);
    }
    all(p_.substr(i_, n));
    i_ += n;
    return {};
  }

  // A word boundary (or, negated, its absence) written for PCRE2, as one look-around where the
  // character on one side is fixed by the pattern.
  std::string boundary(bool negated) const {
    static const std::string word(kWordClass);
    Side next = neighbours_.after_boundary(i_);
    if (last_ == Side::word) return (negated ? "(?=" : "(?!") + word + ")";
    if (last_ == Side::other) return (negated ? "(?!" : "(?=") + word + ")";
    if (next == Side::word) return (negated ? "(?<=" : "(?<!") + word + ")";
    if (next == Side::other) return (negated ? "(?<!" : "(?<=") + word + ")";
    return std::string(negated ? kNotBoundary : kBoundary);
  }

  bool at(std::string_view s) const { return p_.substr(i_, s.size()) == s; }

  // Length from i_ through the next '}' (or to the end when there is none).
  std::size_t braced_length() const {
    std::size_t close = p_.find('}', i_);
    return (close == std::string_view::npos ? p_.size() : close + 1) - i_;
  }

  // Length of a character or property escape at i_ (\p \P \x \o \N \c), or 0 when the escape
  // is none of them. These are copied unchanged.
  std::size_t character_escape_length() const {
    char c = p_[i_ + 1];
    bool braced = i_ + 2 < p_.size() && p_[i_ + 2] == '{';
    std::size_t rest = p_.size() - i_ - 2;
    switch (c) {
      case 'p':
      case 'P':
        return braced ? braced_length() : 2 + (rest ? std::min(sequence_length(p_[i_ + 2]), rest) : 0);
      case 'o':
      case 'N':
        return braced ? braced_length() : 2;
      case 'x': {
        if (braced) return braced_length();
        std::size_t n = 0;
        while (n < 2 && n < rest && std::isxdigit(static_cast<unsigned char>(p_[i_ + 2 + n]))) ++n;
        return 2 + n;
      }
      case 'c':
        return 2 + std::min<std::size_t>(rest, 1);
      default:
        return 0;
    }
  }

  // Length of any other escape at i_: the backslash and one whole character.
  std::size_t plain_escape_length() const { return 1 + std::min(sequence_length(p_[i_ + 1]), p_.size() - i_ - 1); }

  // \Q...\E: every character up to \E (or the end) literally.
  template <class Emit>
  void quoted(Emit emit_char) {
    i_ += 2;
    while (i_ < p_.size() && !at("\\E")) {
      std::size_t n = std::min(sequence_length(p_[i_]), p_.size() - i_);
      emit_char(p_.substr(i_, n));
      i_ += n;
    }
    if (at("\\E")) i_ += 2;
  }

  void quoted_char(std::string_view ch) {
    if (ch.size() == 1 && is_ascii_punctuation(ch[0])) all("\\");
    all(ch);
  }

  Result<void> escape() {
    if (i_ + 1 >= p_.size()) return literal();
    Side side = neighbours_.escape_side(i_);
    Result<void> done = escape_body();
    last_ = side;
    return done;
  }

  Result<void> escape_body() {
    char c = p_[i_ + 1];
    if (c >= '1' && c <= '9') return make_error(std::string(kBackReferenceError));
    if (c == 'g' || c == 'k') return make_error(std::string(kBackReferenceError));
    if (c == 'Q') {
      quoted([this](std::string_view ch) { quoted_char(ch); });
      return {};
    }
    if (std::size_t n = character_escape_length()) {
      all(p_.substr(i_, n));
      i_ += n;
      return {};
    }
    static const std::string space = "[" + class_body(kWhiteSpace) + "]";
    static const std::string not_space = "[^" + class_body(kWhiteSpace) + "]";
    switch (c) {
      case 'w': each(kWordClass, "\\w", kWordClass); break;
      case 'W': each(kNotWordClass, "\\W", kNotWordClass); break;
      case 'd': each("\\d", "\\d", "\\p{Nd}"); break;
      case 'D': each("\\D", "\\D", "\\P{Nd}"); break;
      case 's': each(space, "\\s", space); break;
      case 'S': each(not_space, "\\S", not_space); break;
      case 'b':
        each(boundary(false), "\\b", "\\b");
        out_.word_boundaries = true;
        break;
      case 'B':
        each(boundary(true), "\\B", "\\B");
        out_.word_boundaries = true;
        break;
      case 'v': all("\\x{B}"); break;
      default: {
        std::size_t n = plain_escape_length();
        all(p_.substr(i_, n));
        i_ += n;
        return {};
      }
    }
    i_ += 2;
    return {};
  }

  Result<void> group() {
    if (at("(?=") || at("(?!") || at("(?<=") || at("(?<!")) return make_error(std::string(kLookAroundError));
    if (at("(?P=")) return make_error(std::string(kBackReferenceError));
    if (at("(?<") && i_ + 3 < p_.size() && (is_ascii_letter(p_[i_ + 3]) || p_[i_ + 3] == '_')) {
      // RE2 knows named groups only in the (?P<name>...) spelling.
      each("(?<", "(?<", "(?P<");
      i_ += 3;
      last_ = Side::unknown;
      return {};
    }
    all("(");
    ++i_;
    last_ = Side::unknown;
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

  // A POSIX class [:name:] or [:^name:] at i_; false when there is none.
  bool posix_class(ClassBody& body) {
    std::size_t j = i_ + 2;
    bool negated = j < p_.size() && p_[j] == '^';
    if (negated) ++j;
    std::size_t name_start = j;
    while (j < p_.size() && is_ascii_letter(p_[j])) ++j;
    if (p_.substr(j, 2) != ":]") return false;
    std::string_view name = p_.substr(name_start, j - name_start);
    if (const syntax::PosixClass* posix = syntax::posix_class(name)) {
      body.all(class_body(negated ? complement(posix->ranges) : posix->ranges));
      i_ = j + 2;
      return true;
    }
    // An unknown name goes to the engines as written, which reject it.
    body.all(p_.substr(i_, j + 2 - i_));
    i_ = j + 2;
    return true;
  }

  void class_escape(ClassBody& body) {
    static const std::string space = class_body(kWhiteSpace);
    static const std::string not_space = class_body(complement(kWhiteSpace));
    char c = p_[i_ + 1];
    auto each_in_class = [&](std::string_view exact, std::string_view native, std::string_view re2) {
      body.exact += exact;
      body.native += native;
      body.re2 += re2;
      i_ += 2;
    };
    switch (c) {
      case 'w': each_in_class(kWordBody, "\\w", kWordBody); return;
      case 'd': each_in_class("\\d", "\\d", "\\p{Nd}"); return;
      case 'D': each_in_class("\\D", "\\D", "\\P{Nd}"); return;
      case 's': each_in_class(space, "\\s", space); return;
      case 'S': each_in_class(not_space, "\\S", not_space); return;
      case 'v': body.all("\\x{B}"); i_ += 2; return;
      case 'W':
        body.native += "\\W";
        body.not_word = true;
        i_ += 2;
        return;
      default: break;
    }
    // Character and property escapes and everything else are copied.
    std::size_t n = character_escape_length();
    if (n == 0) n = plain_escape_length();
    body.all(p_.substr(i_, n));
    i_ += n;
  }

  Result<void> char_class() {
    const std::size_t start = i_;
    ++i_;
    bool negated = i_ < p_.size() && p_[i_] == '^';
    if (negated) ++i_;
    ClassBody body;
    bool first = true;
    while (true) {
      if (i_ >= p_.size()) {
        // Unterminated: the engines report it.
        all(p_.substr(start));
        return {};
      }
      char c = p_[i_];
      if (c == ']' && !first) break;
      if (c == '\\' && i_ + 1 < p_.size()) {
        if (p_[i_ + 1] == 'Q') {
          quoted([&](std::string_view ch) {
            if (ch.size() == 1 && is_ascii_punctuation(ch[0])) body.all("\\");
            body.all(ch);
          });
        } else {
          class_escape(body);
        }
      } else if (c == '[' && i_ + 1 < p_.size() && p_[i_ + 1] == ':' && posix_class(body)) {
        // consumed
      } else if (c == '-' && (first || i_ + 1 >= p_.size() || p_[i_ + 1] == ']')) {
        body.all("\\-");
        ++i_;
      } else if (c == ']' || c == '^') {
        body.all("\\");
        body.all(std::string_view(&p_[i_], 1));
        ++i_;
      } else {
        std::size_t n = std::min(sequence_length(c), p_.size() - i_);
        body.all(p_.substr(i_, n));
        i_ += n;
      }
      first = false;
    }
    ++i_;  // the closing ']'
    std::string exact = assemble(negated, body.exact, body.not_word);
    std::string re2 = assemble(negated, body.re2, body.not_word);
    std::string native = std::string(negated ? "[^" : "[") + body.native + "]";
    each(exact, native, re2);
    last_ = neighbours_.class_side(start);
    return {};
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

Result<TranslatedPattern> translate_pattern(std::string_view pattern) { return Translator(pattern).run(); }

std::optional<BoundaryRewrite> rewrite_boundaries(std::string_view pattern) {
  Structure structure(pattern);
  auto alts = structure.parse();
  if (!alts || alts->size() != 1) return std::nullopt;
  return BoundaryWriter(pattern, structure, alts->front()).run();
}

}  // namespace mv::regex::detail
