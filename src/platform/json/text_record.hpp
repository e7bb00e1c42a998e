#pragma once
// Typed reading of records straight from JSON text, on a TextReader. Every error carries the
// position at which it was found (" at line L column C").
//
// A record is described by a table of fields in declared order. In object form the members come
// in document order: a member whose key matches a field is read by that field's reader, a field
// met twice fails with the duplicate-field text, other members are skipped (they only have to be
// well-formed), and after the closing '}' the required fields are checked in declared order. In
// array form the elements are the fields in declared order, every one present (null stands for
// an absent optional field): too few fail with the short-array text, too many with "trailing
// characters". Any other kind of value fails with the invalid-type text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/text_reader.hpp"

namespace mv::json {

// A string, else the invalid-type text with "a string".
Result<std::string> read_text_string(TextReader& reader);
// Absent for null, else as read_text_string.
Result<std::optional<std::string>> read_text_optional_string(TextReader& reader);

template <class Record>
struct TextField {
  std::string_view key;
  bool required;
  Result<void> (*read)(TextReader& reader, Record& record);
};

// A field reader that reads with `Read` into `Member`.
template <class Record, class T, T Record::*Member, Result<T> (*Read)(TextReader&)>
Result<void> read_text_member(TextReader& reader, Record& record) {
  auto v = Read(reader);
  if (!v) return make_error(v.error());
  record.*Member = std::move(*v);
  return {};
}

// Reads one record at the cursor. `expected` names it in type errors ("struct Jwk"), `array_kind`
// in the short-array text ("struct Jwk with 4 elements").
template <class Record, std::size_t N>
Result<Record> read_text_record(TextReader& reader, const TextField<Record> (&fields)[N], std::string_view expected,
                                std::string_view array_kind) {
  auto kind = reader.peek();
  if (!kind) return make_error(kind.error());
  Record record{};
  if (*kind == TextReader::Kind::object) {
    bool set[N] = {};
    if (auto r = reader.begin_object(); !r) return make_error(r.error());
    for (;;) {
      auto key = reader.next_key();
      if (!key) return make_error(key.error());
      if (!*key) break;
      std::size_t i = 0;
      while (i < N && fields[i].key != **key) ++i;
      if (i == N) {
        if (auto r = reader.skip_value(); !r) return make_error(r.error());
        continue;
      }
      if (set[i]) return reader.error_at(reader.key_offset(), duplicate_field(fields[i].key));
      set[i] = true;
      if (auto r = fields[i].read(reader, record); !r) return make_error(r.error());
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].required && !set[i]) return reader.error_at(reader.last_offset(), missing_field(fields[i].key));
    }
    return record;
  }
  if (*kind == TextReader::Kind::array) {
    if (auto r = reader.begin_array(); !r) return make_error(r.error());
    for (std::size_t i = 0; i < N; ++i) {
      auto more = reader.next_element();
      if (!more) return make_error(more.error());
      if (!*more) return reader.error_at(reader.last_offset(), invalid_length_short(i, array_kind));
      if (auto r = fields[i].read(reader, record); !r) return make_error(r.error());
    }
    auto more = reader.next_element();
    if (!more) return make_error(more.error());
    if (*more) return reader.error_at(reader.value_offset(), "trailing characters");
    return record;
  }
  return reader.invalid_type_here(expected);
}

// A JSON array whose elements `read_element` reads in order, else the invalid-type text with
// "a sequence". The first element that fails ends the read.
template <class T>
Result<std::vector<T>> read_text_list(TextReader& reader, Result<T> (*read_element)(TextReader&)) {
  auto kind = reader.peek();
  if (!kind) return make_error(kind.error());
  if (*kind != TextReader::Kind::array) return reader.invalid_type_here("a sequence");
  if (auto r = reader.begin_array(); !r) return make_error(r.error());
  std::vector<T> list;
  for (;;) {
    auto more = reader.next_element();
    if (!more) return make_error(more.error());
    if (!*more) return list;
    auto element = read_element(reader);
    if (!element) return make_error(element.error());
    list.push_back(std::move(*element));
  }
}

// Reads a whole text as one document: `read_document` at the start, then only white space.
template <class T>
Result<T> read_text_document(std::string_view text, Result<T> (*read_document)(TextReader&)) {
  TextReader reader(text);
  auto document = read_document(reader);
  if (!document) return document;
  if (auto end = reader.finish(); !end) return make_error(end.error());
  return document;
}

}  // namespace mv::json
