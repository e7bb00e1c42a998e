#include "platform/regex/prefilter.hpp"

#include "platform/regex/run_chars.hpp"
#include "platform/regex/syntax.hpp"

#include <algorithm>
#include <array>
#include <bit>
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
// The bytes that may follow a witness literal are looked at only when they leave out a good share
// of ordinary text.
constexpr double kMaxAfterShare = 0.5;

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

// ASCII members of a class as a subset and a superset of the exact members, and the kinds of
// characters beyond ASCII it may hold (RunChars bits; none when it holds none). `all_but_digits`
// and `all_but_spaces`: it holds every character beyond ASCII that is not a digit, or not white
// space, so that its complement holds no others.
struct ClassSets {
  ByteSet lower;
  ByteSet upper;
  unsigned wide = 0;
  bool all_but_digits = false;
  bool all_but_spaces = false;
  void add(unsigned char c) {
    lower.add(c);
    upper.add(c);
  }
  void add_range(unsigned char lo, unsigned char hi) {
    lower.add_range(lo, hi);
    upper.add_range(lo, hi);
  }
};

ByteSet ascii_complement(const ByteSet& s) {
  ByteSet out;
  for (unsigned b = 0; b < 0x80; ++b) {
    if (!s.contains(static_cast<unsigned char>(b))) out.add(static_cast<unsigned char>(b));
  }
  return out;
}

// The ASCII set of a POSIX class; \d, \w and \s hold those of [:digit:], [:word:] and [:space:].
ByteSet posix_set(std::string_view name) {
  ByteSet s;
  for (auto [lo, hi] : syntax::posix_class(name)->ranges) {
    s.add_range(static_cast<unsigned char>(lo), static_cast<unsigned char>(hi));
  }
  return s;
}

// Where a ^ lets a match start.
enum class Anchor { none, line, text };

struct Node {
  enum class Type { chars, concat, alt, repeat, empty };
  Type type = Type::empty;
  Anchor anchor = Anchor::none;  // empty: a ^
  ByteSet set;                   // chars: every byte of the one character
  unsigned wide = 0;             // chars: what the character may be beyond ASCII (RunChars bits)
  std::vector<Literal> literals;  // chars: the character as one of these, when known
  std::vector<Node> kids;
  std::size_t lo = 0, hi = 0;  // repeat
};

struct Flags {
  bool caseless = false;
  bool dotall = false;
  bool multiline = false;
};

// The prefilter's reading of a syntax tree: each character as the bytes it may take, under the
// flags in force; fails on anything it does not know.
class Lowering {
 public:
  bool run(const syntax::Node& tree, Node& out) {
    Flags flags;
    return lower(tree, flags, out);
  }

 private:
  using Syntax = syntax::Node;

  // The ASCII members of a property whose ASCII members are known and closed under case; false
  // for any other.
  static bool property_ascii(std::string_view name, ByteSet& out) {
    out = ByteSet();
    const syntax::Property* property = syntax::property(name);
    if (!property || !property->ascii_known) return false;
    for (auto [lo, hi] : property->ascii) out.add_range(static_cast<unsigned char>(lo), static_cast<unsigned char>(hi));
    return true;
  }

  static Node chars(const ByteSet& set, unsigned wide, std::vector<Literal> literals = {}) {
    Node n;
    n.type = Node::Type::chars;
    n.set = set;
    n.wide = wide;
    n.literals = std::move(literals);
    return n;
  }

  // One ASCII character as written.
  static Node ascii_char(unsigned char c, const Flags& flags) {
    ByteSet set;
    set.add(c);
    Literal lit{std::string(1, static_cast<char>(c)), std::string(1, static_cast<char>(c))};
    unsigned wide = 0;
    if (flags.caseless && is_letter(c)) {
      wide = kRunAny;
      set.add(other_case(c));
      // Characters beyond ASCII may fold to this letter.
      set.add_non_ascii();
      const unsigned char low = is_lower(c) ? c : other_case(c);
      lit = Literal{std::string(1, static_cast<char>(low)), std::string(1, static_cast<char>(other_case(low)))};
    }
    return chars(set, wide, {std::move(lit)});
  }

