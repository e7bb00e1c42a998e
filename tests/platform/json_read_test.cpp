#include <gtest/gtest.h>

#include "platform/json/json.hpp"

namespace mv::json {
namespace {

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

}  // namespace
}  // namespace mv::json
