#include "platform/regex/syntax.hpp"

#include <algorithm>
#include <cctype>

namespace mv::regex::detail::syntax {

std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// POSIX classes are ASCII sets.
const PosixClass* posix_class(std::string_view name) {
  static const PosixClass classes[] = {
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
  for (const auto& c : classes) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const Property* property(std::string_view name) {
  static const Property properties[] = {
      {"L", true, true, {{'A', 'Z'}, {'a', 'z'}}},
      {"Lu", true, false, {}},
      {"Ll", true, false, {}},
      {"Lt", true, false, {}},
      {"Lm", true, false, {}},
      {"Lo", true, false, {}},
      {"M", true, true, {}},
      {"Mn", true, true, {}},
      {"Mc", true, true, {}},
      {"Me", true, true, {}},
      {"N", false, true, {{'0', '9'}}},
      {"Nd", true, true, {{'0', '9'}}},
      {"Pc", true, true, {{'_', '_'}}},
  };
  for (const auto& p : properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::size_t counted_quantifier(std::string_view p, std::size_t pos, std::size_t& lo, std::size_t& hi) {
  std::size_t j = pos + 1;
  auto number = [&](std::size_t& v) {
    std::size_t start = j;
    v = 0;
    while (j < p.size() && p[j] >= '0' && p[j] <= '9') {
      v = std::min<std::size_t>(v * 10 + static_cast<std::size_t>(p[j] - '0'), 1'000'000);
      ++j;
    }
    return j > start;
  };
  if (!number(lo)) return 0;
  hi = lo;
  if (j < p.size() && p[j] == ',') {
    ++j;
    if (!number(hi)) hi = kUnbounded;
  }
  if (j >= p.size() || p[j] != '}') return 0;
  return j + 1 - pos;
}

namespace {

bool is_class_escape(char e) { return std::string_view("dwsDWS").find(e) != std::string_view::npos; }

// A recursive-descent reading; fails on anything it does not spell out.
class Parser {
 public:
  explicit Parser(std::string_view p) : p_(p) {}

  std::optional<Node> run() {
    Node out;
    if (!alternation(out, 0) || i_ != p_.size()) return std::nullopt;
    return out;
  }

 private:
  std::string_view p_;
  std::size_t i_ = 0;

  bool at_end() const { return i_ >= p_.size(); }
  char peek() const { return p_[i_]; }

  // The character at i_ (a whole UTF-8 sequence) and the bytes it takes.
  char32_t character(std::size_t& length) const {
    const auto lead = static_cast<unsigned char>(p_[i_]);
    length = std::min(sequence_length(lead), p_.size() - i_);
    if (lead < 0x80 || length < sequence_length(lead)) return lead;
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(p_[i_ + k]) & 0x3F);
    // An overlong sequence still stands for a character beyond ASCII.
    return cp < 0x80 ? lead : cp;
  }

  Node leaf(Node::Kind kind, std::size_t begin) const {
    Node n;
    n.kind = kind;
    n.begin = begin;
    n.end = i_;
    return n;
  }

  // Reads the name after \p or \P: one byte or a name in braces; false when the brace is not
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

  bool alternation(Node& out, int depth) {
    if (depth > 64) return false;
    const std::size_t begin = i_;
    Node alt;
    alt.kind = Node::Kind::alternation;
    while (true) {
      Node branch;
      if (!sequence(branch, depth)) return false;
      alt.kids.push_back(std::move(branch));
      if (!at_end() && peek() == '|') {
        ++i_;
        continue;
      }
      break;
    }
    if (alt.kids.size() == 1) {
      out = std::move(alt.kids.front());
    } else {
      alt.begin = begin;
      alt.end = i_;
      out = std::move(alt);
    }
    return true;
  }

  bool sequence(Node& out, int depth) {
    out.kind = Node::Kind::concatenation;
    out.begin = i_;
    while (!at_end() && peek() != '|' && peek() != ')') {
      Node atom;
      if (!this->atom(atom, depth)) return false;
      if (!quantifiers(atom)) return false;
      out.kids.push_back(std::move(atom));
    }
    out.end = i_;
    return true;
  }

  std::size_t counted(std::size_t& lo, std::size_t& hi) const { return counted_quantifier(p_, i_, lo, hi); }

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
      Node rep;
      rep.kind = Node::Kind::repetition;
      rep.min = lo;
      rep.max = hi;
      if (!at_end() && (peek() == '?' || peek() == '+')) {
        (peek() == '?' ? rep.lazy : rep.possessive) = true;
        ++i_;
      }
      rep.begin = atom.begin;
      rep.end = i_;
      rep.kids.push_back(std::move(atom));
      atom = std::move(rep);
    }
    return true;
  }

  Node literal(char32_t cp, std::size_t begin) const {
    Node n = leaf(Node::Kind::literal, begin);
    n.cp = cp;
    return n;
  }

  bool group_name(std::string_view& name) {
    // i_ at the first character of the name; reads through the closing '>'.
    const std::size_t close = p_.find('>', i_);
    if (close == std::string_view::npos) return false;
    name = p_.substr(i_, close - i_);
    i_ = close + 1;
    return true;
  }

  bool atom(Node& out, int depth) {
    const std::size_t begin = i_;
    const unsigned char c = static_cast<unsigned char>(peek());
    switch (c) {
      case '(': return group(out, depth);
      case '[': return char_class(out);
      case '\\': return escape(out);
      case '.':
        ++i_;
        out = leaf(Node::Kind::dot, begin);
        return true;
      case '^':
        ++i_;
        out = leaf(Node::Kind::line_start, begin);
        return true;
      case '$':
        ++i_;
        out = leaf(Node::Kind::line_end, begin);
        return true;
      case '*':
      case '+':
      case '?': return false;
      case '{': {
        std::size_t lo = 0, hi = 0;
        if (counted(lo, hi)) return false;
        break;
      }
      default: break;
    }
    std::size_t length = 0;
    const char32_t cp = character(length);
    i_ += length;
    out = literal(cp, begin);
    return true;
  }

  // Reads option letters up to ':' or ')'.
  bool options(std::string_view& flags) {
    const std::size_t start = i_;
    while (!at_end() && peek() != ':' && peek() != ')') ++i_;
    flags = p_.substr(start, i_ - start);
    return !at_end() && std::all_of(flags.begin(), flags.end(), [](char f) {
      return f == '-' || f == 'i' || f == 's' || f == 'm';
    });
  }

  bool group(Node& out, int depth) {
    const std::size_t begin = i_;
    ++i_;  // '('
    Node g;
    g.kind = Node::Kind::group;
    if (!at_end() && peek() == '?') {
      ++i_;
      if (at_end()) return false;
      const char c = peek();
      if (c == ':') {
        g.group = Node::Group::non_capturing;
        ++i_;
      } else if (c == 'P' && i_ + 1 < p_.size() && p_[i_ + 1] == '<') {
        g.group = Node::Group::named;
        i_ += 2;
        if (!group_name(g.name)) return false;
      } else if (c == '<' && i_ + 1 < p_.size() &&
                 (std::isalpha(static_cast<unsigned char>(p_[i_ + 1])) || p_[i_ + 1] == '_')) {
        g.group = Node::Group::named;
        ++i_;
        if (!group_name(g.name)) return false;
      } else if (c == '>') {
        g.group = Node::Group::atomic;
        ++i_;
      } else {
        if (!options(g.flags)) return false;
        if (peek() == ')') {
          ++i_;
          out = leaf(Node::Kind::flags, begin);
          out.flags = g.flags;
          return true;
        }
        ++i_;  // ':'
        g.group = Node::Group::flagged;
      }
    }
    Node body;
    if (!alternation(body, depth + 1)) return false;
    if (at_end() || peek() != ')') return false;
    ++i_;
    g.kids.push_back(std::move(body));
    g.begin = begin;
    g.end = i_;
    out = std::move(g);
    return true;
  }

  // \xhh or \x{...} at i_ (the 'x'); the code point.
  bool hex_escape(char32_t& cp) {
    ++i_;
    cp = 0;
    auto digit = [](char h) { return static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10); };
    if (!at_end() && peek() == '{') {
      const std::size_t close = p_.find('}', i_);
      if (close == std::string_view::npos || close == i_ + 1) return false;
      for (std::size_t j = i_ + 1; j < close; ++j) {
        if (!std::isxdigit(static_cast<unsigned char>(p_[j]))) return false;
        cp = std::min<char32_t>(cp * 16 + digit(p_[j]), 0x110000);
      }
      i_ = close + 1;
      return true;
    }
    for (int n = 0; n < 2 && !at_end() && std::isxdigit(static_cast<unsigned char>(peek())); ++n, ++i_) {
      cp = cp * 16 + digit(peek());
    }
    return true;
  }

  // A single-character escape at i_ (the character after the backslash): its code point.
  bool simple_escape(char32_t& cp) {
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
      std::size_t length = 0;
      cp = character(length);
      i_ += length;
      return true;
    }
    if (std::ispunct(e) || e == ' ') {
      cp = e;
      ++i_;
      return true;
    }
    return false;
  }

  bool escape(Node& out) {
    const std::size_t begin = i_;
    ++i_;  // '\\'
    if (at_end()) return false;
    const char e = peek();
    switch (e) {
      case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G':
        ++i_;
        out = leaf(Node::Kind::assertion, begin);
        out.letter = e;
        return true;
      case 'Q': {
        ++i_;
        Node seq;
        seq.kind = Node::Kind::quoted;
        while (!at_end() && p_.substr(i_, 2) != "\\E") {
          const std::size_t at = i_;
          std::size_t length = 0;
          const char32_t cp = character(length);
          i_ += length;
          seq.kids.push_back(literal(cp, at));
        }
        if (!at_end()) i_ += 2;
        seq.begin = begin;
        seq.end = i_;
        out = std::move(seq);
        return true;
      }
      case 'p':
      case 'P': {
        ++i_;
        std::string_view name;
        if (!property_name(name)) return false;
        out = leaf(Node::Kind::property, begin);
        out.letter = e;
        out.name = name;
        return true;
      }
      default: break;
    }
    if (is_class_escape(e)) {
      ++i_;
      out = leaf(Node::Kind::class_escape, begin);
      out.letter = e;
      return true;
    }
    char32_t cp = 0;
    if (!simple_escape(cp)) return false;
    out = literal(cp, begin);
    return true;
  }

  // One class member that is a single character: its code point.
  bool class_char(char32_t& cp) {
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
    std::size_t length = 0;
    cp = character(length);
    i_ += length;
    return true;
  }

  bool char_class(Node& out) {
    Node cls;
    cls.kind = Node::Kind::char_class;
    cls.begin = i_;
    ++i_;  // '['
    if (!at_end() && peek() == '^') {
      cls.negated = true;
      ++i_;
    }
    bool first = true;
    while (true) {
      if (at_end()) return false;
      const char c = peek();
      if (c == ']' && !first) break;
      first = false;
      ClassItem item;
      if (c == '[' && p_.substr(i_, 2) == "[:") {
        const std::size_t close = p_.find(":]", i_ + 2);
        if (close == std::string_view::npos) return false;
        item.kind = ClassItem::Kind::posix;
        item.name = p_.substr(i_ + 2, close - i_ - 2);
        item.negated = !item.name.empty() && item.name.front() == '^';
        if (item.negated) item.name.remove_prefix(1);
        if (!posix_class(item.name)) return false;
        cls.items.push_back(item);
        i_ = close + 2;
        continue;
      }
      if (c == '\\' && i_ + 1 < p_.size()) {
        const char e = p_[i_ + 1];
        if (is_class_escape(e)) {
          item.kind = ClassItem::Kind::class_escape;
          item.letter = e;
          cls.items.push_back(item);
          i_ += 2;
          continue;
        }
        if (e == 'p' || e == 'P') {
          i_ += 2;
          item.kind = ClassItem::Kind::property;
          item.letter = e;
          if (!property_name(item.name)) return false;
          cls.items.push_back(item);
          continue;
        }
        if (e == 'Q') return false;
      }
      if (!class_char(item.lo)) return false;
      item.hi = item.lo;
      if (!at_end() && peek() == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        ++i_;
        if (peek() == '[' ||
            (peek() == '\\' && i_ + 1 < p_.size() && std::string_view("dwsDWSpP").find(p_[i_ + 1]) != std::string_view::npos)) {
          return false;
        }
        if (!class_char(item.hi)) return false;
      }
      cls.items.push_back(item);
    }
    ++i_;  // ']'
    cls.end = i_;
    out = std::move(cls);
    return true;
  }
};

}  // namespace

std::optional<Node> parse(std::string_view pattern) { return Parser(pattern).run(); }

}  // namespace mv::regex::detail::syntax
