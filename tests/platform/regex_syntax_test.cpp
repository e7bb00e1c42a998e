#include "platform/regex/syntax.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mv::regex::detail::syntax {
namespace {

// The tree in a compact notation: kind letters, with spans as [begin,end).
std::string show(const Node& n) {
  std::string out;
  auto kids = [&] {
    for (const auto& k : n.kids) out += " " + show(k);
  };
  switch (n.kind) {
    case Node::Kind::literal: out = "lit:" + std::to_string(static_cast<unsigned long>(n.cp)); break;
    case Node::Kind::dot: out = "dot"; break;
    case Node::Kind::class_escape: out = std::string("esc:") + n.letter; break;
    case Node::Kind::property: out = std::string("prop:") + n.letter + std::string(n.name); break;
    case Node::Kind::char_class:
      out = n.negated ? "class^" : "class";
      for (const auto& item : n.items) {
        if (item.kind == ClassItem::Kind::range) out += " " + std::to_string(item.lo) + "-" + std::to_string(item.hi);
        if (item.kind == ClassItem::Kind::posix) out += std::string(" posix:") + (item.negated ? "^" : "") + std::string(item.name);
        if (item.kind == ClassItem::Kind::class_escape) out += std::string(" esc:") + item.letter;
        if (item.kind == ClassItem::Kind::property) out += std::string(" prop:") + item.letter + std::string(item.name);
        if (item.kind == ClassItem::Kind::escape) out += std::string(" opaque:") + item.letter;
        if (item.quoted) out += "q";
      }
      break;
    case Node::Kind::assertion: out = std::string("assert:") + n.letter; break;
    case Node::Kind::line_start: out = "^"; break;
    case Node::Kind::line_end: out = "$"; break;
    case Node::Kind::quoted: out = "(quoted"; kids(); out += ")"; break;
    case Node::Kind::group:
      out = "(group" + std::to_string(static_cast<int>(n.group)) + (n.negated ? "!" : "") + (n.closed ? "" : "open") +
            std::string(n.name) + std::string(n.flags);
      kids();
      out += ")";
      break;
    case Node::Kind::flags: out = "flags:" + std::string(n.flags); break;
    case Node::Kind::alternation: out = "(alt"; kids(); out += ")"; break;
    case Node::Kind::concatenation: out = "(cat"; kids(); out += ")"; break;
    case Node::Kind::repetition:
      out = "(rep" + std::to_string(n.min) + "," + (n.max == kUnbounded ? std::string("inf") : std::to_string(n.max)) +
            (n.lazy ? "?" : "") + (n.possessive ? "+" : "");
      kids();
      out += ")";
      break;
    case Node::Kind::escape: out = std::string("opaque:") + n.letter; break;
    case Node::Kind::back_reference: out = "backref"; break;
    case Node::Kind::error: out = "error"; break;
  }
  return out + "[" + std::to_string(n.begin) + "," + std::to_string(n.end) + ")";
}

TEST(RegexSyntax, PatternsReadIntoTrees) {
  struct Case {
    const char* pattern;
    const char* tree;  // empty when the pattern is not read
  };
  const Case cases[] = {
      {"ab", "(cat lit:97[0,1) lit:98[1,2))[0,2)"},
      {"a|", "(alt (cat lit:97[0,1))[0,1) (cat)[2,2))[0,2)"},
      {R"(\d+?\bx{2,})", "(cat (rep1,inf? esc:d[0,2))[0,4) assert:b[4,6) (rep2,inf lit:120[6,7))[6,11))[0,11)"},
      {R"([^a-z\W[:^alpha:]\p{L}])", "(cat class^ 97-122 esc:W posix:^alpha prop:pL[0,23))[0,23)"},
      {R"((?<n>.)(?i:é)(?m)^$)",
       "(cat (group1n (cat dot[5,6))[5,6))[0,7) (group4i (cat lit:233[11,13))[11,13))[7,14) flags:m[14,18) ^[18,19) "
       "$[19,20))[0,20)"},
      {R"(\Qa.\E\x{212A}\pL)", "(cat (quoted lit:97[2,3) lit:46[3,4))[0,6) lit:8490[6,14) prop:pL[14,17))[0,17)"},
      {"a{,2}", "(cat lit:97[0,1) lit:123[1,2) lit:44[2,3) lit:50[3,4) lit:125[4,5))[0,5)"},
      {"(?>a)++", "(cat (rep1,inf+ (group3 (cat lit:97[3,4))[3,4))[0,5))[0,7))[0,7)"},
      // Not read: look-around, back-references, unknown escapes and classes, broken shapes.
      {"(?=a)", ""},  {R"(\1)", ""},      {R"(\q)", ""}, {"[[:bogus:]]", ""}, {"[a", ""},
      {"(a", ""},     {"a)", ""},         {"*a", ""},    {"a{3,1}", ""},      {R"([\Qa\E])", ""},
      {R"([a-\d])", ""}, {R"(\p{L)", ""}, {"(?x:a)", ""},
  };
  for (const auto& c : cases) {
    const auto tree = parse(c.pattern);
    EXPECT_EQ(tree ? show(*tree) : "", c.tree) << c.pattern;
  }
}

TEST(RegexSyntax, EveryPatternReadsIntoATree) {
  struct Case {
    const char* pattern;
    const char* tree;
  };
  const Case cases[] = {
      // What parse reads, read reads the same.
      {R"(\d+?\bx{2,})", "(cat (rep1,inf? esc:d[0,2))[0,4) assert:b[4,6) (rep2,inf lit:120[6,7))[6,11))[0,11)"},
      {R"([^a-z\W[:^alpha:]\p{L}])", "(cat class^ 97-122 esc:W posix:^alpha prop:pL[0,23))[0,23)"},
      // Look-around, escapes the tree does not spell out, unknown names and flags.
      {"(?=a)(?<!b)", "(cat (group5 (cat lit:97[3,4))[3,4))[0,5) (group6! (cat lit:98[9,10))[9,10))[5,11))[0,11)"},
      {R"(\1\q\cA\o{101}\x{zz}\E)", "(cat backref[0,2) opaque:q[2,4) opaque:c[4,7) opaque:o[7,14) opaque:x[14,20) opaque:E[20,22))[0,22)"},
      {"[[:bogus:]\\y]", "(cat class posix:bogus opaque:y[0,13))[0,13)"},
      {"(?x:a)(?U)", "(cat (group4x (cat lit:97[4,5))[4,5))[0,6) flags:U[6,10))[0,10)"},
      // Shapes the engines reject: the text stays in the tree and the reading goes on.
      {"[a", "(cat error[0,2))[0,2)"},
      {"(a", "(cat (group0open (cat lit:97[1,2))[1,2))[0,2))[0,2)"},
      {"a)b", "(cat lit:97[0,1) error[1,2) lit:98[2,3))[0,3)"},
      {"*a", "(cat error[0,1) lit:97[1,2))[0,2)"},
      {"a{3,1}", "(cat (rep3,1 lit:97[0,1))[0,6))[0,6)"},
      {R"([\Qa]\E-])", "(cat class 97-97q 93-93q 45-45[0,9))[0,9)"},
      {R"([a-\d])", "(cat class 97-97 45-45 esc:d[0,6))[0,6)"},
      {R"(\p{L)", "(cat error[0,4))[0,4)"},
      {R"(a\x{41)", "(cat lit:97[0,1) error[1,6))[0,6)"},
      {"\\p\u00E9(?P=n)", "(cat prop:p\u00E9[0,4) backref[4,8) lit:110[8,9) error[9,10))[0,10)"},
      {"(?<a\\w>)", "(cat error[0,3) lit:97[3,4) esc:w[4,6) lit:62[6,7) error[7,8))[0,8)"},
      {"(?#x)\\", "(cat error[0,2) lit:35[2,3) lit:120[3,4) error[4,5) error[5,6))[0,6)"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(read(c.pattern)), c.tree) << c.pattern;
}

// A lenient reading tells when its tree is the strict one; it may say no where the strict
// reading still succeeds (the caller then reads strictly), never yes where that fails.
TEST(RegexSyntax, ReadTellsWhenItsTreeIsStrict) {
  struct Case {
    std::string pattern;
    bool strict;
  };
  const Case cases[] = {
      {"ab", true},
      {R"(\d+?\bx{2,}|[^a-z\W[:^alpha:]\p{L}])", true},
      {R"((?<n>.)(?i-s:\x{212A})(?m)^$\Qa.\E\pL)", true},
      {std::string(64, '(') + "a" + std::string(64, ')'), true},
      {std::string(65, '(') + "a" + std::string(65, ')'), false},
      {"a" + std::string(300, '*'), false},  // strictly, 300 stacked quantifiers
      {"(?=a)", false},       {"(?<!a)", false},    {R"(\1)", false},      {R"(\q)", false},
      {R"(\cA)", false},     {"[[:bogus:]]", false}, {"[[:x]", false},     {"[a", false},
      {"(a", false},          {"a)", false},        {"*a", false},        {"a{3,1}", false},
      {R"([\Qa\E])", false}, {R"([a-\d])", false}, {R"([a-[])", false},  {R"([\q])", false},
      {R"(\p{L)", false},    {"\\p\u00E9", false}, {R"(\p)", false},     {"(?x:a)", false},
      {"(?<a\\w>)", false}, {R"(\x{zz})", false},  {"a\\", false},
  };
  for (const auto& c : cases) {
    bool strict = !c.strict;
    const Node tree = read(c.pattern, strict);
    EXPECT_EQ(strict, c.strict) << c.pattern;
    const auto strict_tree = parse(c.pattern);
    if (strict) {
      ASSERT_TRUE(strict_tree.has_value()) << c.pattern;
      EXPECT_EQ(show(tree), show(*strict_tree)) << c.pattern;
    }
  }
}

TEST(RegexSyntax, SharedFacts) {
  EXPECT_EQ(sequence_length(static_cast<unsigned char>('a')), 1u);
  EXPECT_EQ(sequence_length(static_cast<unsigned char>(0xC3)), 2u);
  EXPECT_EQ(sequence_length(static_cast<unsigned char>(0xE2)), 3u);
  EXPECT_EQ(sequence_length(static_cast<unsigned char>(0xF0)), 4u);
  EXPECT_EQ(sequence_length(static_cast<unsigned char>(0xF5)), 1u);
  EXPECT_EQ(sequence_length(static_cast<unsigned char>(0x80)), 1u);
  ASSERT_NE(posix_class("punct"), nullptr);
  EXPECT_EQ(posix_class("punct")->ranges, (Ranges{{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}}));
  EXPECT_EQ(posix_class("bogus"), nullptr);
  ASSERT_NE(property("Nd"), nullptr);
  EXPECT_TRUE(property("Nd")->word);
  EXPECT_FALSE(property("N")->word);
  EXPECT_FALSE(property("Lu")->ascii_known);
  EXPECT_EQ(property("Greek"), nullptr);
  std::size_t lo = 0, hi = 0;
  EXPECT_EQ(counted_quantifier("a{2,}", 1, lo, hi), 4u);
  EXPECT_EQ(lo, 2u);
  EXPECT_EQ(hi, kUnbounded);
  EXPECT_EQ(counted_quantifier("a{99999999}", 1, lo, hi), 10u);
  EXPECT_EQ(lo, 1'000'000u);
  EXPECT_EQ(counted_quantifier("a{,2}", 1, lo, hi), 0u);
}

}  // namespace
}  // namespace mv::regex::detail::syntax
