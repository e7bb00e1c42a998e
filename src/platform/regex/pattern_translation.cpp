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

class Translator {
 public:
  explicit Translator(std::string_view pattern) : p_(pattern) {}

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
    std::size_t n = std::min(sequence_length(p_[i_]), p_.size() - i_);
    all(p_.substr(i_, n));
    i_ += n;
    return {};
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
      case 'b': each(kBoundary, "\\b", "\\b"); break;
      case 'B': each(kNotBoundary, "\\B", "\\B"); break;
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
      return {};
    }
    all("(");
    ++i_;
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
