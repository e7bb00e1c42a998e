/*
 * Checks that status_text renders a status as its number, a space and the standard reason phrase,
 * or as the number followed by "<unknown status code>" when the code has no phrase.
 */
#include <gtest/gtest.h>

#include "platform/http/status.hpp"

namespace mv::http {
namespace {

TEST(HttpStatus, TextIsTheCodeAndItsStandardPhrase) {
  struct Case {
    int status;
    const char* text;
  };
  // Codes 299, 0, 599 and 999 have no phrase, so they show that an unknown code keeps its number.
  const Case cases[] = {
      {200, "200 OK"},
      {299, "299 <unknown status code>"},
      {302, "302 Found"},
      {304, "304 Not Modified"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {0, "0 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

}  // namespace
}  // namespace mv::http
