#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/csv_masking.hpp"
#include "engine/redact.hpp"

namespace mv::engine {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string output;
  std::uint32_t added;
};

void expect_masks(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::uint32_t total = 3;
    EXPECT_EQ(csv_column_masking(c.input, total), c.output) << c.what;
    EXPECT_EQ(total, 3 + c.added) << c.what;
  }
}

TEST(CsvColumnMasking, HeaderRecognition) {
  expect_masks({
      {"names in any case with white space around", "Email , PHONE\nx@y.ch,123", "Email , PHONE\n<EMAIL>,<PHONE>", 2},
      {"every column and its marker", "email,phone,name,cc_number,iban,other\na,b,c,d,e,f",
       "email,phone,name,cc_number,iban,other\n<EMAIL>,<PHONE>,<SECRET>,<CC>,<IBAN>,f", 5},
      {"full_name and credit_card", "full_name,credit_card\na,b", "full_name,credit_card\n<SECRET>,<CC>", 2},
      {"E-mail and mail are not names", "E-mail,mail\na,b", "E-mail,mail\na,b", 0},
      {"the header line stays as written", " \"Name\" ,x\n\"Bob\",1", " \"Name\" ,x\n<SECRET>,1", 1},
      {"Unicode white space is trimmed", "\u3000email\u00A0,\u2028x\na,1", "\u3000email\u00A0,\u2028x\n<EMAIL>,1", 1},
      {"the name column named twice: the later one wins", "name,x,name\na,b,c", "name,x,name\na,b,<SECRET>", 1},
      {"name and full_name: the later one wins", "full_name,name\na,b", "full_name,name\na,<SECRET>", 1},
      {"a first line without a comma", "email\na,b", "email\na,b", 0},
      {"an empty first line", "\nemail,x\na,1", "\nemail,x\na,1", 0},
      {"semicolons", "email;phone\na;b", "email;phone\na;b", 0},
      {"tabs", "email\tphone\na\tb", "email\tphone\na\tb", 0},
      {"empty text", "", "", 0},
  });
}

TEST(CsvColumnMasking, CountsEveryMaskedCell) {
  expect_masks({
      {"two columns in three rows", "email,phone,other\n1,2,3\n4,5,6\n7,8,9",
       "email,phone,other\n<EMAIL>,<PHONE>,3\n<EMAIL>,<PHONE>,6\n<EMAIL>,<PHONE>,9", 6},
      {"an empty cell counts", "email,x\n,1", "email,x\n<EMAIL>,1", 1},
  });
}

TEST(CsvColumnMasking, LineEnds) {
  expect_masks({
      {"unrecognised text passes byte for byte", "a,b\r\n1,2\r\n\r\n", "a,b\r\n1,2\r\n\r\n", 0},
      {"CRLF becomes LF and the final line feed goes", "email,x\r\na,1\r\nb,2\r\n", "email,x\n<EMAIL>,1\n<EMAIL>,2",
       2},
      {"a last line's carriage return stays", "email,x\r\na,1\r\nb,2\r", "email,x\n<EMAIL>,1\n<EMAIL>,2\r", 2},
      {"blank and white-space lines stay", "email,x\n   \na,1\n\nb,2\n\t\u3000",
       "email,x\n   \n<EMAIL>,1\n\n<EMAIL>,2\n\t\u3000", 2},
      {"a single header line loses its line end", "email,phone\n", "email,phone", 0},
      {"a single header line", "email,phone", "email,phone", 0},
      {"a quoted field over two lines is two lines", "email,note\na,\"line1\nline2\",b",
       "email,note\n<EMAIL>,line1\n<EMAIL>", 2},
  });
}

TEST(CsvColumnMasking, RowsAreRebuilt) {
  expect_masks({
      {"quotes", "email,note\na,\"abc\"\nb,\"x,y\"\nc,\"say \"\"hi\"\"\"\nd,ab\"\"cd",
       "email,note\n<EMAIL>,abc\n<EMAIL>,\"x,y\"\n<EMAIL>,\"say \"\"hi\"\"\"\n<EMAIL>,abcd", 4},
      {"a short row is rewritten, nothing masked", "x,y,email\n\"1\",2", "x,y,email\n1,2", 0},
      {"extra fields stay", "email\u3000,x\na,b,c,d", "email\u3000,x\n<EMAIL>,b,c,d", 1},
      {"unclosed quote keeps the rest in one field", "x,email\n\"a,b,c", "x,email\n\"a,b,c\"", 0},
  });
}

TEST(CsvColumnMasking, TotalSaturates) {
  std::uint32_t total = 4294967294u;
  EXPECT_EQ(csv_column_masking("email,phone\na,b\nc,d", total), "email,phone\n<EMAIL>,<PHONE>\n<EMAIL>,<PHONE>");
  EXPECT_EQ(total, 4294967295u);
}

TEST(CsvColumnMasking, InThePipelineAfterNfkc) {
  auto full_width = redact_text("\uFF45\uFF4D\uFF41\uFF49\uFF4C,\uFF58\nfoo,1");
  EXPECT_EQ(full_width.redacted, "email,x\n<EMAIL>,1");
  EXPECT_EQ(full_width.total, 1u);
  auto byte_order_mark = redact_text("\uFEFFphone,x\n123,1\r\n");
  EXPECT_EQ(byte_order_mark.redacted, "phone,x\n<PHONE>,1");
  EXPECT_EQ(byte_order_mark.total, 1u);
}

TEST(ParseCsvLine, Fields) {
  struct LineCase {
    const char* line;
    std::vector<std::string> fields;
  };
  const LineCase cases[] = {
      {"", {""}},
      {"a,,b,", {"a", "", "b", ""}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"a\"b,c\"d", {"ab,cd"}},
      {"\"unclosed,rest", {"unclosed,rest"}},
      {" a , b ", {" a ", " b "}},
      {"\"\"\"\"", {"\""}},
      {"\"\"", {""}},
      {"ab\"\"cd", {"abcd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_csv_line(c.line), c.fields) << c.line;
}

TEST(TrimCsvHeader, TrimsUnicodeWhiteSpaceInPlace) {
  std::vector<std::string> fields = {" a ", "\tb\u2003", "", "\u0085c d\u202F", "\u200Be"};
  trim_csv_header(fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "b", "", "c d", "\u200Be"}));
}

}  // namespace
}  // namespace mv::engine
