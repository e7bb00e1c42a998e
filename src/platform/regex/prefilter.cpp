#include "platform/regex/prefilter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace mv::regex::detail {

namespace {

constexpr std::size_t kUnbounded = Prefilter::unbounded;
constexpr std::size_t kMaxLiterals = 16;
constexpr std::size_t kMaxLiteralLength = 40;
// A plan whose witness is expected more often than this (per byte) is not worth the look.
constexpr double kMaxHitRate = 0.2;
// A window whose bytes before the witness may be nearly any byte would reach too far back.
constexpr double kMaxBeforeShare = 0.985;

std::size_t add_sat(std::size_t a, std::size_t b) { return a == kUnbounded || b == kUnbounded ? kUnbounded : a + b; }
std::size_t mul_sat(std::size_t a, std::size_t b) {
  if (a == 0 || b == 0) return 0;
  if (a == kUnbounded || b == kUnbounded || a > kUnbounded / b) return kUnbounded;
  return a * b;
}

bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(unsigned char c) { return is_lower(c) || is_upper(c); }
unsigned char other_case(unsigned char c) {
  if (is_lower(c)) return static_cast<unsigned char>(c - 'a' + 'A');
  if (is_upper(c)) return static_cast<unsigned char>(c - 'A' + 'a');
  return c;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

// ASCII members of a class as a subset and a superset of the exact members, and whether it may
// hold characters beyond ASCII.
struct ClassSets {
  ByteSet lower;
  ByteSet upper;
  bool non_ascii = false;
  void add(unsigned char c) {
    lower.add(c);
    upper.add(c);
  }
  void add_range(unsigned char lo, unsigned char hi) {
    lower.add_range(lo, hi);
    upper.add_range(lo, hi);
  }
};

ByteSet ascii_range(unsigned char lo, unsigned char hi) {
  ByteSet s;
  s.add_range(lo, hi);
  return s;
}

ByteSet ascii_complement(const ByteSet& s) {
  ByteSet out;
  for (unsigned b = 0; b < 0x80; ++b) {
    if (!s.contains(static_cast<unsigned char>(b))) out.add(static_cast<unsigned char>(b));
  }
  return out;
}

ByteSet digit_bytes() { return ascii_range('0', '9'); }
ByteSet word_bytes() {
  ByteSet s = ascii_range('0', '9');
  s.add_range('A', 'Z');
  s.add_range('a', 'z');
  s.add('_');
  return s;
}
ByteSet space_bytes() {
  ByteSet s = ascii_range('\t', '\r');
  s.add(' ');
  return s;
}

// Where a ^ lets a match start.
enum class Anchor { none, line, text };

struct Node {
  enum class Type { chars, concat, alt, repeat, empty };
  Type type = Type::empty;
  Anchor anchor = Anchor::none;  // empty: a ^
  ByteSet set;                   // chars: every byte of the one character
  std::vector<Literal> literals;  // chars: the character as one of these, when known
  std::vector<Node> kids;
  std::size_t lo = 0, hi = 0;  // repeat
};

struct Flags {
  bool caseless = false;
  bool dotall = false;
  bool multiline = false;
};

// A recursive-descent reading of the dialect; fails on anything it does not know.
class Parser {
 public:
  explicit Parser(std::string_view p) : p_(p) {}

  bool run(Node& out) {
    Flags flags;
    if (!alternation(flags, out, 0)) return false;
    return i_ == p_.size();
  }

 private:
  std::string_view p_;
  std::size_t i_ = 0;

  bool at_end() const { return i_ >= p_.size(); }
  char peek() const { return p_[i_]; }

  // Reads the name after \p or \P: one letter or a name in braces; false when the brace is not
  // closed.
  bool property_name(std::string_view& name) {
    if (!at_end() && peek() == '{') {
      const std::size_t close = p_.find('}', i_);
      if (close == std::string_view::npos) return false;
      name = p_.substr(i_ + 1, close - i_ - 1);
      i_ = close + 1;
    } else if (!at_end()) {
      name = p_.substr(i_, 1);
      ++i_;
    }
    return true;
  }

  // The ASCII members of a property whose ASCII members are known and closed under case; false
  // for any other.
  static bool property_ascii(std::string_view name, ByteSet& out) {
    out = ByteSet();
    if (name == "L") {
      out = ascii_range('A', 'Z');
      out.add_range('a', 'z');
    } else if (name == "N" || name == "Nd") {
      out = digit_bytes();
    } else if (name == "Pc") {
      out.add('_');
    } else if (name != "M" && name != "Mn" && name != "Mc" && name != "Me") {
      return false;
    }
    return true;
  }

  bool alternation(Flags& flags, Node& out, int depth) {
    if (depth > 64) return false;
    Node alt;
    alt.type = Node::Type::alt;
    while (true) {
      Node branch;
      if (!sequence(flags, branch, depth)) return false;
      alt.kids.push_back(std::move(branch));
      if (!at_end() && peek() == '|') {
        ++i_;
        continue;
      }
      break;
    }
    out = alt.kids.size() == 1 ? std::move(alt.kids.front()) : std::move(alt);
    return true;
  }

  bool sequence(Flags& flags, Node& out, int depth) {
    out.type = Node::Type::concat;
    while (!at_end() && peek() != '|' && peek() != ')') {
      Node atom;
      if (!this->atom(flags, atom, depth)) return false;
      if (!quantifiers(atom)) return false;
      out.kids.push_back(std::move(atom));
    }
    return true;
  }

  // Length of a counted quantifier at i_, reading lo and hi; 0 when there is none.
  std::size_t counted(std::size_t& lo, std::size_t& hi) const {
    std::size_t j = i_ + 1;
    auto number = [&](std::size_t& v) {
      std::size_t start = j;
      v = 0;
      while (j < p_.size() && p_[j] >= '0' && p_[j] <= '9') {
        v = std::min<std::size_t>(v * 10 + static_cast<std::size_t>(p_[j] - '0'), 1'000'000);
        ++j;
      }
      return j > start;
    };
    if (!number(lo)) return 0;
    hi = lo;
    if (j < p_.size() && p_[j] == ',') {
      ++j;
      if (!number(hi)) hi = kUnbounded;
    }
    if (j >= p_.size() || p_[j] != '}') return 0;
    return j + 1 - i_;
  }

  bool quantifiers(Node& atom) {
    while (!at_end()) {
      std::size_t lo = 0, hi = 0;
      const char c = peek();
      if (c == '*') {
        lo = 0, hi = kUnbounded, ++i_;
      } else if (c == '+') {
        lo = 1, hi = kUnbounded, ++i_;
      } else if (c == '?') {
        lo = 0, hi = 1, ++i_;
      } else if (c == '{') {
        const std::size_t n = counted(lo, hi);
        if (n == 0) return true;
        if (hi < lo) return false;
        i_ += n;
      } else {
        return true;
      }
      // Lazy and possessive forms match the same texts.
      if (!at_end() && (peek() == '?' || peek() == '+')) ++i_;
      Node rep;
      rep.type = Node::Type::repeat;
      rep.lo = lo;
      rep.hi = hi;
      rep.kids.push_back(std::move(atom));
      atom = std::move(rep);
    }
    return true;
  }

  static Node chars(const ByteSet& set, std::vector<Literal> literals = {}) {
    Node n;
    n.type = Node::Type::chars;
    n.set = set;
    n.literals = std::move(literals);
    return n;
  }

  // One ASCII character as written.
  static Node ascii_char(unsigned char c, const Flags& flags) {
    ByteSet set;
    set.add(c);
    Literal lit{std::string(1, static_cast<char>(c)), std::string(1, static_cast<char>(c))};
    if (flags.caseless && is_letter(c)) {
      set.add(other_case(c));
      // Characters beyond ASCII may fold to this letter.
      set.add_non_ascii();
      const unsigned char low = is_lower(c) ? c : other_case(c);
      lit = Literal{std::string(1, static_cast<char>(low)), std::string(1, static_cast<char>(other_case(low)))};
    }
    return chars(set, {std::move(lit)});
  }

  static Node non_ascii_char() {
    ByteSet set;
    set.add_non_ascii();
    return chars(set);
  }

  // A code point as a character node.
  static Node code_point(unsigned long cp, const Flags& flags) {
    return cp < 0x80 ? ascii_char(static_cast<unsigned char>(cp), flags) : non_ascii_char();
  }

  bool group_name() {
    // i_ at the first character of the name; reads through the closing '>'.
    const std::size_t close = p_.find('>', i_);
    if (close == std::string_view::npos) return false;
    i_ = close + 1;
    return true;
  }

  bool atom(Flags& flags, Node& out, int depth) {
    const unsigned char c = static_cast<unsigned char>(peek());
    switch (c) {
      case '(': return group(flags, out, depth);
      case '[': return char_class(flags, out);
      case '\\': return escape(flags, out);
      case '.': {
        ++i_;
        ByteSet set;
        set.add_all();
        if (!flags.dotall) {
          set = ByteSet();
          set.add_range(0, '\n' - 1);
          set.add_range('\n' + 1, 0xFF);
        }
        out = chars(set);
        return true;
      }
      case '^':
        ++i_;
        out = Node();
        out.anchor = flags.multiline ? Anchor::line : Anchor::text;
        return true;
      case '$': ++i_; out = Node(); return true;
      case '*':
      case '+':
      case '?': return false;
      case '{': {
        std::size_t lo = 0, hi = 0;
        if (counted(lo, hi)) return false;
        ++i_;
        out = ascii_char(c, flags);
        return true;
      }
      default: break;
    }
    if (c < 0x80) {
      ++i_;
      out = ascii_char(c, flags);
      return true;
    }
    i_ += std::min(utf8_length(c), p_.size() - i_);
    out = non_ascii_char();
    return true;
  }

  // Reads option letters up to ':' or ')' into `flags`.
  bool options(Flags& flags) {
    bool on = true;
    while (!at_end()) {
      const char c = peek();
      if (c == ':' || c == ')') return true;
      ++i_;
      switch (c) {
        case '-': on = false; break;
        case 'i': flags.caseless = on; break;
        case 's': flags.dotall = on; break;
        case 'm': flags.multiline = on; break;
        default: return false;
      }
    }
    return false;
  }

  bool group(Flags& flags, Node& out, int depth) {
    ++i_;  // '('
    Flags inner = flags;
    if (!at_end() && peek() == '?') {
      ++i_;
      if (at_end()) return false;
      const char c = peek();
      if (c == ':') {
        ++i_;
      } else if (c == 'P' && i_ + 1 < p_.size() && p_[i_ + 1] == '<') {
        i_ += 2;
        if (!group_name()) return false;
      } else if (c == '<' && i_ + 1 < p_.size() && (std::isalpha(static_cast<unsigned char>(p_[i_ + 1])) || p_[i_ + 1] == '_')) {
        ++i_;
        if (!group_name()) return false;
      } else if (c == '>') {
        ++i_;  // atomic: its matches are among the group's
      } else {
        Flags changed = flags;
        if (!options(changed)) return false;
        if (peek() == ')') {
          // (?i) and the like: the rest of the enclosing group, later alternatives included.
          ++i_;
          flags = changed;
          out = Node();
          return true;
        }
        ++i_;  // ':'
        inner = changed;
      }
    }
    if (!alternation(inner, out, depth + 1)) return false;
    if (at_end() || peek() != ')') return false;
    ++i_;
    return true;
  }

  // \xhh or \x{...} at i_ (the 'x'); the code point.
  bool hex_escape(unsigned long& cp) {
    ++i_;
    cp = 0;
    if (!at_end() && peek() == '{') {
      const std::size_t close = p_.find('}', i_);
      if (close == std::string_view::npos || close == i_ + 1) return false;
      for (std::size_t j = i_ + 1; j < close; ++j) {
        if (!std::isxdigit(static_cast<unsigned char>(p_[j]))) return false;
        cp = std::min<unsigned long>(cp * 16 + static_cast<unsigned long>(std::stoi(std::string(1, p_[j]), nullptr, 16)),
                                     0x110000);
      }
      i_ = close + 1;
      return true;
    }
    for (int n = 0; n < 2 && !at_end() && std::isxdigit(static_cast<unsigned char>(peek())); ++n, ++i_) {
      cp = cp * 16 + static_cast<unsigned long>(std::stoi(std::string(1, peek()), nullptr, 16));
    }
    return true;
  }

  // A single-character escape at i_ (the character after the backslash): its code point.
  bool simple_escape(unsigned long& cp) {
    const unsigned char e = static_cast<unsigned char>(peek());
    switch (e) {
      case 'n': cp = '\n'; ++i_; return true;
      case 'r': cp = '\r'; ++i_; return true;
      case 't': cp = '\t'; ++i_; return true;
      case 'f': cp = '\f'; ++i_; return true;
      case 'e': cp = 0x1B; ++i_; return true;
      case 'a': cp = 0x07; ++i_; return true;
      case 'v': cp = 0x0B; ++i_; return true;
      case 'x': return hex_escape(cp);
      default: break;
    }
    if (e >= 0x80) {
      cp = 0x80;  // any character beyond ASCII
      i_ += std::min(utf8_length(e), p_.size() - i_);
      return true;
    }
    if (std::ispunct(e) || e == ' ') {
      cp = e;
      ++i_;
      return true;
    }
    return false;
  }

  // \d \w \s and their negations as class sets; false for any other escape.
  static bool class_escape(char e, ClassSets& sets) {
    ByteSet ascii;
    bool negated = false;
    switch (e) {
      case 'd': ascii = digit_bytes(); break;
      case 'w': ascii = word_bytes(); break;
      case 's': ascii = space_bytes(); break;
      case 'D': ascii = digit_bytes(), negated = true; break;
      case 'W': ascii = word_bytes(), negated = true; break;
      case 'S': ascii = space_bytes(), negated = true; break;
      default: return false;
    }
    if (negated) ascii = ascii_complement(ascii);
    sets.lower.add(ascii);
    sets.upper.add(ascii);
    sets.non_ascii = true;
    return true;
  }

  bool escape(Flags& flags, Node& out) {
    ++i_;  // '\\'
    if (at_end()) return false;
    const char e = peek();
    switch (e) {
      case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G':
        ++i_;
        out = Node();
        return true;
      case 'Q': {
        ++i_;
        Node seq;
        seq.type = Node::Type::concat;
        while (!at_end() && p_.substr(i_, 2) != "\\E") {
          const unsigned char c = static_cast<unsigned char>(peek());
          if (c < 0x80) {
            seq.kids.push_back(ascii_char(c, flags));
            ++i_;
          } else {
            seq.kids.push_back(non_ascii_char());
            i_ += std::min(utf8_length(c), p_.size() - i_);
          }
        }
        if (!at_end()) i_ += 2;
        out = std::move(seq);
        return true;
      }
      case 'p':
      case 'P': {
        ++i_;
        std::string_view name;
        if (!property_name(name)) return false;
        ByteSet set;
        if (property_ascii(name, set)) {
          if (e == 'P') set = ascii_complement(set);
          set.add_non_ascii();
        } else {
          set.add_all();
        }
        out = chars(set);
        return true;
      }
      default: break;
    }
    ClassSets sets;
    if (class_escape(e, sets)) {
      ++i_;
      ByteSet set = sets.upper;
      set.add_non_ascii();
      out = chars(set);
      return true;
    }
    unsigned long cp = 0;
    if (!simple_escape(cp)) return false;
    out = code_point(cp, flags);
    return true;
  }

  struct PosixClass {
    std::string_view name;
    ByteSet (*set)();
  };

  static bool posix_set(std::string_view name, ByteSet& out) {
    static const PosixClass classes[] = {
        {"alnum", [] { ByteSet s = digit_bytes(); s.add_range('A', 'Z'); s.add_range('a', 'z'); return s; }},
        {"alpha", [] { ByteSet s = ascii_range('A', 'Z'); s.add_range('a', 'z'); return s; }},
        {"ascii", [] { return ascii_range(0, 0x7F); }},
        {"blank", [] { ByteSet s; s.add('\t'); s.add(' '); return s; }},
        {"cntrl", [] { ByteSet s = ascii_range(0, 0x1F); s.add(0x7F); return s; }},
        {"digit", [] { return digit_bytes(); }},
        {"graph", [] { return ascii_range(0x21, 0x7E); }},
        {"lower", [] { return ascii_range('a', 'z'); }},
        {"print", [] { return ascii_range(0x20, 0x7E); }},
        {"punct", [] { ByteSet s = ascii_range(0x21, 0x2F); s.add_range(0x3A, 0x40); s.add_range(0x5B, 0x60); s.add_range(0x7B, 0x7E); return s; }},
        {"space", [] { return space_bytes(); }},
        {"upper", [] { return ascii_range('A', 'Z'); }},
        {"word", [] { return word_bytes(); }},
        {"xdigit", [] { ByteSet s = digit_bytes(); s.add_range('A', 'F'); s.add_range('a', 'f'); return s; }},
    };
    for (const auto& c : classes) {
      if (c.name == name) {
        out = c.set();
        return true;
      }
    }
    return false;
  }

  // One class member that is a single character: its code point (0x80 for any beyond ASCII).
  bool class_char(unsigned long& cp) {
    const unsigned char c = static_cast<unsigned char>(peek());
    if (c == '\\') {
      ++i_;
      if (at_end()) return false;
      if (peek() == 'b') {
        ++i_;
        cp = 0x08;
        return true;
      }
      return simple_escape(cp);
    }
    if (c >= 0x80) {
      cp = 0x80;
      i_ += std::min(utf8_length(c), p_.size() - i_);
      return true;
    }
    cp = c;
    ++i_;
    return true;
  }

  bool char_class(const Flags& flags, Node& out) {
    ++i_;  // '['
    bool negated = false;
    if (!at_end() && peek() == '^') {
      negated = true;
      ++i_;
    }
    ClassSets sets;
    bool first = true;
    while (true) {
      if (at_end()) return false;
      const char c = peek();
      if (c == ']' && !first) break;
      first = false;
      if (c == '[' && p_.substr(i_, 2) == "[:") {
        const std::size_t close = p_.find(":]", i_ + 2);
        if (close == std::string_view::npos) return false;
        std::string_view name = p_.substr(i_ + 2, close - i_ - 2);
        const bool neg = !name.empty() && name.front() == '^';
        if (neg) name.remove_prefix(1);
        ByteSet set;
        if (!posix_set(name, set)) return false;
        if (neg) {
          set = ascii_complement(set);
          sets.non_ascii = true;
        }
        sets.lower.add(set);
        sets.upper.add(set);
        i_ = close + 2;
        continue;
      }
      if (c == '\\' && i_ + 1 < p_.size()) {
        const char e = p_[i_ + 1];
        if (class_escape(e, sets)) {
          i_ += 2;
          continue;
        }
        if (e == 'p' || e == 'P') {
          i_ += 2;
          std::string_view name;
          if (!property_name(name)) return false;
          ByteSet ascii;
          if (property_ascii(name, ascii)) {
            if (e == 'P') ascii = ascii_complement(ascii);
            sets.lower.add(ascii);
            sets.upper.add(ascii);
          } else {
            sets.upper.add_range(0, 0x7F);  // its ASCII members are not known here
          }
          sets.non_ascii = true;
          continue;
        }
        if (e == 'Q') return false;
      }
      unsigned long lo = 0;
      if (!class_char(lo)) return false;
      unsigned long hi = lo;
      if (!at_end() && peek() == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        ++i_;
        if (peek() == '[' || (peek() == '\\' && i_ + 1 < p_.size() && std::string_view("dwsDWSpP").find(p_[i_ + 1]) != std::string_view::npos)) {
          return false;
        }
        if (!class_char(hi)) return false;
      }
      if (lo >= 0x80 || hi >= 0x80) sets.non_ascii = true;
      if (lo < 0x80) {
        const unsigned long top = std::min<unsigned long>(hi, 0x7F);
        if (top >= lo) sets.add_range(static_cast<unsigned char>(lo), static_cast<unsigned char>(top));
      }
    }
    ++i_;  // ']'
    if (flags.caseless) {
      // Letters of either case, and the characters beyond ASCII that fold to them.
      for (ByteSet* s : {&sets.lower, &sets.upper}) {
        ByteSet closed = *s;
        for (unsigned b = 0; b < 0x80; ++b) {
          if (s->contains(static_cast<unsigned char>(b))) closed.add(other_case(static_cast<unsigned char>(b)));
        }
        *s = closed;
      }
      for (unsigned b = 'a'; b <= 'z'; ++b) {
        if (sets.upper.contains(static_cast<unsigned char>(b))) sets.non_ascii = true;
      }
    }
    ByteSet set;
    if (negated) {
      set = ascii_complement(sets.lower);
      set.add_non_ascii();
      out = chars(set);
      return true;
    }
    set = sets.upper;
    if (sets.non_ascii) set.add_non_ascii();
    // A few ASCII characters alone: each one a literal.
    std::vector<Literal> literals;
    if (!sets.non_ascii && set.count() <= (flags.caseless ? 8u : 4u)) {
      for (unsigned b = 0; b < 0x80; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        if (!set.contains(ch) || (flags.caseless && is_upper(ch))) continue;
        const unsigned char up = flags.caseless ? other_case(ch) : ch;
        literals.push_back(Literal{std::string(1, static_cast<char>(ch)), std::string(1, static_cast<char>(up))});
      }
    }
    out = chars(set, std::move(literals));
    return true;
  }
};

// What every match of a node is known to be.
struct Info {
  std::size_t min = 0;  // characters
  std::size_t max = 0;  // characters, or kUnbounded
  ByteSet bytes;        // every byte of every match
  bool exact_known = false;
  std::vector<Literal> exact;   // when known: every match is one of these
  std::vector<Literal> prefix;  // every match starts with one of these; {""} when nothing is known
};

const std::vector<Literal>& nothing_known() {
  static const std::vector<Literal> empty{Literal{}};
  return empty;
}

bool has_empty(const std::vector<Literal>& set) {
  return std::any_of(set.begin(), set.end(), [](const Literal& l) { return l.lower.empty(); });
}

void dedupe(std::vector<Literal>& set) {
  std::sort(set.begin(), set.end(),
            [](const Literal& a, const Literal& b) { return a.lower != b.lower ? a.lower < b.lower : a.upper < b.upper; });
  set.erase(std::unique(set.begin(), set.end(),
                        [](const Literal& a, const Literal& b) { return a.lower == b.lower && a.upper == b.upper; }),
            set.end());
}

// Every pairing of a literal of `a` followed by one of `b`; false when there would be too many.
bool product(const std::vector<Literal>& a, const std::vector<Literal>& b, std::vector<Literal>& out) {
  if (a.size() * b.size() > kMaxLiterals) return false;
  std::vector<Literal> result;
  for (const auto& x : a) {
    for (const auto& y : b) {
      if (x.lower.size() + y.lower.size() > kMaxLiteralLength) return false;
      result.push_back(Literal{x.lower + y.lower, x.upper + y.upper});
    }
  }
  dedupe(result);
  out = std::move(result);
  return true;
}

// The literals that every match of a sequence of infos starts with.
std::vector<Literal> sequence_prefix(const std::vector<Info>& infos, std::size_t from, std::size_t to) {
  std::vector<Literal> acc = nothing_known();
  for (std::size_t k = from; k < to; ++k) {
    const Info& info = infos[k];
    if (info.exact_known && product(acc, info.exact, acc)) continue;
    product(acc, info.prefix, acc);
    break;
  }
  // A literal that starts with another of the set adds nothing to the search.
  std::vector<Literal> reduced;
  for (const auto& l : acc) {
    const bool covered = std::any_of(acc.begin(), acc.end(), [&](const Literal& o) {
      return &o != &l && o.lower.size() < l.lower.size() && l.lower.compare(0, o.lower.size(), o.lower) == 0 &&
             l.upper.compare(0, o.upper.size(), o.upper) == 0;
    });
    if (!covered) reduced.push_back(l);
  }
  return reduced;
}

Info info_of(const Node& node) {
  Info info;
  switch (node.type) {
    case Node::Type::empty:
      info.exact_known = true;
      info.exact = nothing_known();
      info.prefix = nothing_known();
      return info;
    case Node::Type::chars:
      info.min = info.max = 1;
      info.bytes = node.set;
      info.exact_known = !node.literals.empty();
      info.exact = node.literals;
      info.prefix = info.exact_known ? node.literals : nothing_known();
      return info;
    case Node::Type::concat: {
      std::vector<Info> kids;
      for (const auto& k : node.kids) kids.push_back(info_of(k));
      info.exact_known = true;
      info.exact = nothing_known();
      for (const auto& k : kids) {
        info.min = add_sat(info.min, k.min);
        info.max = add_sat(info.max, k.max);
        info.bytes.add(k.bytes);
        if (info.exact_known && !(k.exact_known && product(info.exact, k.exact, info.exact))) info.exact_known = false;
      }
      if (!info.exact_known) info.exact.clear();
      info.prefix = sequence_prefix(kids, 0, kids.size());
      return info;
    }
    case Node::Type::alt: {
      info.min = kUnbounded;
      info.exact_known = true;
      for (const auto& kid : node.kids) {
        Info k = info_of(kid);
        info.min = std::min(info.min, k.min);
        info.max = k.max == kUnbounded || info.max == kUnbounded ? kUnbounded : std::max(info.max, k.max);
        info.bytes.add(k.bytes);
        if (info.exact_known && k.exact_known && info.exact.size() + k.exact.size() <= kMaxLiterals) {
          info.exact.insert(info.exact.end(), k.exact.begin(), k.exact.end());
        } else {
          info.exact_known = false;
        }
        info.prefix.insert(info.prefix.end(), k.prefix.begin(), k.prefix.end());
      }
      if (info.min == kUnbounded) info.min = 0;
      if (info.exact_known) dedupe(info.exact);
      else info.exact.clear();
      dedupe(info.prefix);
      if (has_empty(info.prefix) || info.prefix.size() > kMaxLiterals) info.prefix = nothing_known();
      return info;
    }
    case Node::Type::repeat: {
      const Info k = info_of(node.kids.front());
      info.min = mul_sat(node.lo, k.min);
      info.max = node.hi == 0 ? 0 : (k.max == 0 ? 0 : mul_sat(node.hi, k.max));
      if (node.hi > 0) info.bytes = k.bytes;
      if (node.hi == 0) {
        info.exact_known = true;
        info.exact = nothing_known();
      } else if (k.exact_known && node.hi <= 4) {
        std::vector<Literal> power = nothing_known();
        std::vector<Literal> all;
        info.exact_known = true;
        for (std::size_t n = 0; n <= node.hi && info.exact_known; ++n) {
          if (n >= node.lo) all.insert(all.end(), power.begin(), power.end());
          if (n < node.hi && !product(power, k.exact, power)) info.exact_known = false;
        }
        if (info.exact_known && all.size() <= kMaxLiterals) {
          dedupe(all);
          info.exact = std::move(all);
        } else {
          info.exact_known = false;
        }
      }
      if (info.exact_known) {
        info.prefix = info.exact;
        if (has_empty(info.prefix)) info.prefix = nothing_known();
      } else {
        info.prefix = node.lo >= 1 ? k.prefix : nothing_known();
      }
      return info;
    }
  }
  return info;
}

struct Commonness {
  std::array<double, 256> of{};
  double total = 0;
};

const Commonness& commonness() {
  static const Commonness table = [] {
    Commonness t;
    for (unsigned b = 0; b < 256; ++b) {
      t.of[b] = byte_commonness(static_cast<unsigned char>(b));
      t.total += t.of[b];
    }
    return t;
  }();
  return table;
}

// Share of ordinary text that the bytes of a set make up, roughly.
double share(const ByteSet& set) {
  const Commonness& c = commonness();
  double s = 0;
  set.for_each([&](unsigned char b) { s += c.of[b]; });
  return s / c.total;
}

// The same for the set of one byte or two, summed in the same order.
double share(unsigned char a, unsigned char b) {
  const Commonness& c = commonness();
  if (a == b) return (0.0 + c.of[a]) / c.total;
  return (0.0 + c.of[std::min(a, b)] + c.of[std::max(a, b)]) / c.total;
}

double literal_rate(const std::vector<Literal>& literals) {
  double rate = 0;
  for (const auto& l : literals) {
    double r = 1;
    for (std::size_t i = 0; i < l.lower.size(); ++i) {
      // Neighbouring bytes of text are far from independent; count each one as less telling.
      r *= std::sqrt(share(static_cast<unsigned char>(l.lower[i]), static_cast<unsigned char>(l.upper[i])));
    }
    rate += r;
  }
  return rate;
}

std::string describe_set(const ByteSet& set) {
  std::string out;
  for (unsigned b = 0; b < 0x80; ++b) {
    if (!set.contains(static_cast<unsigned char>(b))) continue;
    if (b >= 0x21 && b < 0x7F) out += static_cast<char>(b);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  if (set.contains(0x80)) out += "+non-ASCII";
  return out;
}

struct Plan {
  double cost = kMaxHitRate;
  bool found = false;
  bool literals = false;
  std::vector<Literal> witness;
  ByteSet run_set;
  std::size_t run_length = 0;
  ByteSet before;
  std::size_t before_max = kUnbounded;
};

}  // namespace

std::optional<Prefilter> Prefilter::analyse(std::string_view pattern) {
  Node top;
  if (!Parser(pattern).run(top)) return std::nullopt;
  std::vector<Node> kids;
  if (top.type == Node::Type::concat) kids = std::move(top.kids);
  else kids.push_back(std::move(top));
  std::vector<Info> infos;
  for (const auto& k : kids) infos.push_back(info_of(k));

  // A ^ ahead of everything the match consumes.
  Anchor anchor = Anchor::none;
  for (const auto& k : kids) {
    if (k.type != Node::Type::empty) break;
    if (k.anchor != Anchor::none) anchor = k.anchor;
  }

  Plan best;
  ByteSet before;
  std::size_t before_chars = 0;
  for (std::size_t j = 0; j < infos.size(); ++j) {
    const std::size_t before_max = mul_sat(before_chars, 4);
    // The window reaches back over bytes of `before`, or at most before_max bytes.
    const double reach = before_max != kUnbounded ? static_cast<double>(before_max) : [&] {
      const double s = share(before);
      return s > kMaxBeforeShare ? -1.0 : 1 / (1 - s);
    }();
    if (reach >= 0) {
      const double window = 1 + reach / 32;
      const std::vector<Literal> witness = sequence_prefix(infos, j, infos.size());
      if (!has_empty(witness)) {
        const double cost = literal_rate(witness) * window;
        if (cost < best.cost) {
          best = Plan{cost, true, true, witness, {}, 0, before, before_max};
        }
      }
      ByteSet run;
      std::size_t length = 0;
      for (std::size_t k = j; k < infos.size(); ++k) {
        run.add(infos[k].bytes);
        length = add_sat(length, infos[k].min);
        if (length < 2 || length == kUnbounded) continue;
        // Runs are found by a scan of every byte: a little dearer than a literal.
        const double cost = (std::pow(share(run), static_cast<double>(length) * 0.75) + 0.002) * window;
        if (cost < best.cost) best = Plan{cost, true, false, {}, run, length, before, before_max};
      }
    }
    before.add(infos[j].bytes);
    before_chars = add_sat(before_chars, infos[j].max);
  }
  if (!best.found) return std::nullopt;

  Prefilter p;
  p.anchor_ = anchor == Anchor::line ? 1 : anchor == Anchor::text ? 2 : 0;
  p.before_ = ByteMatcher(best.before);
  p.before_max_ = best.before_max;
  std::string before_text = "before: [" + describe_set(best.before) + "]" +
                            (best.before_max == kUnbounded ? "" : " at most " + std::to_string(best.before_max));
  if (best.literals) {
    p.kind_ = Kind::literals;
    p.description_ = "literals:";
    for (const auto& l : best.witness) p.description_ += " " + (l.folded() ? "(?i)" + l.lower : l.lower);
    p.literals_ = LiteralFinder(std::move(best.witness));
  } else {
    p.kind_ = Kind::run;
    p.run_set_ = ByteMatcher(best.run_set);
    p.run_length_ = best.run_length;
    p.description_ = "run: " + std::to_string(best.run_length) + " of [" + describe_set(best.run_set) + "]";
  }
  p.description_ += "; " + before_text;
  if (anchor != Anchor::none) p.description_ += anchor == Anchor::line ? "; at line starts" : "; at the start";
  return p;
}

bool Prefilter::next_window(std::string_view text, std::size_t from, std::size_t& first, std::size_t& last,
                            Memo& memo) const {
  while (true) {
    std::size_t witness = 0;
    if (kind_ == Kind::literals) {
      witness = literals_.find(text, from);
      if (witness == std::string_view::npos) return false;
      last = witness;
    } else {
      // A search that goes on inside the run found last time starts a run there itself: what
      // is left of the run, when it is long enough. Finding it again would read the rest of the
      // run once for every match inside it.
      if (memo.run_start <= from && from <= memo.run_end && memo.run_end - from >= run_length_) {
        witness = from;
      } else {
        if (!run_set_.find_run(text, from, run_length_, witness, memo.run_end)) return false;
        memo.run_start = witness;
      }
      last = memo.run_end - run_length_;
    }
    std::size_t floor = from;
    if (before_max_ != unbounded && witness - from > before_max_) floor = witness - before_max_;
    first = witness;
    while (first > floor && before_.contains(static_cast<unsigned char>(text[first - 1]))) --first;
    // A match starts at a character: not inside one that the byte bound cut.
    while (first < witness && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    if (anchor_ == 0) return true;
    if (anchor_ == 2) {
      // Only the start of the text: no match starts in [from, first) and none after it.
      if (first != 0) return false;
      last = 0;
      return true;
    }
    // Only at the start of a line: the first one in the window, if any.
    if (first == 0 || text[first - 1] == '\n') return true;
    // Only inside the window: a search to the end of the text from every window would read the
    // text once per window.
    const void* feed = first < last ? std::memchr(text.data() + first, '\n', last - first) : nullptr;
    if (feed) {
      first = static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
      return true;
    }
    // No line starts in [from, last]: go on after the window, at the next character.
    from = last + 1;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    if (from > text.size()) return false;
  }
}

}  // namespace mv::regex::detail
