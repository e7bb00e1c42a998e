/*
 * Reads a string, or an optional string, at a TextReader's cursor, checking the kind with peek()
 * first so that a wrong kind gives the invalid-type text with its position.
 */
#include "platform/json/text_record.hpp"

namespace mv::json {

Result<std::string> read_text_string(TextReader& reader) {
  auto kind = reader.peek();
  if (!kind) return make_error(kind.error());
  if (*kind != TextReader::Kind::string) return reader.invalid_type_here("a string");
  return reader.read_string();
}

Result<std::optional<std::string>> read_text_optional_string(TextReader& reader) {
  auto kind = reader.peek();
  if (!kind) return make_error(kind.error());
  if (*kind == TextReader::Kind::null) {
    // The null is read so that the cursor moves past it before absent is answered.
    auto null = reader.read_scalar();
    if (!null) return make_error(null.error());
    return std::optional<std::string>();
  }
  auto s = read_text_string(reader);
  if (!s) return make_error(s.error());
  return std::optional<std::string>(std::move(*s));
}

}  // namespace mv::json
