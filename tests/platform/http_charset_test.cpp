#include <gtest/gtest.h>

#include "platform/http/charset.hpp"

namespace mv::http {
namespace {

TEST(HttpCharset, LabelsNameTheirEncoding) {
  struct Case {
    const char* label;
    const char* encoding;
  };
  const Case cases[] = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {" \tUnicode-1-1-UTF-8\n", "UTF-8"},
      {"iso-8859-1", "windows-1252"},
      {"ISO-8859-1", "windows-1252"},
      {"latin1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"windows-1252", "windows-1252"},
      {"utf-16", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
      {"iso-8859-9", "windows-1254"},
      {"koi8-r", "KOI8-R"},
      {"shift_jis", "Shift_JIS"},
      {"gb2312", "GBK"},
      {"iso-2022-kr", "replacement"},
      {"utf-7", ""},
      {"utf 8", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
}

TEST(HttpCharset, CharsetParameterOfContentType) {
  struct Case {
    const char* content_type;
    std::optional<std::string> charset;
  };
  const Case cases[] = {
      {"application/json", std::nullopt},
      {"application/json; charset=utf-8", "utf-8"},
      {"application/json;charset=ISO-8859-1", "ISO-8859-1"},
      {"text/plain; format=flowed; CharSet=\"latin1\"", "latin1"},
      {"text/plain; charset=\"a\\\"b\"; x=y", "a\"b"},
      {"text/plain; charset", std::nullopt},
      {"text/plain; a=b; charset=koi8-r ", "koi8-r"},
  };
  for (const auto& c : cases) EXPECT_EQ(charset_parameter(c.content_type), c.charset) << c.content_type;
}

TEST(HttpCharset, DecodesBodiesToUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> content_type;
    std::string text;
  };
  const Case cases[] = {
      {"no content type", "{\"a\":\"\xC3\xA9\"}", std::nullopt, "{\"a\":\"\xC3\xA9\"}"},
      {"iso-8859-1 is windows-1252", "\xE9\x80\x81\xFF", "application/json; charset=iso-8859-1",
       "\xC3\xA9\xE2\x82\xAC\xC2\x81\xC3\xBF"},
      {"unknown label means UTF-8", "\xC3\xA9", "text/plain; charset=x-unknown", "\xC3\xA9"},
      {"UTF-8 BOM decides over the label", "\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=latin1", "\xC3\xA9"},
      {"UTF-16LE BOM", std::string("\xFF\xFE\xE9\x00{\x00", 6), "text/plain; charset=utf-8", "\xC3\xA9{"},
      {"UTF-16BE BOM", std::string("\xFE\xFF\x00\xE9\xD8\x3D\xDE\x00", 8), std::nullopt,
       "\xC3\xA9\xF0\x9F\x98\x80"},
      {"UTF-16LE label", std::string("a\x00\x00\xD8", 4), "text/plain; charset=utf-16le", "a\xEF\xBF\xBD"},
      {"UTF-16 odd byte", std::string("a\x00" "b", 3), "text/plain; charset=utf-16", "a\xEF\xBF\xBD"},
      {"malformed UTF-8", "a\xC3(\xF0\x9F\x98\xE0\x80\xFF", std::nullopt,
       "a\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-8 surrogate", "\xED\xA0\x80", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated at end", "a\xE2\x82", std::nullopt, "a\xEF\xBF\xBD"},
      {"koi8-r", "\xC1", "text/plain; charset=koi8-r", "\xD0\xB0"},
      {"shift_jis", "\x82\xA0", "text/plain; charset=shift_jis", "\xE3\x81\x82"},
      {"replacement", "abc", "text/plain; charset=iso-2022-kr", "\xEF\xBF\xBD"},
      {"x-user-defined", "a\x80", "text/plain; charset=x-user-defined", "a\xEF\x9E\x80"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> type;
    if (c.content_type) type = *c.content_type;
    EXPECT_EQ(decode_body(c.bytes, type), c.text) << c.name;
  }
}

TEST(HttpCharset, LegacyDecoderReplacesWhatItCannotMap) {
  // 0xA5 has no character in ISO-8859-3.
  EXPECT_EQ(decode_body("a\xA5" "b", std::string_view("text/plain; charset=iso-8859-3")), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace mv::http
