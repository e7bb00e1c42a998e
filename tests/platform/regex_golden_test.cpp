// Every translation, boundary rewrite and prefilter plan of a fixed corpus of patterns, compared
// with the recorded ones in tests/data/regex-golden. A change to how patterns are read must leave
// them all byte for byte as they are; MV_REGEX_GOLDEN_WRITE=1 records the current ones instead.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/regex/pattern_translation.hpp"
#include "platform/regex/prefilter.hpp"

namespace mv::regex::detail {
namespace {

// Turns bytes into one printable line. A backslash is doubled, printable ASCII stays, and any
// other byte becomes \x with two uppercase hex digits, so byte 0x0A gives "\x0A". No newline is
// ever written, which keeps one pattern per line in the data files.
std::string escape(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

// Undoes escape: a doubled backslash gives one backslash, and "\x0A" gives byte 10. Any other
// backslash is read as \x with hex in the next two places, so the input must be in escape's form.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
    } else if (text[i + 1] == '\\') {
      out += '\\';
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 4;
    }
  }
  return out;
}

// Writes either one error line or four lines under `label`: the exact, native and re2 texts, then
// both flags as numbers, the pattern size and every at:from pair of exact_origin.
void translation(std::string_view pattern, const std::string& label, std::string& out) {
  auto t = translate_pattern(pattern);
  if (!t) {
    out += label + " error " + t.error() + "\n";
    return;
  }
  out += label + " exact " + escape(t->exact) + "\n";
  out += label + " native " + escape(t->native) + "\n";
  out += label + " re2 " + escape(t->re2) + "\n";
  out += label + " flags " + std::to_string(t->native_differs) + std::to_string(t->word_boundaries) + " size " +
         std::to_string(t->pattern_size) + " origin";
  for (auto [at, from] : t->exact_origin) out += " " + std::to_string(at) + ":" + std::to_string(from);
  out += "\n";
}

void variant(const BoundaryVariant& v, const std::string& label, std::string& out) {
  out += label + " " + escape(v.pattern) + " markers " + std::to_string(v.start_markers) + "/" +
         std::to_string(v.end_markers) + "\n";
  // The rewritten pattern is translated too, so its derived texts are recorded under "<label>
  // translated".
  translation(v.pattern, label + " translated", out);
}

// Everything the regex unit derives from one pattern's text.
std::string record(std::string_view pattern) {
  // Every record starts with this line; records_of relies on it to split the recorded file back
  // into records.
  std::string out = "pattern " + escape(pattern) + "\n";
  translation(pattern, "t", out);
  // Records whether the rewrite is exact, then its first variant, then a later variant when there
  // is one.
  if (auto rewrite = rewrite_boundaries(pattern)) {
    out += "boundaries exact " + std::to_string(rewrite->exact) + "\n";
    variant(rewrite->first, "first", out);
    if (rewrite->later) variant(*rewrite->later, "later", out);
  } else {
    out += "boundaries none\n";
  }
  auto prefilter = Prefilter::analyse(pattern);
  out += "prefilter " + (prefilter ? escape(prefilter->describe()) : std::string("none")) + "\n";
  return out;
}

std::string data_path(const char* name) {
  const char* dir = std::getenv("MV_TEST_DATA");
  // MV_TEST_DATA moves the data directory; otherwise the path is relative to the working
  // directory.
  return std::string(dir ? dir : "tests/data") + "/regex-golden/" + name;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recorded text split at each "pattern" line.
std::vector<std::string> records_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    // Lines before the first "pattern" line still start a record, so they are compared rather than
    // dropped.
    if (line.rfind("pattern ", 0) == 0 || out.empty()) out.emplace_back();
    out.back() += line + "\n";
  }
  return out;
}

TEST(RegexGolden, EveryDerivedTextIsAsRecorded) {
  const std::vector<std::string> patterns = read_lines(data_path("patterns.txt"));
  // read_lines gives no lines when the file will not open, so this keeps a missing corpus from
  // passing on nothing.
  ASSERT_GT(patterns.size(), 3000u);
  std::vector<std::string> now;
  for (const auto& p : patterns) now.push_back(record(unescape(p)));
  // The variable only has to be set, whatever its value, to record the outputs and skip the
  // comparison.
  if (std::getenv("MV_REGEX_GOLDEN_WRITE")) {
    std::ofstream out(data_path("outputs.txt"), std::ios::binary);
    for (const auto& r : now) out << r;
    GTEST_SKIP() << "recorded " << now.size() << " patterns";
  }
  const std::vector<std::string> recorded = records_of(read_lines(data_path("outputs.txt")));
  // Records are compared by position, so the counts must match first.
  ASSERT_EQ(recorded.size(), now.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] == recorded[i]) continue;
    // Only the first ten differences are printed in full; the count covers all of them.
    if (++differing <= 10) ADD_FAILURE() << "recorded:\n" << recorded[i] << "now:\n" << now[i];
  }
  EXPECT_EQ(differing, 0u);
}

// Compiling reads a pattern once: where the lenient tree is also the strict one, the prefilter
// is built from it and must come out as the strict reading's.
TEST(RegexGolden, TheLenientTreeServesThePrefilterWhereItIsStrict) {
  const std::vector<std::string> patterns = read_lines(data_path("patterns.txt"));
  ASSERT_GT(patterns.size(), 3000u);
  std::size_t strict_trees = 0;
  for (const auto& line : patterns) {
    const std::string pattern = unescape(line);
    bool strict = false;
    // read reports through `strict` whether the lenient reading was also a strict one, and only
    // those patterns are compared.
    const syntax::Node tree = syntax::read(pattern, strict);
    if (!strict) continue;
    ++strict_trees;
    // A strict tree must also come out of the strict parser.
    ASSERT_TRUE(syntax::parse(pattern).has_value()) << line;
    auto shared = Prefilter::analyse(tree);
    auto own = Prefilter::analyse(pattern);
    EXPECT_EQ(shared ? shared->describe() : "none", own ? own->describe() : "none") << line;
  }
  // More than half of the corpus must be strict, so that the comparison covers most of the
  // patterns.
  EXPECT_GT(strict_trees, patterns.size() / 2);
}

}  // namespace
}  // namespace mv::regex::detail
