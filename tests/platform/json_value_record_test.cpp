/*
 * Reads a four-field record from an already parsed Value using a ValueField table and
 * read_value_record, with errors that carry no position. Fields are checked in table order, not
 * document order, so the error reported comes from the first table entry that fails.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json/value_record.hpp"

namespace mv::json {
namespace {

struct Item {
  std::string id;
  std::optional<std::uint32_t> size;
  std::string label;
  std::optional<std::vector<std::string>> notes;
};

// Gives read_string a fixed function-pointer type for use as a template argument.
constexpr Result<std::string> (*as_string)(const Value&) = read_string;

// id also answers to the key "key", and giving both counts as a duplicate of id. id and label have
// both flags set; size and notes have neither.
constexpr ValueField<Item> item_fields[] = {
    {"id", "key", true, true, read_member<Item, std::string, &Item::id, as_string>},
    {"size", "", false, false,
     read_member<Item, std::optional<std::uint32_t>, &Item::size, read_optional<std::uint32_t, read_u32>>},
    {"label", "", true, true, read_member<Item, std::string, &Item::label, as_string>},
    {"notes", "", false, false,
     read_member<Item, std::optional<std::vector<std::string>>, &Item::notes,
                 read_optional<std::vector<std::string>, read_list<std::string, as_string>>>},
};

Result<Item> read_item(const char* json) {
  auto v = parse(json);
  if (!v) return make_error(v.error());
  return read_value_record(*v, item_fields, "struct Item", "struct Item with 4 elements");
}

TEST(JsonValueRecord, Reads) {
  auto object = read_item(R"({"key":"k","label":"l","notes":["a"],"other":{"x":[1]}})");
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->id, "k");
  EXPECT_FALSE(object->size);
  EXPECT_EQ(object->notes, std::vector<std::string>{"a"});

  // In array form the elements map to fields by position, and the optional notes may be left off
  // the end.
  auto array = read_item(R"(["i", 3, "l"])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->size, 3u);
  EXPECT_FALSE(array->notes);
}

TEST(JsonValueRecord, ErrorTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // With five elements, the type error in the first element is reported before the excess length.
  // With size -1 and id 5, the id error wins because id comes first in the table.
  const Case cases[] = {
      {R"({"id":"a","key":"b","label":"l"})", "duplicate field `id`"},
      {R"({"label":"l"})", "missing field `id`"},
      {R"({})", "missing field `id`"},
      {R"({"id":"a"})", "missing field `label`"},
      {R"({"size":-1,"id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"size":-1,"label":"l","id":"a"})", "invalid value: integer `-1`, expected u32"},
      {R"({"notes":[null],"id":"a","label":"l"})", "invalid type: null, expected a string"},
      {R"({"notes":7,"id":"a","label":"l"})", "invalid type: integer `7`, expected a sequence"},
      {"[]", "invalid length 0, expected struct Item with 4 elements"},
      {R"(["i"])", "invalid length 2, expected struct Item with 4 elements"},
      {R"(["i", null, "l", null, 5])", "invalid length 5, expected fewer elements in array"},
      {R"([5, null, "l", null, 5])", "invalid type: integer `5`, expected a string"},
      {"1.5", "invalid type: floating point `1.5`, expected struct Item"},
  };
  for (const auto& c : cases) {
    auto item = read_item(c.json);
    ASSERT_FALSE(item.ok()) << c.json;
    EXPECT_EQ(item.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace mv::json