  // A code point as a character node.
  static Node code_point(char32_t cp, const Flags& flags) {
    if (cp < 0x80) return ascii_char(static_cast<unsigned char>(cp), flags);
    ByteSet set;
    set.add_non_ascii();
    return chars(set, kRunAny);
  }

  // Applies option letters such as "i-s" to `flags`.
  static void options(std::string_view letters, Flags& flags) {
    bool on = true;
    for (char c : letters) {
      switch (c) {
        case '-': on = false; break;
        case 'i': flags.caseless = on; break;
        case 's': flags.dotall = on; break;
        case 'm': flags.multiline = on; break;
        default: break;
      }
    }
  }

  // \d \w \s and their negations as class sets.
  static void class_escape(char e, ClassSets& sets) {
    ByteSet ascii;
    switch (e) {
      case 'd': case 'D': ascii = posix_set("digit"); break;
      case 'w': case 'W': ascii = posix_set("word"); break;
      default: ascii = posix_set("space"); break;
    }
    if (std::isupper(static_cast<unsigned char>(e))) ascii = ascii_complement(ascii);
    sets.lower.add(ascii);
    sets.upper.add(ascii);
    sets.wide |= e == 'd' ? kRunDigits : e == 's' ? kRunSpaces : kRunAny;
    sets.all_but_digits = sets.all_but_digits || e == 'D';
    sets.all_but_spaces = sets.all_but_spaces || e == 'S';
  }

  bool lower(const Syntax& n, Flags& flags, Node& out) {
    switch (n.kind) {
      case Syntax::Kind::literal: out = code_point(n.cp, flags); return true;
      case Syntax::Kind::dot: {
        ByteSet set;
        set.add_all();
        if (!flags.dotall) {
          set = ByteSet();
          set.add_range(0, '\n' - 1);
          set.add_range('\n' + 1, 0xFF);
        }
        out = chars(set, kRunAny);
        return true;
      }
      case Syntax::Kind::line_start:
        out = Node();
        out.anchor = flags.multiline ? Anchor::line : Anchor::text;
        return true;
      case Syntax::Kind::line_end:
      case Syntax::Kind::assertion: out = Node(); return true;
      case Syntax::Kind::flags:
        // (?i) and the like: the rest of the enclosing group, later alternatives included.
        options(n.flags, flags);
        out = Node();
        return true;
      case Syntax::Kind::class_escape: {
        ClassSets sets;
        class_escape(n.letter, sets);
        ByteSet set = sets.upper;
        set.add_non_ascii();
        out = chars(set, sets.wide);
        return true;
      }
      case Syntax::Kind::property: {
        ByteSet set;
        if (property_ascii(n.name, set)) {
          if (n.letter == 'P') set = ascii_complement(set);
          set.add_non_ascii();
        } else {
          set.add_all();
        }
        out = chars(set, property_wide(n.name, n.letter));
        return true;
      }
      case Syntax::Kind::char_class: return char_class(n, flags, out);
      case Syntax::Kind::group: {
        Flags inner = flags;
        if (n.group == Syntax::Group::flagged) options(n.flags, inner);
        // An atomic group's matches are among the group's.
        return lower(n.kids.front(), inner, out);
      }
      case Syntax::Kind::quoted:
      case Syntax::Kind::concatenation:
      case Syntax::Kind::alternation:
        out = Node();
        out.type = n.kind == Syntax::Kind::alternation ? Node::Type::alt : Node::Type::concat;
        for (const auto& kid : n.kids) {
          Node k;
          if (!lower(kid, flags, k)) return false;
          out.kids.push_back(std::move(k));
        }
        return true;
      case Syntax::Kind::repetition: {
        // Lazy and possessive forms match the same texts.
        Node rep;
        rep.type = Node::Type::repeat;
        rep.lo = n.min;
        rep.hi = n.max;
        rep.kids.emplace_back();
        if (!lower(n.kids.front(), flags, rep.kids.front())) return false;
        out = std::move(rep);
        return true;
      }
      case Syntax::Kind::escape:
      case Syntax::Kind::back_reference:
      case Syntax::Kind::error: return false;
    }
    return false;
  }

