#include "platform/regex/pattern_translation.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace mv::regex::detail {

namespace {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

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

struct PosixClass {
  std::string_view name;
  Ranges ranges;
};

// POSIX classes are ASCII sets.
const PosixClass kPosixClasses[] = {
    {"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
    {"alpha", {{'A', 'Z'}, {'a', 'z'}}},
    {"ascii", {{0x00, 0x7F}}},
    {"blank", {{'\t', '\t'}, {' ', ' '}}},
    {"cntrl", {{0x00, 0x1F}, {0x7F, 0x7F}}},
    {"digit", {{'0', '9'}}},
    {"graph", {{0x21, 0x7E}}},
    {"lower", {{'a', 'z'}}},
    {"print", {{0x20, 0x7E}}},
    {"punct", {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}},
    {"space", {{0x09, 0x0D}, {' ', ' '}}},
    {"upper", {{'A', 'Z'}}},
    {"word", {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}},
    {"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
};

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

// Length of the UTF-8 sequence that starts with `lead` (1 for a byte that starts none).
std::size_t sequence_length(char lead) {
  auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0 && b <= 0xF4) return 4;
  if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
  if (b >= 0xC2) return 2;
  return 1;
}


// Which side of a word boundary a character stands on, where the pattern fixes it.
enum class Side { unknown, word, other };

Side ascii_side(char c) {
  bool word = (c >= '0' && c <= '9') || is_ascii_letter(c) || c == '_';
  return word ? Side::word : Side::other;
}

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Reads a pattern to tell which side of a word boundary the characters next to a \b fall on,
// so that the boundary can be written as one look-around instead of an alternation of two (which
// PCRE2 cannot optimise the start of a search for). Where anything is uncertain the answer is
// unknown.
class Neighbours {
 public:
  explicit Neighbours(std::string_view pattern) : p_(pattern) {}

  // The side of the first character that the atom at `pos` consumes, when every match of it
  // consumes one of the same side.
  Side first_side(std::size_t pos, int depth = 0) const {
    if (pos >= p_.size() || depth > 8) return Side::unknown;
    std::size_t end = atom_end(pos);
    if (end == std::string_view::npos || optional_quantifier_at(end)) return Side::unknown;
    char c = p_[pos];
    if (c == '\\') return escape_side(pos);
    if (c == '[') return class_side(pos, end);
    if (c == '(') return group_side(pos, end, depth);
    if (!is_ascii(c) || std::string_view(".^$|)?*+{").find(c) != std::string_view::npos) return Side::unknown;
    return ascii_side(c);
  }

  Side escape_side(std::size_t pos) const {
    if (pos + 1 >= p_.size()) return Side::unknown;
    char e = p_[pos + 1];
    if (e == 'd' || e == 'w') return Side::word;
    if (e == 's' || e == 'W' || e == 'v') return Side::other;
    if (is_ascii_punctuation(e)) return Side::other;
    return Side::unknown;
  }

  // The side of every character a class matches: only ASCII letters, digits, '_', \d and \w
  // give word; only ASCII punctuation and \s give other.
  Side class_side(std::size_t pos, std::size_t end) const {
    std::size_t i = pos + 1;
    if (i < end && p_[i] == '^') return Side::unknown;
    Side side = Side::unknown;
    bool first = true;
    auto join = [&](Side s) {
      if (first) side = s;
      else if (side != s) side = Side::unknown;
      first = false;
    };
    for (; i + 1 < end; ++i) {
      char c = p_[i];
      if (c == '\\') {
        join(escape_side(i));
        ++i;
      } else if (c == '-' && !first && i + 2 < end) {
        // A range: both ends within one of 0-9, A-Z, a-z keep the class's side.
        char lo = p_[i - 1];
        char hi = p_[i + 1];
        bool same_block = (lo >= '0' && hi <= '9') || (lo >= 'A' && hi <= 'Z') || (lo >= 'a' && hi <= 'z');
        join(same_block && lo <= hi && p_[i - 2] != '\\' ? Side::word : Side::unknown);
      } else if (c == '[' || !is_ascii(c)) {
        join(Side::unknown);
      } else {
        join(ascii_side(c));
      }
      if (side == Side::unknown && !first) return Side::unknown;
    }
    return side;
  }

  // A group whose every alternative starts with an atom of the same side.
  Side group_side(std::size_t pos, std::size_t end, int depth) const {
    std::size_t i = pos + 1;
    if (p_.substr(i, 2) == "?:") {
      i += 2;
    } else if (p_.substr(i, 3) == "?P<" || p_.substr(i, 2) == "?<") {
      std::size_t close = p_.find('>', i);
      if (close == std::string_view::npos || close > end) return Side::unknown;
      i = close + 1;
    } else if (i < end && p_[i] == '?') {
      return Side::unknown;
    }
    Side side = first_side(i, depth + 1);
    while (side != Side::unknown) {
      std::size_t next = atom_end(i);
      if (next == std::string_view::npos || next >= end - 1) break;
      i = next;
      if (p_[i] == '|') {
        ++i;
        if (first_side(i, depth + 1) != side) return Side::unknown;
      }
    }
    return side;
  }

  // Whether a quantifier that allows zero repetitions starts at `pos`.
  bool optional_quantifier_at(std::size_t pos) const {
    if (pos >= p_.size()) return false;
    if (p_[pos] == '?' || p_[pos] == '*') return true;
    return p_[pos] == '{' && quantifier_length(pos) && p_[pos + 1] == '0';
  }

  // Length of a counted quantifier {n}, {n,} or {n,m} at `pos`, or 0.
  std::size_t quantifier_length(std::size_t pos) const {
    std::size_t i = pos + 1;
    auto digits = [&] {
      std::size_t start = i;
      while (i < p_.size() && p_[i] >= '0' && p_[i] <= '9') ++i;
      return i > start;
    };
    if (!digits()) return 0;
    if (i < p_.size() && p_[i] == ',') {
      ++i;
      digits();
    }
    return i < p_.size() && p_[i] == '}' ? i + 1 - pos : 0;
  }

  // End of the atom at `pos` (an escape, a class, a group or one character), or npos when the
  // pattern ends inside it.
  std::size_t atom_end(std::size_t pos) const {
    char c = p_[pos];
    if (c == '\\') return pos + 2 <= p_.size() ? pos + 2 : std::string_view::npos;
    if (c == '[') return class_end(pos);
    if (c == '(') {
      int open = 0;
      for (std::size_t i = pos; i < p_.size();) {
        if (p_[i] == '(') ++open;
        if (p_[i] == ')' && --open == 0) return i + 1;
        std::size_t next = p_[i] == '(' || p_[i] == ')' ? i + 1 : atom_end(i);
        if (next == std::string_view::npos) return next;
        i = next;
      }
      return std::string_view::npos;
    }
    return pos + std::min(sequence_length(c), p_.size() - pos);
  }

  std::size_t class_end(std::size_t pos) const {
    std::size_t i = pos + 1;
    if (i < p_.size() && p_[i] == '^') ++i;
    if (i < p_.size() && p_[i] == ']') ++i;
    while (i < p_.size()) {
      if (p_[i] == '\\') {
        i += 2;
      } else if (p_[i] == '[' && i + 1 < p_.size() && p_[i + 1] == ':') {
        std::size_t close = p_.find(":]", i + 2);
        i = close == std::string_view::npos ? i + 1 : close + 2;
      } else if (p_[i] == ']') {
        return i + 1;
      } else {
        ++i;
      }
    }
    return std::string_view::npos;
  }

 private:
  std::string_view p_;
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
      if (std::size_t q = neighbours_.quantifier_length(i_)) {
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
    Side next = neighbours_.first_side(i_ + 2);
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
    for (const auto& posix : kPosixClasses) {
      if (posix.name == name) {
        body.all(class_body(negated ? complement(posix.ranges) : posix.ranges));
        i_ = j + 2;
        return true;
      }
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
    last_ = neighbours_.class_side(start, i_);
    return {};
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

}  // namespace mv::regex::detail
