/*
 * Checks the error texts of the typed readers read_u32, read_u64, read_string and read_bool, each
 * of which takes a parsed Value and returns a result. A value of the right kind but out of range
 * gives "invalid value". A value of another kind gives "invalid type" with a description of that
 * value.
 */
#include <gtest/gtest.h>

#include "platform/json/json.hpp"

namespace mv::json {
namespace {

// A float is rejected even when it is integral, and a string of digits is not converted;
// 4294967295, the largest u32, is read and 4294967296 is not.
TEST(JsonRead, TypedReadingErrorTexts) {
  struct Case {
    const char* json;
    const char* u32_error;
  };
  const Case cases[] = {
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"10.0", "invalid type: floating point `10.0`, expected u32"},
      {"null", "invalid type: null, expected u32"},
      {"\"7\"", "invalid type: string \"7\", expected u32"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.json);
    ASSERT_TRUE(v.ok()) << c.json;
    auto r = read_u32(*v);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.u32_error);
  }
  EXPECT_EQ(*read_u32(*parse("4294967295")), 4294967295u);
}

TEST(JsonRead, OtherKindsErrorTexts) {
  struct Case {
    const char* json;
    Result<void> (*read)(const Value&);
    const char* error;
  };
  // Each lambda reduces a typed result to Result<void> so that every reader fits the one
  // function-pointer field; having no captures, each converts to that pointer.
  auto u64 = [](const Value& v) -> Result<void> {
    auto r = read_u64(v);
    return r ? Result<void>() : make_error(r.error());
  };
  auto str = [](const Value& v) -> Result<void> {
    auto r = read_string(v);
    return r ? Result<void>() : make_error(r.error());
  };
  auto boolean = [](const Value& v) -> Result<void> {
    auto r = read_bool(v);
    return r ? Result<void>() : make_error(r.error());
  };
  // 18446744073709551616 was parsed as a float, so read_u64 reports its kind, not its range, and
  // prints it in shortest float form.
  const Case cases[] = {
      {"-5", u64, "invalid value: integer `-5`, expected u64"},
      {"18446744073709551616", u64, "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"1e2", u64, "invalid type: floating point `100.0`, expected u64"},
      {"[]", u64, "invalid type: sequence, expected u64"},
      {"null", str, "invalid type: null, expected a string"},
      {"5", str, "invalid type: integer `5`, expected a string"},
      {"{}", str, "invalid type: map, expected a string"},
      {"\"true\"", boolean, "invalid type: string \"true\", expected a boolean"},
      {"0", boolean, "invalid type: integer `0`, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.json);
    ASSERT_TRUE(v.ok()) << c.json;
    auto r = c.read(*v);
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(*read_u64(*parse("18446744073709551615")), 18446744073709551615u);
  EXPECT_EQ(*read_string(*parse("\"a\"")), "a");
  EXPECT_FALSE(*read_bool(*parse("false")));
}

}  // namespace
}  // namespace mv::json