  // What a property may match beyond ASCII.
  static unsigned property_wide(std::string_view name, char letter) {
    return letter == 'p' && name == "Nd" ? kRunDigits : kRunAny;
  }

  bool char_class(const Syntax& n, const Flags& flags, Node& out) {
    ClassSets sets;
    for (const auto& item : n.items) {
      switch (item.kind) {
        case syntax::ClassItem::Kind::posix: {
          ByteSet set = posix_set(item.name);
          if (item.negated) {
            set = ascii_complement(set);
            sets.wide |= kRunAny;
          }
          sets.lower.add(set);
          sets.upper.add(set);
          break;
        }
        case syntax::ClassItem::Kind::class_escape: class_escape(item.letter, sets); break;
        case syntax::ClassItem::Kind::property: {
          ByteSet ascii;
          if (property_ascii(item.name, ascii)) {
            if (item.letter == 'P') ascii = ascii_complement(ascii);
            sets.lower.add(ascii);
            sets.upper.add(ascii);
          } else {
            sets.upper.add_range(0, 0x7F);  // its ASCII members are not known here
          }
          sets.wide |= property_wide(item.name, item.letter);
          break;
        }
        case syntax::ClassItem::Kind::escape: return false;
        case syntax::ClassItem::Kind::range: {
          const char32_t lo = item.lo, hi = item.hi;
          if (lo >= 0x80 || hi >= 0x80) sets.wide |= kRunAny;
          if (lo < 0x80) {
            const char32_t top = std::min<char32_t>(hi, 0x7F);
            if (top >= lo) sets.add_range(static_cast<unsigned char>(lo), static_cast<unsigned char>(top));
          }
          break;
        }
      }
    }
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
        if (sets.upper.contains(static_cast<unsigned char>(b))) sets.wide |= kRunAny;
      }
    }
    ByteSet set;
    if (n.negated) {
      set = ascii_complement(sets.lower);
      set.add_non_ascii();
      // Beyond ASCII the complement holds what the class does not.
      unsigned wide = kRunAny;
      if (sets.all_but_digits && sets.all_but_spaces) wide = 0;
      else if (sets.all_but_digits) wide = kRunDigits;
      else if (sets.all_but_spaces) wide = kRunSpaces;
      out = chars(set, wide);
      return true;
    }
    set = sets.upper;
    if (sets.wide) set.add_non_ascii();
    // A few ASCII characters alone: each one a literal.
    std::vector<Literal> literals;
    if (!sets.wide && set.count() <= (flags.caseless ? 8u : 4u)) {
      for (unsigned b = 0; b < 0x80; ++b) {
        const auto ch = static_cast<unsigned char>(b);
        if (!set.contains(ch) || (flags.caseless && is_upper(ch))) continue;
        const unsigned char up = flags.caseless ? other_case(ch) : ch;
        literals.push_back(Literal{std::string(1, static_cast<char>(ch)), std::string(1, static_cast<char>(up))});
      }
    }
    out = chars(set, sets.wide, std::move(literals));
    return true;
  }
};

