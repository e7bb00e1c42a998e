/*
 * Reads JSON text through one cursor, pos_, which every method only moves forward. peek classifies
 * the next value by its first byte. read_value builds a whole Value with an explicit stack instead
 * of recursion, and skip_value checks a value without building it; begin_object, next_key,
 * begin_array and next_element let a caller walk the structure itself. frames_ records each open
 * container and whether its first member is still due, and enter bounds its depth. Errors carry
 * the line and column of a byte offset through error_at.
 */
#include "platform/json/text_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/json/string_scan.hpp"
#include "platform/memory/huge_pages.hpp"
#include "platform/unicode/utf8.hpp"

namespace mv::json {

namespace {

constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_list = "EOF while parsing a list";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Saturating decimal exponent of an exponent part; big enough to tell overflow from underflow.
std::int64_t exponent_value(std::string_view digits, bool negative) {
  std::int64_t v = 0;
  for (char c : digits) {
    // Digits stop counting once v reaches 10^12. That keeps v from overflowing while staying far
    // beyond any exponent that decides the range, so "1e99999999999999999999" is still an
    // overflow.
    if (v < 1'000'000'000'000) v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

// For a number text that the double conversion found out of range: true when its magnitude is
// at least 1 (an overflow), false when it is below 1 (an underflow).
bool magnitude_at_least_one(std::string_view number) {
  // Only reached for text that scan_number accepted, so every part read here is well formed.
  std::size_t i = 0;
  if (number[i] == '-') ++i;
  std::size_t int_start = i;
  while (i < number.size() && is_digit(number[i])) ++i;
  std::string_view int_part = number.substr(int_start, i - int_start);
  std::string_view frac_part;
  if (i < number.size() && number[i] == '.') {
    std::size_t f = ++i;
    while (i < number.size() && is_digit(number[i])) ++i;
    frac_part = number.substr(f, i - f);
  }
  std::int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool neg = false;
    if (number[i] == '+' || number[i] == '-') neg = number[i++] == '-';
    exponent = exponent_value(number.substr(i), neg);
  }
  // The value lies in [10^m, 10^(m+1)) before the exponent is applied.
  std::int64_t m;
  // Example: "1e400" gives m = 0, and 0 + 400 >= 0 is an overflow. In "0.001e-400" the first
  // nonzero fraction digit is at index 2, so m = -3, and -403 < 0 is an underflow.
  if (int_part != "0") {
    m = static_cast<std::int64_t>(int_part.size()) - 1;
  } else {
    std::size_t nz = frac_part.find_first_not_of('0');
    if (nz == std::string_view::npos) return false;
    m = -static_cast<std::int64_t>(nz) - 1;
  }
  return m + exponent >= 0;
}

}  // namespace

TextPosition position_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::string_view before = text.substr(0, offset);
  TextPosition p;
  p.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t last_lf = before.rfind('\n');
  std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  p.column = offset - line_start + 1;
  return p;
}

Error TextReader::error_at(std::size_t offset, std::string_view message) const {
  TextPosition p = position_of(text_, offset);
  std::string text(message);
  text += " at line ";
  text += std::to_string(p.line);
  text += " column ";
  text += std::to_string(p.column);
  return make_error(std::move(text));
}

void TextReader::skip_white_space() {
  while (!at_end()) {
    char c = byte();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

std::size_t TextReader::value_offset() {
  skip_white_space();
  return pos_;
}

Result<TextReader::Kind> TextReader::peek() {
  skip_white_space();
  // Only the first byte is checked here, so a malformed word such as "nul" fails later, in
  // read_literal.
  if (at_end()) return error_at(pos_, eof_value);
  switch (byte()) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default:
      if (byte() == '-' || is_digit(byte())) return Kind::number;
      return error_at(pos_, "expected value");
  }
}

Result<void> TextReader::read_literal(std::string_view word) {
  for (char c : word) {
    if (at_end()) return error_at(pos_, eof_value);
    // Reported at the first byte that differs, so "trux" is an error at its x.
    if (byte() != c) return error_at(pos_, "expected ident");
    ++pos_;
  }
  return {};
}

Result<bool> TextReader::read_literal_bool() {
  // Only called after peek saw 't' or 'f', so a byte is there.
  bool value = byte() == 't';
  auto r = read_literal(value ? "true" : "false");
  if (!r) return make_error(r.error());
  return value;
}

// Leaves pos_ just past the number without checking what follows: "1x" stops before the x, which
// the caller's next step then rejects.
Result<void> TextReader::scan_number(bool& integral, bool& negative) {
  auto digits = [&] {
    while (!at_end() && is_digit(byte())) ++pos_;
  };
  integral = true;
  negative = false;
  if (byte() == '-') {
    negative = true;
    ++pos_;
    if (at_end()) return error_at(pos_, eof_value);
  }
  if (byte() == '0') {
    ++pos_;
    // A leading zero may not be followed by a digit, so "01" fails at its second byte.
    if (!at_end() && is_digit(byte())) return error_at(pos_, "invalid number");
  } else if (is_digit(byte())) {
    digits();
  } else {
    return error_at(pos_, "invalid number");
  }
  if (!at_end() && byte() == '.') {
    integral = false;
    ++pos_;
    if (at_end()) return error_at(pos_, eof_value);
    if (!is_digit(byte())) return error_at(pos_, "invalid number");
    digits();
  }
  if (!at_end() && (byte() == 'e' || byte() == 'E')) {
    integral = false;
    ++pos_;
    if (at_end()) return error_at(pos_, eof_value);
    if (byte() == '+' || byte() == '-') {
      ++pos_;
      if (at_end()) return error_at(pos_, eof_value);
    }
    if (!is_digit(byte())) return error_at(pos_, "invalid number");
    digits();
  }
  return {};
}

Result<Value> TextReader::read_number() {
  std::size_t start = pos_;
  bool integral = false;
  bool negative = false;
  auto scanned = scan_number(integral, negative);
  if (!scanned) return make_error(scanned.error());
  std::string_view number = text_.substr(start, pos_ - start);

  // Integers try the exact 64-bit path first. A magnitude above 2^64 - 1 makes from_chars fail and
  // falls through to the double conversion, and so does a negative value below -2^63.
  if (integral) {
    std::string_view digits = negative ? number.substr(1) : number;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
      constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
      if (!negative) return Value(magnitude);
      // "-0" is kept as negative zero, which only a double can hold.
      if (magnitude == 0) return Value(-0.0);
      // Example: "-9223372036854775808" has magnitude 2^63 and becomes the smallest int64, while
      // "-9223372036854775809" goes on to the double conversion.
      if (magnitude <= min_magnitude) {
        // Two's complement negation of the magnitude; exact for -2^63 as well.
        return Value(static_cast<std::int64_t>(~magnitude + 1));
      }
    }
  }

  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Out of range is an error only for an overflow; an underflow such as 1e-400 becomes a zero with
  // the number's sign.
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(number)) return error_at(start, "number out of range");
    return Value(negative ? -0.0 : 0.0);
  }
  if (ec != std::errc() || end != number.data() + number.size()) return error_at(start, "invalid number");
  return Value(value);
}

