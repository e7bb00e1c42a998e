#pragma once
// Typed reading of records from a parsed JSON value. Errors carry no position.
//
// A record is described by a table of fields in declared order. In object form the members come
// in byte order of their keys (the value's objects are ordered maps): a member whose key or alias
// matches a field is read by that field's reader, a field met twice (through its alias) fails
// with the duplicate-field text for the field's key, other members are ignored unexamined, and
// afterwards the required fields are checked in declared order. In array form the elements are
// the fields in declared order: a missing element leaves its field absent unless the field is a
// required element, where the short-array text names the first such position; more elements
// than fields give the long-array text once the fields have read. Any other kind fails with the
// invalid-type text.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.hpp"

namespace mv::json {

template <class Record>
struct ValueField {
  std::string_view key;    // named in the duplicate- and missing-field texts
  std::string_view alias;  // a second key for the same field, or empty
  bool required;           // the object form must hold it
  bool required_element;   // the array form must reach its position
  Result<void> (*read)(const Value& value, Record& record);
};

// A field reader that reads with `Read` into `Member`.
template <class Record, class T, T Record::*Member, Result<T> (*Read)(const Value&)>
Result<void> read_member(const Value& value, Record& record) {
  auto v = Read(value);
  if (!v) return make_error(v.error());
  record.*Member = std::move(*v);
  return {};
}

// Absent for null, else as `Read`.
template <class T, Result<T> (*Read)(const Value&)>
Result<std::optional<T>> read_optional(const Value& value) {
  if (value.is_null()) return std::optional<T>();
  auto v = Read(value);
  if (!v) return make_error(v.error());
  return std::optional<T>(std::move(*v));
}

// A JSON array whose elements `Read` reads in order, else the invalid-type text with
// "a sequence". The first element that fails ends the read.
template <class T, Result<T> (*Read)(const Value&)>
Result<std::vector<T>> read_list(const Value& value) {
  if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
  std::vector<T> list;
  list.reserve(value.size());
  for (const auto& element : value) {
    auto v = Read(element);
    if (!v) return make_error(v.error());
    list.push_back(std::move(*v));
  }
  return list;
}

// Any value, kept as it is.
inline Result<Value> read_raw(const Value& value) { return value; }

template <class Record, std::size_t N>
Result<Record> read_value_record_object(const Value& object, const ValueField<Record> (&fields)[N]) {
  Record record{};
  bool set[N] = {};
  for (const auto& [key, member] : object.get_ref<const Value::object_t&>()) {
    std::size_t i = 0;
    while (i < N && fields[i].key != key && (fields[i].alias.empty() || fields[i].alias != key)) ++i;
    if (i == N) continue;
    if (set[i]) return make_error(duplicate_field(fields[i].key));
    set[i] = true;
    if (auto r = fields[i].read(member, record); !r) return make_error(r.error());
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].required && !set[i]) return make_error(missing_field(fields[i].key));
  }
  return record;
}

template <class Record, std::size_t N>
Result<Record> read_value_record_array(const Value& array, const ValueField<Record> (&fields)[N],
                                       std::string_view array_kind) {
  Record record{};
  const auto& elements = array.get_ref<const Value::array_t&>();
  for (std::size_t i = 0; i < N && i < elements.size(); ++i) {
    if (auto r = fields[i].read(elements[i], record); !r) return make_error(r.error());
  }
  for (std::size_t i = elements.size(); i < N; ++i) {
    if (fields[i].required_element) return make_error(invalid_length_short(i, array_kind));
  }
  if (elements.size() > N) return make_error(invalid_length_long(elements.size()));
  return record;
}

// Object or array form; `expected` names the record in type errors ("struct ServerRule"),
// `array_kind` in the short-array text ("struct ServerRule with 12 elements").
template <class Record, std::size_t N>
Result<Record> read_value_record(const Value& value, const ValueField<Record> (&fields)[N], std::string_view expected,
                                 std::string_view array_kind) {
  if (value.is_object()) return read_value_record_object(value, fields);
  if (value.is_array()) return read_value_record_array(value, fields, array_kind);
  return make_error(invalid_type(value, expected));
}

}  // namespace mv::json