// What every match of a node is known to be.
struct Info {
  std::size_t min = 0;     // characters
  std::size_t max = 0;     // characters, or kUnbounded
  std::size_t digits = 0;  // characters that are decimal digits, at least
  ByteSet bytes;        // every byte of every match
  unsigned wide = 0;    // what its characters beyond ASCII may be (RunChars bits)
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

// How far the literals of sequence_prefix reach into the sequence.
struct Cover {
  std::size_t end = 0;        // infos[from, end) match exactly the literals, or the longer ones they stand for
  bool partial = false;       // the literals go on into infos[end]
  ByteSet continuations;      // bytes that follow a literal inside a longer one it stands for
};

// The literals that every match of a sequence of infos starts with.
std::vector<Literal> sequence_prefix(const std::vector<Info>& infos, std::size_t from, std::size_t to,
                                     Cover* cover = nullptr) {
  std::vector<Literal> acc = nothing_known();
  std::size_t k = from;
  bool partial = false;
  for (; k < to; ++k) {
    const Info& info = infos[k];
    if (info.exact_known && product(acc, info.exact, acc)) continue;
    partial = !has_empty(info.prefix) && product(acc, info.prefix, acc);
    break;
  }
  // A literal that starts with another of the set adds nothing to the search.
  std::vector<Literal> reduced;
  ByteSet continuations;
  for (const auto& l : acc) {
    bool covered = false;
    for (const auto& o : acc) {
      if (&o == &l || o.lower.size() >= l.lower.size() || l.lower.compare(0, o.lower.size(), o.lower) != 0 ||
          l.upper.compare(0, o.upper.size(), o.upper) != 0) {
        continue;
      }
      covered = true;
      const std::size_t at = o.lower.size();
      continuations.add(static_cast<unsigned char>(l.lower[at]));
      continuations.add(static_cast<unsigned char>(l.upper[at]));
      // A letter without case may be a character beyond ASCII that folds to it.
      if (l.lower[at] != l.upper[at]) continuations.add_non_ascii();
    }
    if (!covered) reduced.push_back(l);
  }
  if (cover) *cover = Cover{k, partial, continuations};
  return reduced;
}

// Whether the character is a decimal digit whatever it is: one of 0-9, or beyond ASCII a digit.
bool is_digit(const Node& node) {
  const ByteSet ascii = node.set.ascii();
  bool only_digits = ascii.count() > 0;
  ascii.for_each([&](unsigned char b) { only_digits = only_digits && b >= '0' && b <= '9'; });
  return only_digits && (node.wide & ~static_cast<unsigned>(kRunDigits)) == 0;
}

// How many of the characters of every match of the node are the ASCII byte `b`, at least.
std::size_t min_count_of(const Node& node, unsigned char b) {
  switch (node.type) {
    case Node::Type::chars: {
      ByteSet only;
      only.add(b);
      return node.set == only && node.wide == 0 ? 1 : 0;
    }
    case Node::Type::concat: {
      std::size_t count = 0;
      for (const auto& k : node.kids) count = add_sat(count, min_count_of(k, b));
      return count;
    }
    case Node::Type::alt: {
      std::size_t count = kUnbounded;
      for (const auto& k : node.kids) count = std::min(count, min_count_of(k, b));
      return count == kUnbounded ? 0 : count;
    }
    case Node::Type::repeat: return node.hi == 0 ? 0 : mul_sat(node.lo, min_count_of(node.kids.front(), b));
    case Node::Type::empty: return 0;
  }
  return 0;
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
      info.digits = is_digit(node) ? 1 : 0;
      info.bytes = node.set;
      info.wide = node.wide;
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
        info.digits = add_sat(info.digits, k.digits);
        info.bytes.add(k.bytes);
        info.wide |= k.wide;
        if (info.exact_known && !(k.exact_known && product(info.exact, k.exact, info.exact))) info.exact_known = false;
      }
      if (!info.exact_known) info.exact.clear();
      info.prefix = sequence_prefix(kids, 0, kids.size());
      return info;
    }
    case Node::Type::alt: {
      info.min = kUnbounded;
      info.digits = kUnbounded;
      info.exact_known = true;
      for (const auto& kid : node.kids) {
        Info k = info_of(kid);
        info.min = std::min(info.min, k.min);
        info.digits = std::min(info.digits, k.digits);
        info.max = k.max == kUnbounded || info.max == kUnbounded ? kUnbounded : std::max(info.max, k.max);
        info.bytes.add(k.bytes);
        info.wide |= k.wide;
        if (info.exact_known && k.exact_known && info.exact.size() + k.exact.size() <= kMaxLiterals) {
          info.exact.insert(info.exact.end(), k.exact.begin(), k.exact.end());
        } else {
          info.exact_known = false;
        }
        info.prefix.insert(info.prefix.end(), k.prefix.begin(), k.prefix.end());
      }
      if (info.min == kUnbounded) info.min = 0;
      if (info.digits == kUnbounded) info.digits = 0;
      if (info.exact_known) dedupe(info.exact);
      else info.exact.clear();
      dedupe(info.prefix);
      if (has_empty(info.prefix) || info.prefix.size() > kMaxLiterals) info.prefix = nothing_known();
      return info;
    }
    case Node::Type::repeat: {
      const Info k = info_of(node.kids.front());
      info.min = mul_sat(node.lo, k.min);
      info.digits = node.hi == 0 ? 0 : mul_sat(node.lo, k.digits);
      info.max = node.hi == 0 ? 0 : (k.max == 0 ? 0 : mul_sat(node.hi, k.max));
      if (node.hi > 0) {
        info.bytes = k.bytes;
        info.wide = k.wide;
      }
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

// What a match holds right after its witness literal: a byte of `any`, or bytes of `skip` and
// then one of `then`, which holds none of `skip`.
struct After {
  ByteSet any, skip, then;
};

// The bytes that can follow a witness literal of the sequence infos[.., to) in a match, when the
// literals cover its start as `cover` says and what follows them cannot be empty.
std::optional<After> bytes_after(const std::vector<Info>& infos, std::size_t to, const Cover& cover) {
  if (cover.partial) return std::nullopt;
  After after{cover.continuations, {}, {}};
  for (std::size_t k = cover.end; k < to; ++k) {
    if (infos[k].min == 0) {
      after.skip.add(infos[k].bytes);
      continue;
    }
    // The part of the match that may be empty is only bytes of `skip`, and the next element starts
    // with a byte of `then`: the first byte beyond a run of `skip` is that one when no byte is of both.
    after.then = infos[k].bytes;
    bool shared = false;
    after.skip.for_each([&](unsigned char b) { shared = shared || after.then.contains(b); });
    if (shared || share(after.skip) > kMaxAfterShare) {
      after.then.add(after.skip);
      after.skip = ByteSet();
    }
    return after;
  }
  return std::nullopt;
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

std::string describe_run_chars(unsigned kinds) {
  switch (kinds & (kRunDigits | kRunSpaces)) {
    case kRunDigits: return "+non-ASCII digits";
    case kRunSpaces: return "+non-ASCII white space";
    case kRunDigits | kRunSpaces: return "+non-ASCII digits and white space";
    default: return "";
  }
}

struct Plan {
  double cost = kMaxHitRate;
  bool found = false;
  bool literals = false;
  std::vector<Literal> witness;
  ByteSet run_set;
  unsigned run_wide = 0;
  std::size_t run_length = 0;
  std::size_t run_digits = 0;
  std::size_t run_first = 0, run_last = 0;  // the kids whose matches make up the run
  ByteSet before;
  std::size_t before_max = kUnbounded;
  std::size_t before_min = 0;
  std::optional<After> after = std::nullopt;  // literals: what may follow the witness, when known
};

// The witnesses this many places ahead are fetched while the next is read: listed ones lie far
// apart, each in text no scan has touched lately.
constexpr std::size_t kListedAhead = 4;

// The first listed position at or after `from`; `next` is where the call before stopped.
std::size_t next_listed(std::string_view text, const std::vector<std::size_t>& listed, std::size_t from,
                        std::size_t& next) {
  if (next > 0 && listed[next - 1] >= from) {
    next = static_cast<std::size_t>(std::lower_bound(listed.begin(), listed.end(), from) - listed.begin());
  }
  while (next < listed.size() && listed[next] < from) ++next;
  if (next + kListedAhead < listed.size() && listed[next + kListedAhead] < text.size()) {
    __builtin_prefetch(text.data() + listed[next + kListedAhead]);
  }
  return next < listed.size() ? listed[next] : std::string_view::npos;
}

}  // namespace

std::optional<Prefilter> Prefilter::analyse(std::string_view pattern) {
  const std::optional<syntax::Node> tree = syntax::parse(pattern);
  if (!tree) return std::nullopt;
  return analyse(*tree);
}

std::optional<Prefilter> Prefilter::analyse(const syntax::Node& tree) {
  Node top;
  if (!Lowering().run(tree, top)) return std::nullopt;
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
  std::size_t before_min_chars = 0;
  for (std::size_t j = 0; j < infos.size(); ++j) {
    const std::size_t before_max = mul_sat(before_chars, 4);
    // The window reaches back over bytes of `before`, or at most before_max bytes.
    const double reach = before_max != kUnbounded ? static_cast<double>(before_max) : [&] {
      const double s = share(before);
      return s > kMaxBeforeShare ? -1.0 : 1 / (1 - s);
    }();
    if (reach >= 0) {
      const double window = 1 + reach / 32;
      Cover cover;
      const std::vector<Literal> witness = sequence_prefix(infos, j, infos.size(), &cover);
      if (!has_empty(witness)) {
        const double cost = literal_rate(witness) * window;
        if (cost < best.cost) {
          best = Plan{cost,   true,       true,       witness, {}, 0, 0, 0, 0, 0, before,
                      before_max, before_min_chars, bytes_after(infos, infos.size(), cover)};
        }
      }
      ByteSet run;
      unsigned run_wide = 0;
      std::size_t length = 0;
      std::size_t digits = 0;
      for (std::size_t k = j; k < infos.size(); ++k) {
        run.add(infos[k].bytes);
        run_wide |= infos[k].wide;
        length = add_sat(length, infos[k].min);
        digits = add_sat(digits, infos[k].digits);
        if (length < 2 || length == kUnbounded) continue;
        // Runs are found by a scan of every byte: a little dearer than a literal.
        const double cost = (std::pow(share(run), static_cast<double>(length) * 0.75) + 0.002) * window;
        if (cost < best.cost) {
          best = Plan{cost,  true, false, {}, run, run_wide, length, digits == kUnbounded ? 0 : digits,
                      j,     k,    before, before_max};
        }
      }
    }
    before.add(infos[j].bytes);
    before_chars = add_sat(before_chars, infos[j].max);
    before_min_chars = add_sat(before_min_chars, infos[j].min);
  }
  if (!best.found) return std::nullopt;

  Prefilter p;
  p.anchor_ = anchor == Anchor::line ? 1 : anchor == Anchor::text ? 2 : 0;
  p.before_ = ByteMatcher(best.before);
  p.before_max_ = best.before_max;
  // Each character is at least one byte.
  p.before_min_ = best.before_min == kUnbounded ? 0 : best.before_min;
  std::string before_text = "before: [" + describe_set(best.before) + "]" +
                            (best.before_max == kUnbounded ? "" : " at most " + std::to_string(best.before_max));
  std::string after_text;
  if (best.literals) {
    p.kind_ = Kind::literals;
    p.description_ = "literals:";
    for (const auto& l : best.witness) p.description_ += " " + (l.folded() ? "(?i)" + l.lower : l.lower);
    ByteSet first;
    if (best.after) {
      first = best.after->any;
      first.add(best.after->then);
    }
    if (best.after && share(first) <= kMaxAfterShare) {
      p.after_any_ = best.after->any;
      p.after_skip_ = best.after->skip;
      p.after_then_ = best.after->then;
      p.after_known_ = true;
      const After& a = *best.after;
      after_text = "; then: " + (a.any.count() ? "[" + describe_set(a.any) + "] or " : std::string()) +
                   (a.skip.count() ? "[" + describe_set(a.skip) + "]*" : std::string()) + "[" +
                   describe_set(a.then) + "]";
      const std::size_t length = best.witness.front().lower.size();
      const bool same = std::all_of(best.witness.begin(), best.witness.end(),
                                    [&](const Literal& l) { return l.lower.size() == length; });
      p.witness_length_ = same ? length : 0;
      static_assert(kMaxLiterals <= 16);
      for (std::size_t i = 0; i < best.witness.size(); ++i) {
        for (const std::string* form : {&best.witness[i].lower, &best.witness[i].upper}) {
          p.starting_with_[static_cast<unsigned char>(form->front())] |= static_cast<std::uint16_t>(1u << i);
        }
      }
    }
    if (p.after_known_ && p.witness_length_ > 0) {
      // The finder passes over occurrences that the first byte after them rules out.
      ByteSet followers = p.after_any_;
      followers.add(p.after_skip_);
      followers.add(p.after_then_);
      p.literals_ = LiteralFinder(std::move(best.witness), &followers);
    } else {
      p.literals_ = LiteralFinder(std::move(best.witness));
    }
  } else {
    p.kind_ = Kind::run;
    p.run_length_ = best.run_length;
    p.run_digits_ = best.run_digits;
    // The sign or mark the run holds most often in every match, when it holds one at all and the
    // run may hold other bytes.
    const bool one_byte = best.run_set.count() == 1;
    best.run_set.ascii().for_each([&](unsigned char b) {
      if (one_byte || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return;
      std::size_t count = 0;
      for (std::size_t i = best.run_first; i <= best.run_last; ++i) count = add_sat(count, min_count_of(kids[i], b));
      if (count != kUnbounded && count > p.run_byte_count_) {
        p.run_byte_ = b;
        p.run_byte_count_ = count;
      }
    });
    // A run of digits or white space counts only such characters beyond ASCII, each with all its
    // bytes: still at least one byte per character.
    const bool any_wide = best.run_wide & kRunAny;
    p.run_set_ = any_wide ? ByteMatcher(best.run_set) : ByteMatcher(best.run_set, best.run_wide);
    p.run_bytes_ = best.run_set;
    if (best.run_wide) p.run_bytes_.add_non_ascii();
    p.description_ = "run: " + std::to_string(best.run_length) + " of [" +
                     (any_wide ? describe_set(best.run_set) : describe_set(best.run_set.ascii()) +
                                                                  describe_run_chars(best.run_wide)) +
                     "]";
    if (best.run_digits > 0) {
      p.description_ += " holding " + std::to_string(best.run_digits) + (best.run_digits == 1 ? " digit" : " digits");
    }
    if (p.run_byte_count_ > 0) {
      ByteSet one;
      one.add(p.run_byte_);
      p.description_ += (best.run_digits > 0 ? " and " : " holding ") + std::to_string(p.run_byte_count_) + " of [" +
                        describe_set(one) + "]";
    }
  }
  p.description_ += "; " + before_text + after_text;
  if (anchor != Anchor::none) p.description_ += anchor == Anchor::line ? "; at line starts" : "; at the start";
  return p;
}

bool Prefilter::followed_as_in_a_match(std::string_view text, std::size_t at) const {
  const auto follows = [&](std::size_t length) {
    const std::size_t next = at + length;
    if (next >= text.size()) return false;
    if (after_any_.contains(static_cast<unsigned char>(text[next]))) return true;
    const std::size_t stop = std::min(text.size(), next + kAfterSkip);
    std::size_t i = next;
    while (i < stop && after_skip_.contains(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return false;
    return i == stop || after_then_.contains(static_cast<unsigned char>(text[i]));
  };
  if (witness_length_ > 0) return follows(witness_length_);
  // Only the literals that start with the byte there are read, and what follows rules out most.
  const std::vector<Literal>& literals = literals_.literals();
  for (std::uint32_t m = starting_with_[static_cast<unsigned char>(text[at])]; m; m &= m - 1) {
    const Literal& l = literals[static_cast<std::size_t>(std::countr_zero(m))];
    if (follows(l.lower.size()) && l.matches_at(text, at)) return true;
  }
  return false;
}

bool Prefilter::too_few_digits(std::string_view text, std::size_t start, std::size_t end) const {
  // Eight bytes at a time, without a branch per byte: in a byte of ASCII, adding 0x50 sets the top
  // bit from '0' on and adding 0x46 from past '9', and neither carries into the next byte.
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t tops = 0x8080808080808080;
  std::size_t digits = 0;
  std::size_t i = start;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + i, 8);
    if (x & tops) return false;  // a digit beyond ASCII, maybe
    // One bit per digit, at the bottom of its byte; the multiplication sums the bytes into the top one.
    const std::uint64_t bits = ((x + 0x50 * ones) & ~(x + 0x46 * ones) & tops) >> 7;
    digits += static_cast<std::size_t>((bits * ones) >> 56);
    if (digits >= run_digits_) return false;
  }
  for (; i < end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;
    digits += static_cast<unsigned>(c - '0') < 10u ? 1 : 0;
  }
  return digits < run_digits_;
}

bool Prefilter::too_few_bytes(std::string_view text, std::size_t start, std::size_t end) const {
  // Eight bytes at a time: a byte equal to run_byte_ is zero after the exclusive or, and only a
  // zero byte keeps its top bit clear once its low seven bits are added to 0x7F.
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t pattern = run_byte_ * ones;
  std::size_t count = 0;
  std::size_t i = start;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + i, 8);
    x ^= pattern;
    const std::uint64_t zeros = ~(((x & lows) + lows) | x | lows);
    count += static_cast<std::size_t>(((zeros >> 7) * ones) >> 56);
    if (count >= run_byte_count_) return false;
  }
  for (; i < end; ++i) count += static_cast<unsigned char>(text[i]) == run_byte_ ? 1 : 0;
  return count < run_byte_count_;
}