Result<std::uint32_t> TextReader::read_hex4() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return error_at(pos_, eof_string);
    // Both letter cases are accepted, and the error points at the first byte that is not a hex
    // digit.
    int h = hex_value(byte());
    if (h < 0) return error_at(pos_, "invalid escape");
    v = v * 16 + static_cast<std::uint32_t>(h);
    ++pos_;
  }
  return v;
}

// An upper bound of the decoded length of the string that opens before `from`: the bytes up to
// the first quotation mark that an even number of backslashes precedes, or the rest of the text.
std::size_t TextReader::string_extent(std::size_t from) const {
  return detail::closing_quote(text_.data() + from, text_.size() - from);
}

namespace {

// The character of each simple escape by its letter, or 0.
constexpr std::array<char, 256> simple_escapes = [] {
  // A zero entry, as for 'u', means the letter has no simple escape.
  std::array<char, 256> table{};
  table['"'] = '"';
  table['\\'] = '\\';
  table['/'] = '/';
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

}  // namespace

Result<void> TextReader::read_string_into(std::string* out) {
  ++pos_;  // the opening quotation mark
  if (out) {
    const bool fresh = out->empty();
    out->reserve(out->size() + string_extent(pos_));
    // Only a string that was empty before gets the advice, which covers the buffer just reserved.
    if (fresh) memory::advise_huge_pages(out->data(), out->capacity());
  }
  const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
  // Stops at quotation marks, backslashes, control bytes and bytes from 0x80. With a null out the
  // string is only checked, which is how skip_value uses it.
  detail::StopFinder<detail::stop_control | detail::stop_non_ascii> stops(text_.data(), text_.size());
  for (;;) {
    // Everything up to the next quotation mark or escape is checked, then taken whole.
    std::size_t run = pos_;
    for (;;) {
      run = stops.next(run);
      // An ASCII stop ends the run. A byte from 0x80 starts UTF-8, which is checked one sequence
      // at a time and passed over, and the scan goes on after it.
      if (run >= text_.size() || data[run] < 0x80) break;
      do {
        std::size_t n = unicode::well_formed_length(text_, run);
        if (n == 0) return error_at(run, "invalid UTF-8 in string");
        run += n;
      } while (run < text_.size() && data[run] >= 0x80);
    }
    if (out) out->append(text_.data() + pos_, run - pos_);
    pos_ = run;
    if (at_end()) return error_at(pos_, eof_string);
    unsigned char c = data[pos_];
    if (c == '"') {
      ++pos_;
      return {};
    }
    // A raw byte below 0x20 is refused; only its escaped form is allowed.
    if (c < 0x20) return error_at(pos_, "control character (\\u0000-\\u001F) found while parsing a string");
    // A backslash escape.
    std::size_t escape_start = pos_;
    ++pos_;
    if (at_end()) return error_at(pos_, eof_string);
    char e = byte();
    if (const char simple = simple_escapes[static_cast<unsigned char>(e)]) {
      if (out) *out += simple;
      ++pos_;
      continue;
    }
    if (e != 'u') return error_at(pos_, "invalid escape");
    ++pos_;
    auto unit = read_hex4();
    if (!unit) return make_error(unit.error());
    std::uint32_t cp = *unit;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return error_at(escape_start, "lone trailing surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::size_t low_start = pos_;
      // With fewer than two bytes left, a text that ends there or ends in a backslash may hold a
      // cut-off pair, so it is reported as the end of the text; any other byte means a lone
      // surrogate.
      if (text_.size() - pos_ < 2) {
        if (at_end() || (byte() == '\\')) return error_at(text_.size(), eof_string);
        return error_at(pos_, "lone leading surrogate in hex escape");
      }
      if (text_[pos_] != '\\' || text_[pos_ + 1] != 'u') return error_at(pos_, "lone leading surrogate in hex escape");
      pos_ += 2;
      auto low = read_hex4();
      if (!low) return make_error(low.error());
      if (*low < 0xDC00 || *low > 0xDFFF) return error_at(low_start, "lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) unicode::append_utf8(*out, cp);
  }
}

Result<std::string> TextReader::read_string() {
  skip_white_space();
  if (at_end()) return error_at(pos_, eof_value);
  if (byte() != '"') return error_at(pos_, "expected value");
  std::string out;
  auto r = read_string_into(&out);
  if (!r) return make_error(r.error());
  return out;
}

Result<Value> TextReader::read_scalar() {
  auto kind = peek();
  if (!kind) return make_error(kind.error());
  switch (*kind) {
    case Kind::null: {
      auto r = read_literal("null");
      if (!r) return make_error(r.error());
      return Value(nullptr);
    }
    case Kind::boolean: {
      auto b = read_literal_bool();
      if (!b) return make_error(b.error());
      return Value(*b);
    }
    case Kind::number: return read_number();
    case Kind::string: {
      auto s = read_string();
      if (!s) return make_error(s.error());
      return Value(std::move(*s));
    }
    case Kind::array:
    case Kind::object: break;
  }
  // Containers are built by read_value, which peeks again and takes the container branch.
  return read_value();
}

Result<void> TextReader::enter(char open) {
  // Checked before pos_ moves, so the error points at the bracket that would go beyond max_nesting
  // frames.
  if (frames_.size() >= max_nesting) return error_at(pos_, "recursion limit exceeded");
  ++pos_;
  // first stays true until the first member is read, so no comma is expected before that member.
  frames_.push_back({open, true});
  return {};
}

void TextReader::leave() { frames_.pop_back(); }

Result<void> TextReader::begin_object() {
  skip_white_space();
  if (at_end()) return error_at(pos_, eof_value);
  if (byte() != '{') return error_at(pos_, "expected `{`");
  return enter('{');
}

Result<void> TextReader::begin_array() {
  skip_white_space();
  if (at_end()) return error_at(pos_, eof_value);
  if (byte() != '[') return error_at(pos_, "expected `[`");
  return enter('[');
}

Result<std::optional<std::string>> TextReader::next_key() {
  // Called after begin_object and after each member's value. It consumes either a closing brace,
  // leaving the frame, or a comma, the key and the colon; in the second case the caller must read
  // the value next.
  skip_white_space();
  if (at_end()) return error_at(pos_, eof_object);
  Frame& frame = frames_.back();
  if (byte() == '}') {
    ++pos_;
    leave();
    return std::optional<std::string>();
  }
  if (!frame.first) {
    if (byte() != ',') return error_at(pos_, "expected `,` or `}`");
    ++pos_;
    skip_white_space();
    if (at_end()) return error_at(pos_, eof_object);
    // "{\"a\":1,}" fails here, with trailing comma reported at the brace.
    if (byte() == '}') return error_at(pos_, "trailing comma");
  }
  if (byte() != '"') return error_at(pos_, "key must be a string");
  frame.first = false;
  // Remembers where this key began.
  key_offset_ = pos_;
  std::string key;
  auto r = read_string_into(&key);
  if (!r) return make_error(r.error());
  skip_white_space();
  if (at_end()) return error_at(pos_, eof_object);
  if (byte() != ':') return error_at(pos_, "expected `:`");
  ++pos_;
  return std::optional<std::string>(std::move(key));
}

Result<bool> TextReader::next_element() {
  skip_white_space();
  if (at_end()) return error_at(pos_, eof_list);
  Frame& frame = frames_.back();
  if (byte() == ']') {
    ++pos_;
    leave();
    return false;
  }
  if (!frame.first) {
    if (byte() != ',') return error_at(pos_, "expected `,` or `]`");
    ++pos_;
    skip_white_space();
    // After a comma at the end of the text this still returns true, and the next peek reports the
    // end while parsing a value.
    if (!at_end() && byte() == ']') return error_at(pos_, "trailing comma");
  }
  frame.first = false;
  return true;
}

Result<Value> TextReader::read_value() {
  struct Open {
    Value container;
    std::string key;  // the member whose value is being read, for objects
  };
  // Each open container is stacked with the key that its pending member will go under, so nesting
  // uses heap memory rather than call stack. begin_object and begin_array enforce the depth limit
  // on frames_, which this stack mirrors.
  std::vector<Open> open;
  Value value;
  for (;;) {
    auto kind = peek();
    if (!kind) return make_error(kind.error());
    bool have_value = false;
    if (*kind == Kind::object || *kind == Kind::array) {
      bool object = *kind == Kind::object;
      auto r = object ? begin_object() : begin_array();
      if (!r) return make_error(r.error());
      open.push_back({object ? Value::object() : Value::array(), {}});
    } else {
      auto v = read_scalar();
      if (!v) return make_error(v.error());
      value = std::move(*v);
      have_value = true;
    }
    // Attach finished values and find the next slot to fill.
    for (;;) {
      // Example for [1,[2]]: 1 is pushed into the outer array, next_element gives true and the
      // loop breaks to read [2]. After 2 is pushed, the inner next_element consumes the ] and
      // returns false. The inner array becomes the value and is pushed into the outer one, whose ]
      // then finishes it, and with the stack empty it is returned.
      if (have_value) {
        if (open.empty()) return value;
        Open& top = open.back();
        if (top.container.is_object()) {
          // Assigning by key replaces an earlier member with the same key, so the last one read
          // wins.
          top.container.get_ref<Value::object_t&>()[std::move(top.key)] = std::move(value);
        } else {
          top.container.get_ref<Value::array_t&>().push_back(std::move(value));
        }
        have_value = false;
      }
      Open& top = open.back();
      bool more = false;
      if (top.container.is_object()) {
        auto key = next_key();
        if (!key) return make_error(key.error());
        if (*key) {
          top.key = std::move(**key);
          more = true;
        }
      } else {
        auto next = next_element();
        if (!next) return make_error(next.error());
        more = *next;
      }
      if (more) break;
      value = std::move(top.container);
      open.pop_back();
      have_value = true;
    }
  }
}

Result<void> TextReader::skip_value() {
  // Works in the middle of a structure: base is the depth on entry, and the walk ends when frames_
  // returns to it, so a skipped container is consumed through its closing bracket.
  const std::size_t base = frames_.size();
  for (;;) {
    auto kind = peek();
    if (!kind) return make_error(kind.error());
    Result<void> step;
    switch (*kind) {
      case Kind::object: step = begin_object(); break;
      case Kind::array: step = begin_array(); break;
      case Kind::null: step = read_literal("null"); break;
      case Kind::boolean: {
        auto b = read_literal_bool();
        if (!b) step = make_error(b.error());
        break;
      }
      case Kind::number: {
        bool integral = false;
        bool negative = false;
        step = scan_number(integral, negative);
        break;
      }
      // A null output only checks the string.
      case Kind::string: step = read_string_into(nullptr); break;
    }
    if (!step) return step;
    for (;;) {
      if (frames_.size() == base) return {};
      bool more = false;
      if (frames_.back().open == '{') {
        auto key = next_key();
        if (!key) return make_error(key.error());
        more = key->has_value();
      } else {
        auto next = next_element();
        if (!next) return make_error(next.error());
        more = *next;
      }
      if (more) break;
    }
  }
}

Result<void> TextReader::finish() {
  skip_white_space();
  // Only JSON white space may follow the value.
  if (!at_end()) return error_at(pos_, "trailing characters");
  return {};
}

Error TextReader::invalid_type_here(std::string_view expected) {
  // The error points at the start of the value. Scalars are read so they can be described, which
  // moves pos_ past them; a container is only peeked and is left unread.
  std::size_t start = value_offset();
  auto kind = peek();
  if (!kind) return make_error(kind.error());
  std::string found;
  if (*kind == Kind::array) {
    found = "sequence";
  } else if (*kind == Kind::object) {
    found = "map";
  } else {
    auto v = read_scalar();
    if (!v) return make_error(v.error());
    found = describe(*v);
  }
  return error_at(start, invalid_type_kind(found, expected));
}

}  // namespace mv::json
