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

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Groups nested deeper than any the engines accept, and longer stacks of quantifiers, are not
// read further.
constexpr int kLenientDepth = 256;

// A recursive-descent reading. Strict, it fails on anything it does not spell out; lenient, it
// keeps such text in explicit nodes and reads on.
class Parser {
 public:
  Parser(std::string_view p, bool lenient) : p_(p), lenient_(lenient), pending_(pending_nodes()) { pending_.clear(); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() {
    pending_.clear();
    if (pending_.capacity() > kKeptPending) std::vector<Node>().swap(pending_);
  }

  std::optional<Node> run() {
    Node out;
    if (!alternation(out, 0) || i_ != p_.size()) return std::nullopt;
    return out;
  }

  // Lenient: whether the reading took no turn that a strict one would have refused, so that
  // the tree is the strict tree too.
  bool strict() const { return strict_; }

 private:
  std::string_view p_;
  bool lenient_;
  std::size_t i_ = 0;
  bool strict_ = true;
  // Nodes read but not yet given to their parent: each sequence and alternation collects its
  // kids here and takes them in one allocation of the right size. The room is kept for the
  // thread's next reading, up to kKeptPending nodes.
  std::vector<Node>& pending_;
  static constexpr std::size_t kKeptPending = 256;
  static std::vector<Node>& pending_nodes() {
    thread_local std::vector<Node> nodes;
    return nodes;
  }

  // Lenient: a turn that a strict reading refuses. Returns true, the lenient answer.
  bool beyond_strict() {
    strict_ = false;
    return true;
  }

  // Moves the pending nodes from `mark` on into `kids`.
  void take_pending(std::size_t mark, std::vector<Node>& kids) {
    kids.reserve(pending_.size() - mark);
    std::move(pending_.begin() + static_cast<std::ptrdiff_t>(mark), pending_.end(), std::back_inserter(kids));
    pending_.resize(mark);
  }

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

  // Makes `out`, a node as yet unread, a leaf of `kind` from `begin` to here.
  void leaf(Node& out, Node::Kind kind, std::size_t begin) const {
    out.kind = kind;
    out.begin = begin;
    out.end = i_;
  }

  // Lenient: the text from `begin` to `end` as an error node, read on after it.
  bool error(Node& out, std::size_t begin, std::size_t end) {
    if (!lenient_) return false;
    beyond_strict();
    i_ = end;
    leaf(out, Node::Kind::error, begin);
    return true;
  }

  // Length of an escape at `begin` that the tree does not spell out, or 0 when the pattern ends
  // inside it: \o{..} and \N{..} through the brace, \c with its character, any other the
  // backslash and one whole character.
  std::size_t opaque_escape_length(std::size_t begin) const {
    const char e = p_[begin + 1];
    std::size_t length = 1 + sequence_length(e);
    if ((e == 'o' || e == 'N') && p_.substr(begin + 2, 1) == "{") {
      const std::size_t close = p_.find('}', begin);
      if (close == std::string_view::npos) return 0;
      length = close + 1 - begin;
    } else if (e == 'c') {
      length = 3;
    }
    return begin + length > p_.size() ? 0 : length;
  }

  // Where an escape at `begin` that the pattern ends inside stops: one with an unclosed brace
  // takes the rest of the pattern.
  std::size_t unclosed_end(std::size_t begin) const {
    return p_.substr(begin + 2, 1) == "{" ? p_.size() : std::min(begin + 2, p_.size());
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
      // Lenient, a name of one whole character.
      const std::size_t length = lenient_ ? std::min(sequence_length(peek()), p_.size() - i_) : 1;
      if (length > 1) beyond_strict();
      name = p_.substr(i_, length);
      i_ += length;
    } else if (lenient_) {
      // Strict, the name is empty.
      beyond_strict();
      return false;
    }
    return true;
  }

  bool alternation(Node& out, int depth) {
    if (lenient_ && depth > 64) beyond_strict();
    if (depth > (lenient_ ? kLenientDepth : 64)) {
      Node rest;
      if (!error(rest, i_, p_.size())) return false;
      out.kind = Node::Kind::concatenation;
      out.begin = rest.begin;
      out.end = rest.end;
      out.kids.push_back(std::move(rest));
      return true;
    }
    const std::size_t begin = i_;
    Node branch;
    if (!sequence(branch, depth)) return false;
    if (at_end() || peek() != '|') {
      out = std::move(branch);
      return true;
    }
    const std::size_t mark = pending_.size();
    pending_.push_back(std::move(branch));
    while (!at_end() && peek() == '|') {
      ++i_;
      Node next;
      if (!sequence(next, depth)) return false;
      pending_.push_back(std::move(next));
    }
    Node alt;
    alt.kind = Node::Kind::alternation;
    take_pending(mark, alt.kids);
    alt.begin = begin;
    alt.end = i_;
    out = std::move(alt);
    return true;
  }