bool Prefilter::next_window(std::string_view text, std::size_t from, std::size_t& first, std::size_t& last,
                            Memo& memo) const {
  // Where the next witness is looked for; `from` stays the floor of every window.
  std::size_t seek = from;
  while (true) {
    std::size_t witness = 0;
    if (kind_ == Kind::literals) {
      witness = memo.listed ? next_listed(text, *memo.listed, seek, memo.next_listed) : literals_.find(text, seek);
      if (witness == std::string_view::npos) return false;
      // A witness followed by a byte that no match holds there is no match's witness.
      if (after_known_ && !followed_as_in_a_match(text, witness)) {
        seek = witness + 1;
        continue;
      }
      last = witness;
    } else {
      // A search that goes on inside the run found last time starts a run there itself: what
      // is left of the run, when it is long enough. Finding it again would read the rest of the
      // run once for every match inside it.
      if (memo.run_start <= seek && seek <= memo.run_end && memo.run_end - seek >= run_length_) {
        witness = seek;
      } else {
        if (!run_set_.find_run(text, seek, run_length_, witness, memo.run_end, memo.ascii)) return false;
        memo.run_start = witness;
      }
      last = memo.run_end - run_length_;
      // What the pattern needs of the run where it starts from here is a number of digits, and a
      // run of ASCII with fewer holds no match: the next run may, from the floor it had.
      if ((run_digits_ > 0 && too_few_digits(text, witness, memo.run_end)) ||
          (run_byte_count_ > 0 && too_few_bytes(text, witness, memo.run_end))) {
        seek = memo.run_end;
        continue;
      }
    }
    std::size_t floor = from;
    if (before_max_ != unbounded && witness - from > before_max_) floor = witness - before_max_;
    first = witness;
    while (first > floor && before_.contains(static_cast<unsigned char>(text[first - 1]))) --first;
    // A match starts at a character: not inside one that the byte bound cut.
    while (first < witness && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    // Too few bytes of `before` for what the pattern needs ahead of the witness: no match holds
    // this one, and a match that starts here holds a later one, whose window takes it in.
    if (witness - first < before_min_) {
      seek = witness + 1;
      continue;
    }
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
    // No line starts in [first, last], and a match that starts before `first` would hold the
    // byte there, which is not of `before`: the next match starts on a later line.
    const void* next_feed = std::memchr(text.data() + last, '\n', text.size() - last);
    if (!next_feed) return false;
    from = static_cast<std::size_t>(static_cast<const char*>(next_feed) - text.data()) + 1;
    seek = from;
  }
}

}  // namespace mv::regex::detail
