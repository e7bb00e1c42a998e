#pragma once
// A pull cursor over JSON text, with positions: the parser builds values on it and the typed
// readers of documents read straight from text walk it member by member.
//
// Every error text ends with " at line L column C". Lines and columns are 1-based; the line is one
// more than the number of line feeds before the position, the column one more than the number of
// bytes between the last line feed (or the start) and the position. The position is the byte at
// which the fault was found: the unexpected byte of a syntax error, the first byte of a value of
// the wrong kind, the opening quotation mark of a repeated key, the '}' of an object that lacks a
// member, the ']' of a short array, the first byte of trailing content; at the end of the text it
// is one past the last byte.
//
// Nesting of 128 arrays and objects or more is refused ("recursion limit exceeded"); the outermost
// one is the first level. Strings must be UTF-8; \u escapes must pair surrogates.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"

namespace mv::json {

inline constexpr std::size_t max_nesting = 127;

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Line and column of a byte offset in `text`, counted as described above.
TextPosition position_of(std::string_view text, std::size_t offset);

class TextReader {
 public:
  enum class Kind { null, boolean, number, string, array, object };

  explicit TextReader(std::string_view text) : text_(text) {}

  // Skips white space and tells the kind of the value that starts there (without consuming it).
  Result<Kind> peek();

  // Readers of one value; each expects the kind that peek() reported.
  Result<Value> read_scalar();  // null, boolean, number or string as a Value
  Result<std::string> read_string();
  Result<Value> read_value();  // any value, containers included
  Result<void> skip_value();   // any value, checked for syntax only

  // Objects: begin_object() consumes '{'; next_key() reads the separator and the next key up to
  // its ':' and answers it, or answers nothing after consuming the closing '}'.
  Result<void> begin_object();
  Result<std::optional<std::string>> next_key();
  std::size_t key_offset() const { return key_offset_; }  // the opening quote of the last key

  // Arrays: begin_array() consumes '['; next_element() reads the separator and answers true when
  // a value follows, false after consuming the closing ']'.
  Result<void> begin_array();
  Result<bool> next_element();

  // Accepts only white space up to the end of the text, else "trailing characters".
  Result<void> finish();

  // Skips white space and answers the offset of the next byte.
  std::size_t value_offset();
  // Offset of the last byte consumed ('}' or ']' right after the end of a container).
  std::size_t last_offset() const { return pos_ == 0 ? 0 : pos_ - 1; }

  // `message` with " at line L column C" for `offset` appended.
  Error error_at(std::size_t offset, std::string_view message) const;

  // The invalid-type text for the value that starts at the cursor, with its position. Scalars are
  // read to describe them; a syntax error met on the way is answered instead.
  Error invalid_type_here(std::string_view expected);

 private:
  Result<bool> read_literal_bool();
  Result<void> read_literal(std::string_view word);
  Result<Value> read_number();
  Result<void> scan_number(bool& integral, bool& negative);
  Result<void> read_string_into(std::string* out);
  std::size_t string_extent(std::size_t from) const;
  Result<std::uint32_t> read_hex4();
  Result<void> enter(char open);
  void leave();
  void skip_white_space();
  bool at_end() const { return pos_ >= text_.size(); }
  char byte() const { return text_[pos_]; }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t key_offset_ = 0;
  struct Frame {
    char open;   // '{' or '['
    bool first;  // no member or element read yet
  };
  std::vector<Frame> frames_;  // the open containers, innermost last
};

}  // namespace mv::json