  bool sequence(Node& out, int depth) {
    out.kind = Node::Kind::concatenation;
    out.begin = i_;
    const std::size_t mark = pending_.size();
    while (!at_end() && peek() != '|') {
      Node atom;
      if (peek() == ')') {
        // Outside any group a ')' closes nothing.
        if (depth > 0 || !error(atom, i_, i_ + 1)) break;
      } else if (!this->atom(atom, depth)) {
        return false;
      }
      if (!quantifiers(atom)) return false;
      pending_.push_back(std::move(atom));
    }
    take_pending(mark, out.kids);
    out.end = i_;
    return true;
  }

  std::size_t counted(std::size_t& lo, std::size_t& hi) const { return counted_quantifier(p_, i_, lo, hi); }

  bool quantifiers(Node& atom) {
    // Lenient, a stack of quantifiers deeper than the engines take goes on as stray ones.
    for (int stacked = 0; !at_end(); ++stacked) {
      if (lenient_ && stacked == kLenientDepth) return beyond_strict();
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
        if (hi < lo && (!lenient_ || !beyond_strict())) return false;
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

  void literal(Node& out, char32_t cp, std::size_t begin) const {
    leaf(out, Node::Kind::literal, begin);
    out.cp = cp;
  }

  bool group_name(std::string_view& name) {
    // i_ at the first character of the name; reads through the closing '>'.
    const std::size_t close = p_.find('>', i_);
    if (close == std::string_view::npos) return false;
    name = p_.substr(i_, close - i_);
    // Lenient, a name holds no escape, class or group: the engines read those as such.
    if (lenient_ && name.find_first_of("\\[(") != std::string_view::npos) return !beyond_strict();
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
        leaf(out, Node::Kind::dot, begin);
        return true;
      case '^':
        ++i_;
        leaf(out, Node::Kind::line_start, begin);
        return true;
      case '$':
        ++i_;
        leaf(out, Node::Kind::line_end, begin);
        return true;
      case '*':
      case '+':
      case '?': return error(out, begin, begin + 1);
      case '{': {
        std::size_t lo = 0, hi = 0;
        if (const std::size_t n = counted(lo, hi)) return error(out, begin, begin + n);
        break;
      }
      default: break;
    }
    std::size_t length = 0;
    const char32_t cp = character(length);
    i_ += length;
    literal(out, cp, begin);
    return true;
  }

  // Reads option letters up to ':' or ')': i, s, m and '-'; lenient, any ASCII letter.
  bool options(std::string_view& flags) {
    const std::size_t start = i_;
    if (lenient_) {
      while (!at_end() && (is_ascii_letter(peek()) || peek() == '-')) ++i_;
    } else {
      while (!at_end() && peek() != ':' && peek() != ')') ++i_;
    }
    flags = p_.substr(start, i_ - start);
    if (at_end() || (peek() != ':' && peek() != ')')) return false;
    const bool known = std::all_of(flags.begin(), flags.end(), [](char f) {
      return f == '-' || f == 'i' || f == 's' || f == 'm';
    });
    return known || (lenient_ && beyond_strict());
  }

  // The kind of group that the opener at i_ (after "(?") starts, reading the opener; false when
  // it starts none the tree knows, or a flags node in `out`.
  bool group_opener(Node& g, Node& out, bool& flags_only, std::size_t begin) {
    const char c = peek();
    const char next = i_ + 1 < p_.size() ? p_[i_ + 1] : '\0';
    if (c == ':') {
      g.group = Node::Group::non_capturing;
      ++i_;
    } else if (c == 'P' && next == '<') {
      g.group = Node::Group::named;
      i_ += 2;
      return group_name(g.name);
    } else if (c == '<' && (std::isalpha(static_cast<unsigned char>(next)) || next == '_')) {
      g.group = Node::Group::named;
      ++i_;
      return group_name(g.name);
    } else if (c == '>') {
      g.group = Node::Group::atomic;
      ++i_;
    } else if (lenient_ && (c == '=' || c == '!')) {
      beyond_strict();
      g.group = Node::Group::look_ahead;
      g.negated = c == '!';
      ++i_;
    } else if (lenient_ && c == '<' && (next == '=' || next == '!')) {
      beyond_strict();
      g.group = Node::Group::look_behind;
      g.negated = next == '!';
      i_ += 2;
    } else {
      if (!options(g.flags)) return false;
      if (peek() == ')') {
        ++i_;
        leaf(out, Node::Kind::flags, begin);
        out.flags = g.flags;
        flags_only = true;
        return true;
      }
      ++i_;  // ':'
      g.group = Node::Group::flagged;
    }
    return true;
  }

  // Lenient: a group opener the tree does not read at `begin`: (?P= as a back-reference, the
  // rest as an error node of "(?" (or "(?<" before a name without its '>').
  bool unknown_opener(Node& out, std::size_t begin) {
    if (p_.substr(begin, 4) == "(?P=") {
      if (!error(out, begin, begin + 4)) return false;
      out.kind = Node::Kind::back_reference;
      return true;
    }
    const bool named = p_.substr(begin, 3) == "(?<" && begin + 3 < p_.size() &&
                       (std::isalpha(static_cast<unsigned char>(p_[begin + 3])) || p_[begin + 3] == '_');
    return error(out, begin, begin + (named ? 3 : 2));
  }

  bool group(Node& out, int depth) {
    const std::size_t begin = i_;
    ++i_;  // '('
    Node g;
    g.kind = Node::Kind::group;
    if (!at_end() && peek() == '?') {
      ++i_;
      bool flags_only = false;
      if (at_end() || !group_opener(g, out, flags_only, begin)) return unknown_opener(out, begin);
      if (flags_only) return true;
    }
    Node body;
    if (!alternation(body, depth + 1)) return false;
    if (at_end() || peek() != ')') {
      if (!lenient_) return false;
      beyond_strict();
      g.closed = false;
    } else {
      ++i_;
    }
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

  // Lenient: the escape at `begin` that the tree does not spell out, as an escape node (a \x
  // with braces that hold no number is one too), or an error node when the pattern ends inside it.
  bool opaque_escape(Node& out, std::size_t begin) {
    if (!lenient_) return false;
    beyond_strict();
    const char e = p_[begin + 1];
    std::size_t length = opaque_escape_length(begin);
    if (e == 'x') {
      const std::size_t close = p_.find('}', begin);
      length = close == std::string_view::npos ? 0 : close + 1 - begin;
    }
    if (length == 0) return error(out, begin, unclosed_end(begin));
    i_ = begin + length;
    leaf(out, Node::Kind::escape, begin);
    out.letter = e;
    return true;
  }

  bool escape(Node& out) {
    const std::size_t begin = i_;
    ++i_;  // '\\'
    if (at_end()) return error(out, begin, begin + 1);
    const char e = peek();
    switch (e) {
      case 'b': case 'B': case 'A': case 'z': case 'Z': case 'G':
        ++i_;
        leaf(out, Node::Kind::assertion, begin);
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
          literal(seq.kids.emplace_back(), cp, at);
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
        if (!property_name(name)) return error(out, begin, unclosed_end(begin));
        leaf(out, Node::Kind::property, begin);
        out.letter = e;
        out.name = name;
        return true;
      }
      default: break;
    }
    if (is_class_escape(e)) {
      ++i_;
      leaf(out, Node::Kind::class_escape, begin);
      out.letter = e;
      return true;
    }
    char32_t cp = 0;
    if (!simple_escape(cp)) {
      if (!opaque_escape(out, begin)) return false;
      if (out.kind == Node::Kind::escape && ((e >= '1' && e <= '9') || e == 'g' || e == 'k')) {
        out.kind = Node::Kind::back_reference;
      }
      return true;
    }
    literal(out, cp, begin);
    out.letter = e;
    return true;
  }

  // One class member that is a single character: its code point, and the letter after the
  // backslash when it is written as an escape.
  bool class_char(char32_t& cp, char& escape) {
    const unsigned char c = static_cast<unsigned char>(peek());
    escape = 0;
    if (c == '\\') {
      ++i_;
      if (at_end()) return false;
      escape = peek();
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

  // A POSIX class [:name:] or [:^name:] at i_ (letters only in the name); false when there is
  // none. Strict, the name must be one of the classes.
  bool posix_item(ClassItem& item) {
    std::size_t j = i_ + 2;
    item.negated = j < p_.size() && p_[j] == '^';
    if (item.negated) ++j;
    const std::size_t name_start = j;
    while (j < p_.size() && is_ascii_letter(p_[j])) ++j;
    if (p_.substr(j, 2) != ":]") return false;
    item.kind = ClassItem::Kind::posix;
    item.name = p_.substr(name_start, j - name_start);
    if (!posix_class(item.name) && (!lenient_ || !beyond_strict())) return false;
    i_ = j + 2;
    return true;
  }

  // Lenient: the characters of \Q...\E inside a class, each a member.
  void quoted_items(std::vector<ClassItem>& items) {
    beyond_strict();
    i_ += 2;
    while (!at_end() && p_.substr(i_, 2) != "\\E") {
      ClassItem item;
      item.begin = i_;
      std::size_t length = 0;
      item.lo = item.hi = character(length);
      item.quoted = true;
      i_ += length;
      item.end = i_;
      items.push_back(item);
    }
    if (!at_end()) i_ += 2;
  }

  // Lenient: an escape member the tree does not spell out; false when the pattern ends in it.
  bool opaque_item(ClassItem& item) {
    if (!lenient_ || item.begin + 1 >= p_.size()) return false;
    beyond_strict();
    Node n;
    if (!opaque_escape(n, item.begin) || n.kind != Node::Kind::escape) return false;
    item.kind = ClassItem::Kind::escape;
    item.letter = n.letter;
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
      if (at_end()) return error(out, cls.begin, p_.size());
      const char c = peek();
      if (c == ']' && !first) break;
      first = false;
      ClassItem item;
      item.begin = i_;
      if (c == '[' && p_.substr(i_, 2) == "[:") {
        if (posix_item(item)) {
          item.end = i_;
          cls.items.push_back(item);
          continue;
        }
        if (!lenient_) return false;
        beyond_strict();
      }
      if (c == '\\' && i_ + 1 < p_.size()) {
        const char e = p_[i_ + 1];
        if (is_class_escape(e)) {
          item.kind = ClassItem::Kind::class_escape;
          item.letter = e;
          i_ += 2;
          item.end = i_;
          cls.items.push_back(item);
          continue;
        }
        if (e == 'p' || e == 'P') {
          i_ += 2;
          item.kind = ClassItem::Kind::property;
          item.letter = e;
          if (!property_name(item.name)) return error(out, cls.begin, p_.size());
          item.end = i_;
          cls.items.push_back(item);
          continue;
        }
        if (e == 'Q') {
          if (!lenient_) return false;
          quoted_items(cls.items);
          continue;
        }
      }
      if (!class_char(item.lo, item.lo_escape)) {
        if (!opaque_item(item)) return error(out, cls.begin, p_.size());
        item.end = i_;
        cls.items.push_back(item);
        continue;
      }
      item.hi = item.lo;
      if (!at_end() && peek() == '-' && i_ + 1 < p_.size() && p_[i_ + 1] != ']') {
        const std::size_t dash = i_;
        item.dash_at = dash;
        ++i_;
        if (peek() == '[' ||
            (peek() == '\\' && i_ + 1 < p_.size() && std::string_view("dwsDWSpP").find(p_[i_ + 1]) != std::string_view::npos)) {
          if (!lenient_) return false;
          beyond_strict();
          // Lenient: no range; the '-' is a member of its own.
          i_ = dash;
        } else if (class_char(item.hi, item.hi_escape)) {
          item.dash = true;
        } else {
          if (!lenient_) return false;
          beyond_strict();
          item.hi = item.lo;
          item.hi_escape = 0;
          i_ = dash;
        }
      }
      item.end = i_;
      cls.items.push_back(item);
    }
    ++i_;  // ']'
    cls.end = i_;
    out = std::move(cls);
    return true;
  }
};

}  // namespace

std::optional<Node> parse(std::string_view pattern) { return Parser(pattern, false).run(); }

Node read(std::string_view pattern) {
  bool strict = false;
  return read(pattern, strict);
}

Node read(std::string_view pattern, bool& strict) {
  Parser parser(pattern, true);
  std::optional<Node> tree = parser.run();
  strict = tree && parser.strict();
  return tree ? std::move(*tree) : Node();
}

}  // namespace mv::regex::detail::syntax
