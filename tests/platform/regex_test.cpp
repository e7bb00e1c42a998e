#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/regex/literal_span.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/word_chars.hpp"
#include "platform/unicode/utf8.hpp"
#include "support/compile_ok.hpp"
#include "support/heap_in_use.hpp"

namespace mv::regex {
namespace {

using test::compile_ok;

using detail::Engine;
using detail::RegexAccess;

std::string empty_match_at(std::size_t offset) {
  std::string s = std::to_string(offset);
  s.insert(s.begin(), '@');
  return s;
}

// Matched texts, with an empty match written as "@" and its offset.
std::vector<std::string> render(const Regex& re, std::string_view text, Engine engine) {
  std::vector<std::string> out;
  RegexAccess::for_each_match(re, engine, text, [&](const Match& m) {
    out.push_back(m.start() == m.end() ? empty_match_at(m.start()) : std::string(m.str()));
    return true;
  });
  return out;
}

std::vector<std::string> render(const Regex& re, std::string_view text) {
  std::vector<std::string> out;
  re.for_each_match(text, [&](const Match& m) {
    out.push_back(m.start() == m.end() ? empty_match_at(m.start()) : std::string(m.str()));
    return true;
  });
  return out;
}

std::vector<std::size_t> starts(const Regex& re, std::string_view text, Engine engine) {
  std::vector<std::size_t> out;
  RegexAccess::for_each_match(re, engine, text, [&](const Match& m) {
    out.push_back(m.start());
    return true;
  });
  return out;
}

using Matches = std::vector<std::string>;

std::string repeat_to(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() < size) out += unit;
  return out;
}

struct SemanticsCase {
  const char* pattern;
  std::string text;
  Matches expected;
  // RE2 sees \b and \B on ASCII word characters only; where that matters it finds other matches.
  bool re2_agrees = true;
};

const SemanticsCase kSemantics[] = {
    // \d is any decimal digit, and only that.
    {R"(\d+)", "a\u0661\u0662\u0663b 12", {"\u0661\u0662\u0663", "12"}},
    {R"(\d)", "\u00B2\u2168", {}},
    {R"(\d+)", "\uFF11\uFF12", {"\uFF11\uFF12"}},
    {R"(\D+)", "1ab\u0663", {"ab"}},
    // \s is White_Space: line feed included, U+180E and the zero-width space not.
    {R"(\s)", "a\u0085b\u00A0c\u2028d\u3000e\u180Ef\u200Bg\nh", {"\u0085", "\u00A0", "\u2028", "\u3000", "\n"}},
    {R"(\S+)", "a\u180Eb c", {"a\u180Eb", "c"}},
    {R"(\v)", "\x0B\n\r", {"\x0B"}},
    // \w: letters, marks, decimal digits and connector punctuation of any script.
    {R"(\w+)", "e\u0301x a\u203Fb x\u00B2y \u0928\u092E\u0938\u094D\u0924\u0947", {"e\u0301x", "a\u203Fb", "x", "y", "\u0928\u092E\u0938\u094D\u0924\u0947"}},
    {R"(\W+)", "a\u0301, b", {", "}},
    // \b and \B look at that \w.
    {R"(\bfoo\b)", "\u0451foo foo foo\u0301 foo_", {"foo"}, false},
    {R"(\b\w+\b)", "\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E", {"\u0928\u092E\u0938\u094D\u0924\u0947", "\u0926\u0941\u0928\u093F\u092F\u093E"}, false},
    {R"(\bab\b)", "ab xab ab_ (ab)", {"ab", "ab"}},
    {R"(a\Bb)", "ab a b", {"ab"}},
    {R"(\B)", "ab", {"@1"}},
    // Boundaries next to atoms of known and unknown sides.
    {R"(\b(?:ab|cd)\b)", "ab cd\u0301 xcd cd", {"ab", "cd"}, false},
    {R"(\b[0-9a-f]+\b)", "ff 1a\u0301 0x1", {"ff"}, false},
    {R"([a-z]+\b)", "abc\u0301 de-f", {"de", "f"}, false},
    {R"(\b-\d)", "a-1 -2 \u0301-3", {"-1", "-3"}, false},
    {R"(x?\bb)", "xb b ab", {"b"}},
    {R"(\b(?:a|-))", "a -a b-", {"a", "a", "-"}},
    {R"((?:a|b)?\bc)", "ac c", {"c"}},
    {R"(\b[a-z\-]+)", "-ab x", {"ab", "x"}},
    {R"(-\B-)", "--a--", {"--", "--"}},
    {R"(a{0}\bb)", "ab b", {"b"}},
    {R"(\bx{1,2}\b)", "xx x\u0301 xxx", {"xx"}, false},
    // Properties of word characters are on the word side; an optional one may take nothing.
    {R"(\b[\p{L}\p{M}]{2,}\b)", "ab e\u0301x \u00E91 x_y \u0928\u092E", {"ab", "e\u0301x", "\u0928\u092E"}},
    {R"(\b[\p{L}+]{2,}\b)", "+ab a+ \u00E9+\u00E9 ++ e\u0301", {"ab", "\u00E9+\u00E9"}},
    {R"(\b\p{L}?-)", "a- -- x-", {"a-", "x-"}},
    // Boundaries at the ends of classes that hold word and other characters.
    {R"(\b[a-z+]{3,}\b)", "abc\u00E9 +ab ab+ \u00E9+ab +++ xyz", {"+ab", "xyz"}, false},
    {R"(\B[a-z+]{2}\B)", "+ab+ a++b \u00E9ab\u00E9", {"+a", "b+", "ab"}, false},
    {R"(\b[a-z+]\b)", "a \u00E9+ b+b", {"a", "b", "+", "b"}, false},
    {R"(\b[a-z\-]+x\b)", "ax\u0301 -ax b-x", {"ax", "b-x"}, false},
    {R"(a\b[a-z+]*)", "ab a+b a a\u00E9 a+", {"a+b", "a", "a+"}, false},
    {R"(a\B[^b]?)", "ab ac a- a", {"a", "ac"}},
    {R"((?i)-x\b[^\n]*)", "-x -y\n-x\u00E9 z\n-x", {"-x -y", "-x"}, false},
    {R"(\b[^\s]{3,}\b)", "+ab+ \u00E9ab\u00E9 abc- ab\u0301c", {"\u00E9ab\u00E9", "abc", "ab\u0301c"}, false},
    {R"((?i)\bK[a-z]+\b)", "\u212Aey Key\u00E9 key", {"\u212Aey", "key"}, false},
    // A range with an end written as an escape holds every character between its ends.
    {R"([a]{2}[\--z]\b)", "aa5 aaz -a", {"aa5", "aaz"}},
    {R"(\b[0-\_]+)", "-A_ 9", {"A_", "9"}},
    // A '-' right after a range is a member of its own.
    {R"(\b[a-c-e])", "a- e", {"a", "-", "e"}},
    // Inside classes.
    {R"([\w]+)", "e\u0301\u203Fx\u00B2", {"e\u0301\u203Fx"}},
    {R"([\d.]+)", "v\u0661.2", {"\u0661.2"}},
    {R"([\s,]+)", "a,\u00A0b", {",\u00A0"}},
    {R"([^\S\n]+)", "a \t\nb", {" \t"}},
    {R"([^\W]+)", "a\u0301b-c", {"a\u0301b", "c"}},
    {R"([\W\d]+)", "a, 1b", {", 1"}},
    {R"([^\W\d]+)", "ab1_c", {"ab", "_c"}},
    {R"([x\W]+)", "ax-y", {"x-"}},
    // POSIX classes are ASCII.
    {R"([[:alpha:]]+)", "abc\u00E9d", {"abc", "d"}},
    {R"([[:^alpha:][:digit:]]+)", "ab1\u00E9-c", {"1\u00E9-"}},
    {R"((?i)[[:lower:]]+)", "AbC", {"AbC"}},
    // (?i) is Unicode case folding.
    {R"((?i)[A-Z]+)", "abc\u212A", {"abc\u212A"}},
    {"(?i)\u00DF", "\u1E9E", {"\u1E9E"}},
    {R"((?i)σ)", "\u03A3\u03C2\u03C3", {"\u03A3", "\u03C2", "\u03C3"}},
    {"(?i)caf\u00E9", "CAF\u00C9", {"CAF\u00C9"}},
    // '.' excludes only the line feed unless (?s).
    {R"(.+)", "a\rb\nc\u2028d", {"a\rb", "c\u2028d"}},
    {R"((?s).+)", "a\nb", {"a\nb"}},
    // ^ and $ at the ends of the text; with (?m) also at line feeds (only there).
    {R"(^a)", "a\na", {"a"}},
    {R"((?m)^a)", "a\na\ra", {"a", "a"}},
    {R"($)", "a\n", {"@2"}},
    {R"((?m)$)", "a\r\nb", {"@2", "@4"}},
    {R"((?m)^)", "a\n", {"@0", "@2"}},
    {R"(a$)", "a\n", {}},
    {R"(\Aa|b\z)", "aab", {"a", "b"}},
    // A backslash before ASCII punctuation is that character.
    {R"(\_\-\$\{\}\"\\\#\&\~\<\>\%\@\`\!\=\:\;\,\'\/)", "_-${}\"\\#&~<>%@`!=:;,'/", {"_-${}\"\\#&~<>%@`!=:;,'/"}},
    {R"([\]\[\-\^\\]+)", "a][-^\\b", {"][-^\\"}},
    {R"([]a]+)", "]a]", {"]a]"}},
    {R"([^]a]+)", "]ab]", {"b"}},
    {R"([a-])", "-", {"-"}},
    {R"(\Qa.b\E)", "a.b axb", {"a.b"}},
    {R"([\Q]\E]+)", "]]", {"]]"}},
    // Leftmost-first alternation, greedy and non-greedy, counted repetition.
    {R"(a|ab)", "ab", {"a"}},
    {R"(ab|a)", "ab", {"ab"}},
    {R"(a+?)", "aaa", {"a", "a", "a"}},
    {R"(<.+?>)", "<a><b>", {"<a>", "<b>"}},
    {R"(a{2})", "aaaaa", {"aa", "aa"}},
    {R"(a{2,})", "aaaaa", {"aaaaa"}},
    {R"(a{1,2})", "aaaaa", {"aa", "aa", "a"}},
    {R"(a{,2})", "a{,2}", {"a{,2}"}},
    {R"((?U)a+)", "aa", {"a", "a"}},
    // Empty matches: one that starts where the previous match ended is skipped.
    {R"(x*)", "abc", {"@0", "@1", "@2", "@3"}},
    {R"(a*)", "baaa", {"@0", "aaa"}},
    {R"(a*)", "aab", {"aa", "@3"}},
    {R"()", "\u00E9a", {"@0", "@2", "@3"}},
    {R"((?m)^\s*$)", "a\n\n\nb", {"\n"}},
    // Named and numbered groups take part as groups.
    {R"((?P<y>\d{4})-(?<m>\d\d))", "2026-12", {"2026-12"}},
};

TEST(RegexSemantics, MatchesOfEveryEngine) {
  for (const auto& c : kSemantics) {
    SCOPED_TRACE(c.pattern);
    Regex re = compile_ok(c.pattern);
    EXPECT_EQ(render(re, c.text), c.expected);
    EXPECT_EQ(render(re, c.text, Engine::pcre2_exact), c.expected);
    if (c.re2_agrees || RegexAccess::re2_exact(re)) {
      EXPECT_EQ(render(re, c.text, Engine::re2), c.expected);
    }
    // The variant with PCRE2's built-in classes, on a text where they agree with ours.
    std::string ascii_only;
    for (char ch : c.text) ascii_only += static_cast<unsigned char>(ch) < 0x80 ? ch : ' ';
    EXPECT_EQ(render(re, ascii_only, Engine::pcre2_native), render(re, ascii_only, Engine::pcre2_exact));
  }
}

TEST(RegexSemantics, BuiltInClassesOnlyWhereTheyAgree) {
  // PCRE2's own \w takes U+00B2 as a word character and a combining mark as none; texts holding
  // such characters use the spelled-out classes.
  Regex re = compile_ok(R"(\b\w+\b)");
  EXPECT_TRUE(RegexAccess::has_native(re));
  EXPECT_EQ(render(re, "x\u00B2y"), (Matches{"x", "y"}));
  EXPECT_EQ(render(re, "e\u0301x"), (Matches{"e\u0301x"}));
  EXPECT_EQ(render(re, "a\u203Fb"), (Matches{"a\u203Fb"}));
  EXPECT_EQ(render(re, "\u0441\u043B\u043E\u0432\u043E ok"), (Matches{"\u0441\u043B\u043E\u0432\u043E", "ok"}));
  Regex space = compile_ok(R"(\s)");
  EXPECT_EQ(space.count("a\u180Eb"), 0u);
  EXPECT_FALSE(RegexAccess::has_native(compile_ok("[a-z]+")));
}

TEST(RegexSemantics, BuiltInClassesAgreeOnEveryOtherCharacter) {
  // Every code point that the divergence check lets through is read alike by PCRE2's built-in
  // classes and by ours.
  std::string text;
  std::size_t kept = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    unicode::append_utf8(one, c);
    if (detail::has_divergent_chars(one)) continue;
    text += one;
    ++kept;
  }
  EXPECT_GT(kept, 1'000'000u);
  ASSERT_FALSE(detail::has_divergent_chars(text));
  for (const char* pattern : {R"(\w)", R"(\W)", R"(\s)", R"(\S)", R"(\b)", R"(\B)", R"([\w\s])", R"([^\W\S])"}) {
    SCOPED_TRACE(pattern);
    Regex re = compile_ok(pattern);
    ASSERT_TRUE(RegexAccess::has_native(re));
    EXPECT_EQ(starts(re, text, Engine::pcre2_native), starts(re, text, Engine::pcre2_exact));
  }
}

TEST(RegexSemantics, GroupsByNameAndNumber) {
  Regex re = compile_ok(R"((?P<key>[a-z]+)=(?:(\d+)|(?P<word>[a-z]+)))");
  EXPECT_EQ(re.group_count(), 3u);
  EXPECT_EQ(re.group_index("key"), 1u);
  EXPECT_EQ(re.group_index("word"), 3u);
  EXPECT_FALSE(re.group_index("nope"));
  Match m;
  ASSERT_TRUE(re.search("x: id=abc", 0, m));
  EXPECT_EQ(m.start(), 3u);
  EXPECT_EQ(m.group("key"), "id");
  EXPECT_EQ(m.group(3), "abc");
  EXPECT_FALSE(m.group(2));
  EXPECT_FALSE(m.group(4));
  EXPECT_FALSE(m.group("nope"));
}

TEST(RegexSemantics, SearchFromAnOffsetSeesTheTextBefore) {
  Regex re = compile_ok(R"(\bb|^c)");
  Match m;
  EXPECT_FALSE(re.search("abc", 1, m));
  EXPECT_TRUE(re.search("a b", 1, m));
  EXPECT_EQ(m.start(), 2u);
  EXPECT_FALSE(re.search("ab", 3, m));
  Regex empty = compile_ok("");
  ASSERT_TRUE(empty.search("ab", 2, m));
  EXPECT_EQ(m.start(), 2u);
}

TEST(RegexCompile, RejectsWhatEitherEngineCannotDo) {
  struct Case {
    const char* pattern;
    const char* error;  // empty: any error
  };
  const Case cases[] = {
      {"(?=a)", "look-around (look-ahead and look-behind) is not supported"},
      {"a(?!b)", "look-around (look-ahead and look-behind) is not supported"},
      {"(?<=a)b", "look-around (look-ahead and look-behind) is not supported"},
      {"(?<!a)b", "look-around (look-ahead and look-behind) is not supported"},
      {R"((a)\1)", "back-references are not supported"},
      {R"((?P<n>a)(?P=n))", "back-references are not supported"},
      {R"((?<n>a)\k<n>)", "back-references are not supported"},
      {R"((a)\g1)", "back-references are not supported"},
      {"a(b", "missing closing parenthesis at offset 3"},
      {R"(\w(b)", "missing closing parenthesis at offset 4"},
      {"[a", ""},
      {"a++", ""},
      {"(?>a)", ""},
      {"(?x)a b", ""},
      {"a{1001}", ""},
      {R"(\C)", ""},
      {R"(\Z)", ""},
      {"(*UTF)a", ""},
      {"(?#comment)a", ""},
      {"[[:word:][:nope:]]", ""},
      {"\xFF", ""},
      {"(?'n'a)", ""},
      {R"(\p{Xan})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto re = Regex::compile(c.pattern);
    ASSERT_FALSE(re.ok());
    EXPECT_FALSE(re.error().empty());
    if (*c.error) {
      EXPECT_EQ(re.error(), c.error);
    }
  }
}

// The catalogue's and the normalizers' patterns.
const char* const kCatalogue[] = {
    R"~(\b(?:ghp_[A-Za-z0-9]{20,80}|github_pat_[A-Za-z0-9_]{20,})\b)~",
    R"~(\bsk_(?:live|test)_[A-Za-z0-9_\-]{8,}\b)~",
    R"~(\bwhsec_[A-Za-z0-9]{8,}\b)~",
    R"~(\bAIza[0-9A-Za-z\-_]{20,50}\b)~",
    R"~(\bsk-(?:proj-)?[A-Za-z0-9_\-]{16,}\b)~",
    R"~(\bSG\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\b)~",
    R"~(https://hooks\.slack\.com/services/[A-Z0-9]+/[A-Z0-9]+/[A-Za-z0-9]+)~",
    R"~(https?://hooks\.slack\.com[^\s]*)~",
    R"~(\bAKIA[0-9A-Z]{16}\b)~",
    R"~(\b[A-Za-z0-9/+=]{40}\b)~",
    R"~(\beyJ[a-zA-Z0-9_\-]+\.[a-zA-Z0-9_\-]+\.[a-zA-Z0-9_\-]+\b)~",
    R"~((?i)Authorization\s*:\s*Bearer\s+[A-Za-z0-9._\-]+)~",
    R"~(https?://[^\s:/]+:[^\s/@]+@[^\s]+)~",
    R"~([A-Za-z][A-Za-z0-9+\-.]*://[^\s:/]+:[^\s/@]+@[^\s]+)~",
    R"~(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}\b)~",
    R"~((?s)-----BEGIN OPENSSH PRIVATE KEY-----.*-----END OPENSSH PRIVATE KEY-----)~",
    R"~((?s)-----BEGIN RSA PRIVATE KEY-----.*-----END RSA PRIVATE KEY-----)~",
    R"~((?s)-----BEGIN PGP PRIVATE KEY BLOCK-----.*-----END PGP PRIVATE KEY BLOCK-----)~",
    R"~(\b[A-Za-z0-9+/=]{20,}\b)~",
    R"~((?m)^\s*[A-Za-z0-9_]+:\s*[A-Za-z0-9+/=]{12,}\s*$)~",
    R"~((?i)\b(secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?)\b\s*([:=])\s*([^\s,;]{4,}))~",
    R"~((?i)\b(secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?)\b\s*([:=])\s*(?:['"])?([^\s'"]{8,})(?:['"])?)~",
    R"~((?i)\bEndpoint=[^;]+;[^;]*SharedAccessKey=[^;\s]+[^\r\n]*)~",
    R"~((?im)\b(address|addr|street|strasse|straße)\s*[:=]\s*[^\r\n]+)~",
    R"~(\bCH\d{2}[ \d]{15,}\b)~",
    R"~(\b(?:\d[ -]?){13,19}\b)~",
    R"~(\b756\.\d{4}\.\d{4}\.\d{2}\b)~",
    R"~((?i)\b[\p{L}\p{M}\p{Nd}._%+-]+@[\p{L}\p{M}\p{Nd}.-]+\.[\p{L}\p{M}]{2,}\b)~",
    R"~(\b(?:\d{1,3}\.){3}\d{1,3}\b)~",
    R"~((?i)(^|[^A-Za-z0-9])((?:\+\d{1,3}(?:[^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]|-)?)?(?:\(?\d{2,4}\)?(?:[^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]|-)?){2,}\d{2,})([^A-Za-z0-9]|$))~",
    R"~(\bcf_[A-Za-z0-9_\-]{8,}\b)~",
    R"~((?m)^(?P<k>[A-Za-z0-9_]+)\s*=\s*(?P<v>.+)$)~",
    R"~((?P<k>[A-Za-z0-9_\-]+)"\s*:\s*"(?P<v>[^"\\]*(?:\\.[^"\\]*)*))~",
    R"~(([?&])([A-Za-z0-9_\-]+)=([^&#\s]+))~",
    R"~((?im)\$env:(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*"(?P<v>[^"]*)")~",
    R"~((?im)\$env:(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*'[^']*')~",
    R"~((?m)^\s*export\s+(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*(?:"(?P<v1>[^"]*)"|'(?P<v2>[^']*)'|(?P<v3>[^\r\n#]+))\s*$)~",
    R"~((?m)^\s*"(?P<k>[^"]+)"="(?P<v>[^"]*)"\s*$)~",
    R"~((?s)variable\s+"(?P<name>[A-Za-z0-9_\-]+)"\s*\{[^}]*?default\s*=\s*"[^"]*"[^}]*\})~",
    R"~(default\s*=\s*\"[^\"]*\")~",
    R"~((?im)ConvertTo-SecureString\s*"[^"]+"\s*-AsPlainText\b[^\r\n]*)~",
    R"~((?i)\b(?P<k>(?:secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?|key))\b\s*(?P<sep>[:=])\s*(?P<v>(?:(?:basic|bearer|digest|negotiate|ntlm|token)[ \t]+)?[^\s,;]+))~",
};

TEST(RegexCompile, AcceptsTheCataloguePatterns) {
  for (const char* pattern : kCatalogue) {
    auto re = Regex::compile(pattern);
    EXPECT_TRUE(re.ok()) << pattern << ": " << (re.ok() ? "" : re.error());
  }
}

TEST(RegexCompile, AWordPatternHoldsLittleMemoryUntilASearchNeedsMore) {
  // RE2's forms of a word boundary spell out every word character of Unicode, hundreds of
  // kilobytes each; a compiled pattern builds them only for a search that needs RE2.
  if (!test::heap_in_use()) GTEST_SKIP() << "the allocator does not tell what it holds";
  constexpr std::size_t count = 100;
  std::vector<Regex> regexes;
  regexes.reserve(count);
  const std::size_t before = *test::heap_in_use();
  for (std::size_t i = 0; i < count; ++i) regexes.push_back(compile_ok("\\bword" + std::to_string(i) + "\\b"));
  const std::size_t held = *test::heap_in_use() - before;
  EXPECT_LT(held / count, std::size_t{64 * 1024});
  // Every engine still finds the word only where it stands alone.
  const std::string text = "word7 word7x \u00E9word7 word7_ (word7)";
  for (Engine engine : {Engine::pcre2_native, Engine::pcre2_exact, Engine::re2}) {
    EXPECT_EQ(starts(regexes[7], text, engine), (std::vector<std::size_t>{0, 29}));
  }
}

const char* const kEmail = kCatalogue[27];
const char* const kPhone = kCatalogue[29];

TEST(RegexCatalogue, EdgeCasesOfTheDialect) {
  struct Case {
    const char* pattern;
    const char* text;
    Matches expected;
  };
  const Case cases[] = {
      {kCatalogue[18], "QUJDREVGR0hJSktMTU5PUFFSU1Q== next", {"QUJDREVGR0hJSktMTU5PUFFSU1Q"}},
      {kCatalogue[25], "4111 1111 1111 1111 visa", {"4111 1111 1111 1111 "}},
      {kPhone, "call 079 123 45 67 now", {" 079 123 45 67 "}},
      {kPhone, " 123456 ", {" 123456 "}},
      {kPhone, " 12345 ", {}},
      {kPhone, " 2026-12-16 ", {" 2026-12-16 "}},
      {kPhone, " 123456,654321 ", {" 123456,"}},
      {kEmail, "mail: john doe@example.com", {"doe@example.com"}},
      {kEmail, "to: a b@x.io,c d@y.io", {"b@x.io", "d@y.io"}},
      {kEmail, "an m\u00FCller@example.de, j\u00FCrgen.gro\u00DF@example.de; info@m\u00FCnchen.de",
       {"m\u00FCller@example.de", "j\u00FCrgen.gro\u00DF@example.de", "info@m\u00FCnchen.de"}},
      {kEmail, "jose\u0301@exa\u0301mple.co\u0301 \u0661\u0662@x.io \u00E9a@b.io", {"jose\u0301@exa\u0301mple.co\u0301", "\u0661\u0662@x.io", "\u00E9a@b.io"}},
      {kEmail, "a@b.io1 a@b.i \u212A@x.ch", {"\u212A@x.ch"}},
      {kCatalogue[28], "version 1.2.3.4 and 999.1.1.1, v1.2.3.4", {"1.2.3.4", "999.1.1.1"}},
      {kCatalogue[23], "x_address: 1 Main St\nStreet = 2 High St", {"Street = 2 High St"}},
      {kCatalogue[14], "6ba7b810-9dad-61d1-80b4-00c04fd430c8 6ba7b810-9dad-11d1-80b4-00c04fd430c8",
       {"6ba7b810-9dad-11d1-80b4-00c04fd430c8"}},
      {kCatalogue[19], "x\n\n  key: QUJDREVGR0hJSktM\n", {"\n  key: QUJDREVGR0hJSktM\n"}},
      {kCatalogue[16],
       "-----BEGIN RSA PRIVATE KEY-----\na\n-----END RSA PRIVATE KEY-----\nmid\n"
       "-----BEGIN RSA PRIVATE KEY-----\nb\n-----END RSA PRIVATE KEY-----",
       {"-----BEGIN RSA PRIVATE KEY-----\na\n-----END RSA PRIVATE KEY-----\nmid\n"
        "-----BEGIN RSA PRIVATE KEY-----\nb\n-----END RSA PRIVATE KEY-----"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Regex re = compile_ok(c.pattern);
    EXPECT_EQ(render(re, c.text), c.expected);
    EXPECT_EQ(render(re, c.text, Engine::re2), c.expected);
  }
}

TEST(RegexCatalogue, PhoneNumbersEndAtLineBreaksButNotAtOtherSpaces) {
  Regex phone = compile_ok(kPhone);
  for (const char* line_break : {"\n", "\r", "\x0B", "\x0C", "\u0085", "\u2028", "\u2029"}) {
    SCOPED_TRACE(testing::PrintToString(line_break));
    const std::string text = std::string("port 8080") + line_break + "2024-03-01 up";
    const Matches expected{line_break + std::string("2024-03-01 ")};
    EXPECT_EQ(render(phone, text), expected);
    EXPECT_EQ(render(phone, text, Engine::re2), expected);
  }
  for (const char* space : {" ", "\t", "\u00A0", "\u2007", "\u3000"}) {
    SCOPED_TRACE(testing::PrintToString(space));
    const std::string number = std::string("079") + space + "123" + space + "45-67";
    const Matches expected{" " + number + ","};
    EXPECT_EQ(render(phone, " " + number + ","), expected);
    EXPECT_EQ(render(phone, " " + number + ",", Engine::re2), expected);
  }
}

struct TemplateCase {
  const char* pattern;
  const char* text;
  const char* replacement;
  const char* expected;
};

const TemplateCase kTemplates[] = {
    {"a", "xax", "$$", "x$x"},
    {"a", "xax", "$", "x$x"},
    {"(a)", "xax", "$9", "xx"},
    {"(a)", "xax", "[$0|$1]", "x[a|a]x"},
    {"(a)", "xax", "$1a", "xx"},
    {"(a)", "xax", "${1}a", "xaax"},
    {"(?P<n>a)", "xax", "<${n}>", "x<a>x"},
    {"(?P<n>a)", "xax", "<$n>", "x<a>x"},
    {"(?P<n>a)", "xax", "$n_", "xx"},
    {"(?P<n_1>a)", "xax", "$n_1!", "xa!x"},
    {"(a)", "xax", "${", "x${x"},
    {"(a)", "xax", "${1", "x${1x"},
    {"(a)", "xax", "${}", "xx"},
    {"(a)", "xax", "${01}", "xax"},
    {"(a)", "xax", "$<$ $1", "x$<$ ax"},
    {"(a)", "xax", "\\1", "x\\1x"},
    {"(a)", "xax", "\\$1", "x\\ax"},
    {"(a)|(b)", "ab", "[$1|$2]", "[a|][|b]"},
    {"(a)", "xax", "$99999999999999999999999", "xx"},
    {R"((?i)\b(token)\b\s*([:=])\s*([^\s,;]{4,}))", "Token = abcd;", "$1$2<SECRET>", "Token=<SECRET>;"},
    {kPhone, "call 079 123 45 67 now", "$1<PHONE>$3", "call <PHONE> now"},
};

TEST(RegexTemplates, ExpandPerMatch) {
  for (const auto& c : kTemplates) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.replacement);
    Regex re = compile_ok(c.pattern);
    std::uint64_t n = 0;
    EXPECT_EQ(re.replace_all(c.text, c.replacement, &n), c.expected);
    EXPECT_EQ(n, re.count(c.text));
  }
}

TEST(RegexReplace, CountEqualsReplacementsAndMarkersAreNotSearchedAgain) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
    std::uint64_t count;
  };
  const Case cases[] = {
      {"a*", "baaa", "-", "-b-", 2},
      {"", "ab", "-", "-a-b-", 3},
      {"x", "xx", "xx", "xxxx", 2},
      {R"(\d+)", "a1b22", "<N>", "a<N>b<N>", 2},
      {"z", "abc", "<Z>", "abc", 0},
      {"(?m)^", "a\nb\n", ">", ">a\n>b\n>", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    Regex re = compile_ok(c.pattern);
    std::uint64_t n = 99;
    EXPECT_EQ(re.replace_all(c.text, c.replacement, &n), c.expected);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(re.count(c.text), c.count);
  }
}

TEST(RegexReplace, FirstLiteral) {
  Regex re = compile_ok(R"(default\s*=\s*\"[^\"]*\")");
  EXPECT_EQ(re.replace_first_literal(R"(a default = "x" default="y")", R"(default = "$1<SECRET>")"),
            R"(a default = "$1<SECRET>" default="y")");
  EXPECT_EQ(re.replace_first_literal("none", "x"), "none");
}

TEST(RegexHostile, PhonePatternOnLongDigitRuns) {
  Regex phone = compile_ok(kPhone);
  const std::string digits(40, '4');
  EXPECT_EQ(phone.count(" " + digits + "a"), 0u);
  EXPECT_EQ(render(phone, " " + digits + "a 079 123 45 67 "), (Matches{" 079 123 45 67 "}));
  std::string many;
  for (int i = 0; i < 2000; ++i) many += " " + digits + "a";
  many += " 079 123 45 67";
  EXPECT_EQ(phone.count(many), 1u);
  EXPECT_EQ(render(phone, many).back(), " 079 123 45 67");
}

TEST(RegexHostile, BacktrackingCasesGiveTheLinearEnginesAnswer) {
  struct Case {
    const char* pattern;
    std::string text;
  };
  const Case cases[] = {
      {kPhone, std::string(" ") + std::string(60, '7') + "x " + std::string(25, '1') + " "},
      {"(a+)+b", std::string(40, 'a') + "c aab"},
      {R"((?s)-----BEGIN RSA PRIVATE KEY-----.*-----END RSA PRIVATE KEY-----)",
       "-----BEGIN RSA PRIVATE KEY-----" + std::string(300000, 'x') + "-----END RSA PRIVATE KEY-----" +
           std::string(300000, 'y')},
      {R"((?m)^\s*[A-Za-z0-9_]+:\s*[A-Za-z0-9+/=]{12,}\s*$)", std::string(200000, '\n') + "k: QUJDREVGR0hJSktM\n!"},
      {R"((x+x+)+y)", std::string(5000, 'x') + "y" + std::string(40, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    Regex re = compile_ok(c.pattern);
    EXPECT_EQ(render(re, c.text), render(re, c.text, Engine::re2));
  }
}

TEST(RegexHostile, DeepNestingAndLongQuantifierStacksGiveAnError) {
  std::string stacked = "a";
  for (int i = 0; i < 100'000; ++i) stacked += "{1}";
  const std::string open(100'000, '(');
  const std::string nested = open + "a" + std::string(100'000, ')');
  const std::string just_too_deep(257, '(');
  const std::pair<const std::string*, const char*> cases[] = {
      {&stacked, "quantifier does not follow a repeatable item at offset 6"},
      {&open, "parentheses are too deeply nested at offset 251"},
      {&nested, "parentheses are too deeply nested at offset 251"},
      {&just_too_deep, "parentheses are too deeply nested at offset 251"},
  };
  for (const auto& [pattern, error] : cases) {
    auto re = Regex::compile(*pattern);
    ASSERT_FALSE(re.ok());
    EXPECT_EQ(re.error(), error);
  }
}

TEST(RegexHostile, SearchesThatScanToTheEndOfTheText) {
  // From its first `key`, each backtracking step of the block pattern scans the rest of the text
  // for a '}' that is not there; a search that could read the whole text did so a hundred
  // thousand times before giving up (minutes at 16 MB).
  Regex block = compile_ok(R"~((?s)block\s+"(?P<name>\w+)"\s*\{[^}]*?key\s*=\s*"[^"]*"[^}]*\})~");
  const std::string text = "block \"b\" {key=\"v\"}\nblock \"a\" {" + repeat_to("key=\"\"", 16 * 1024 * 1024) + "!";
  EXPECT_EQ(render(block, text), (Matches{"block \"b\" {key=\"v\"}"}));
}

TEST(RegexHostile, AdversarialTextGivesUpOnlyAFewTimesPerCall) {
  // A call that let the backtracking engine give up again before every match would cost a full
  // match limit per match (minutes on these texts); after a few give-ups the linear engine
  // finishes the call.
  struct Case {
    const char* pattern;
    std::string unit;
    std::uint64_t per_unit;
  };
  const Case cases[] = {
      {kPhone, std::string(" ") + std::string(40, '4') + "a", 0},
      {kPhone, std::string(" ") + std::string(40, '4') + "a 079 123 45 67 ", 1},
      {R"(\b(?:\d+)+x\b)", std::string(" ") + std::string(30, '5') + " 1x ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + (" on " + c.unit));
    Regex re = compile_ok(c.pattern);
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += c.unit;
    EXPECT_EQ(re.count(text), 100'000 * c.per_unit);
    unsigned give_ups = 0;
    RegexAccess::for_each_match(re, Engine::pcre2_exact, text, [](const Match&) { return true; }, &give_ups);
    EXPECT_GE(give_ups, 1u);
    EXPECT_LE(give_ups, 4u);
  }
}

// Match spans, for comparing engines exactly.
std::vector<std::pair<std::size_t, std::size_t>> spans(const Regex& re, std::string_view text, Engine engine) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  RegexAccess::for_each_match(re, engine, text, [&](const Match& m) {
    out.emplace_back(m.start(), m.end());
    return true;
  });
  return out;
}

// A log-like text with every kind of token the catalogue looks for, some of them next to
// non-ASCII letters and marks.
std::string mixed_corpus(std::size_t size) {
  const std::string pieces[] = {
      "token=abcd1234efgh ",      "user j.doe@example.com ",
      "from 10.0.0.17 ",          "call +41 44 668 18 00\n",
      "\u0928\u092E\u0938\u094D\u0924\u0947 ", std::string(40, '4') + "a ",
      "ghp_" + std::string(36, 'x') + "\u00E9 ", "github_pat_" + std::string(30, 'Q') + " ",
      "QUJDREVGR0hJSktMTU5PUFFSU1Q== ", "e\u0301QUJDREVGR0hJSktMTU5PUFFSU1Q\n",
      "k: QUJDREVGR0hJSktM\n",      "variable \"db_password\" {\n  default = \"x\"\n}\n",
      "password: hunter2, ",       "4111 1111 1111 1111 ",
      "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----\n",
      "export SECRET_KEY='v'\n",   "$env:API_KEY = \"v\"\n",
      "CH93 0076 2011 6238 5295 7 ", "AKIAABCDEFGHIJKLMNOP\u00E9 ",
      "an j\u00FCrgen.gro\u00DF@m\u00FCnchen.de ", "port 8080\n2024-03-01 up\n",
      "Authorization: Bearer abc.def-123\n",
  };
  std::string out;
  for (std::size_t i = 0; out.size() < size; i = (i * 7 + 3) % std::size(pieces)) out += pieces[i];
  return out;
}

TEST(RegexWindows, AnswersDoNotDependOnWhereASearchWindowEnds) {
  // Texts long enough that searches cross several window ends at every offset of their
  // repeating unit; the windowed searches must find what one search over the whole text finds.
  constexpr std::size_t size = 40 * 1024;
  for (const auto& c : kSemantics) {
    SCOPED_TRACE(c.pattern);
    Regex re = compile_ok(c.pattern);
    for (const char* prefix : {"", "x", "\u00E9"}) {
      std::string text = prefix;
      text += repeat_to(c.text + " ", size);
      EXPECT_EQ(spans(re, text, Engine::pcre2_exact), spans(re, text, Engine::pcre2_whole));
    }
  }
  const std::string corpus = mixed_corpus(100 * 1024);
  for (const char* pattern : kCatalogue) {
    SCOPED_TRACE(pattern);
    Regex re = compile_ok(pattern);
    for (std::size_t shift : {0, 1, 2, 5}) {
      const std::string_view text = std::string_view(corpus).substr(shift);
      EXPECT_EQ(spans(re, text, Engine::pcre2_exact), spans(re, text, Engine::pcre2_whole));
    }
  }
}

TEST(RegexWindows, StretchesOfAsciiReadAsBytesGiveTheAnswersOfUtf8) {
  // Searches read stretches of ASCII as bytes: matches that end inside a stretch, run past its
  // first bytes, reach a character beyond ASCII or start after one must be those of searches
  // that read the whole text as UTF-8.
  std::vector<std::string> patterns;
  for (const auto& c : kSemantics) patterns.push_back(c.pattern);
  for (const char* p : kCatalogue) patterns.emplace_back(p);
  for (const char* p : {R"(\bk\w*)", R"((?i)\w+=\S+)", R"(\d[\d\s]{2,}\d)", R"([^\s]{70,})", R"((?m)^\s*x[^\n]*$)",
                        R"(x\s+y)", R"([^\x{2028}]{3})", R"(a\B.)", R"((?i)\p{Lu}+)", R"((?i)k[^s]+)", R"(\p{P}+[[:punct:]])",
                        R"((?im)^[[:upper:]]\w*$)"}) {
    patterns.emplace_back(p);
  }
  std::vector<std::string> texts = {mixed_corpus(20 * 1024)};
  const std::string beyond[] = {"\u00E9", "\u2028", "\u00A0", "\u0663", "\u212A", "\xE9"};
  for (const auto& b : beyond) {
    for (std::size_t run : {3u, 63u, 64u, 65u, 200u}) {
      std::string text;
      for (const char* piece : {"k", "key=", "x ", "4111 1111 1111 1111", "+41 44 668 18 00", "a"}) {
        text += piece + std::string(run, 'k') + b + piece + b + std::string(run, ' ') + "y\n";
      }
      texts.push_back(text);
    }
  }
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(pattern);
    Regex re = compile_ok(pattern);
    for (const auto& text : texts) {
      EXPECT_EQ(spans(re, text, RegexAccess::engine_for(re, text)), spans(re, text, Engine::pcre2_whole))
          << text.substr(0, 80);
    }
  }
}

TEST(RegexWindows, MatchesLongerThanAnyWindow) {
  struct Case {
    const char* pattern;
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
  };
  const std::string run(100'000, 'A');
  const Case cases[] = {
      {R"([A-Z]+)", "1" + run + "1", {{1, 100'001}}},
      {R"((?s)<.*>)", "<" + run + ">" + run, {{0, 100'002}}},
      {R"(A+$)", run, {{0, 100'000}}},
      {R"(A+(?:B|$))", run + "\n", {}},
      {R"(x*)", "y", {{0, 0}, {1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    Regex re = compile_ok(c.pattern);
    for (Engine engine : {Engine::pcre2_exact, Engine::pcre2_whole, Engine::re2}) {
      EXPECT_EQ(spans(re, c.text, engine), c.expected);
    }
  }
}

TEST(RegexBoundaries, WordBoundariesStayUnicodeWhenTheLinearEngineSearches) {
  // PCRE2 gives these searches up (a run of a megabyte, then a letter that is no boundary), so
  // RE2 finishes them; there is no word boundary between 'A' and the letter.
  Regex github = compile_ok(kCatalogue[0]);
  Regex base64 = compile_ok(kCatalogue[18]);
  for (std::size_t size : {std::size_t{1000}, std::size_t{1024 * 1024}}) {
    SCOPED_TRACE(size);
    const std::string run(size, 'A');
    EXPECT_EQ(github.count("github_pat_" + run + "\u00E9"), 0u);
    EXPECT_EQ(base64.count(run + "\u00E9"), 0u);
    EXPECT_EQ(base64.count(run + "e\u0301"), 0u);
    EXPECT_EQ(base64.count("\u00E9" + run), 0u);
    // With a boundary after the run, the whole run matches.
    EXPECT_EQ(render(github, "github_pat_" + run + "\u00A0\u00E9"), (Matches{"github_pat_" + run}));
    EXPECT_EQ(render(base64, "-" + run + "+\u00E9"), (Matches{run + "+"}));
  }
}

// Short texts in which tokens meet every kind of neighbour: nothing, white space, ASCII and
// non-ASCII letters, marks, digits of other scripts, connector and other punctuation.
std::string boundary_corpus() {
  const std::string tokens[] = {
      "github_pat_" + std::string(22, 'A'), "ghp_" + std::string(24, 'x'), "QUJDREVGR0hJSktMTU5PUFFSU1Q==",
      "sk_live_abcdefgh-", "sk-proj-abcdefghijklmnop", "AIza" + std::string(22, 'b'), "whsec_12345678",
      "token: v", "Password=hunter2", "a.b@example.ch", "4111 1111 1111 1111", "CH93 0076 2011 6238 5295 7",
      "756.1234.5678.97", "10.0.0.1", "AKIA" + std::string(16, 'Q'), "cf_abcdefgh", "SG.abc.def",
      "eyJabc.def.ghi", "ConvertTo-SecureString \"x\" -AsPlainText", "123e4567-e89b-12d3-a456-426614174000",
      "m\u00FCller@m\u00FCnchen.de", "jose\u0301@x.io", "8080\n2024-03-01", "Authorization: Basic dXNl",
  };
  const std::string sides[] = {"", " ", "a", "\u00E9", "e\u0301", "_", "-", "\u203F", "1", "\u0661", "\n", "+", "\u00A0"};
  std::string out;
  for (const auto& token : tokens) {
    for (const auto& left : sides) {
      for (const auto& right : sides) out += left + token + right + "|";
    }
  }
  return out;
}

TEST(RegexBoundaries, TheLinearEngineGivesOurAnswersWhereItIsExact) {
  // Every pattern whose boundaries RE2 can be given exactly must find, with RE2 alone, what
  // PCRE2 finds; the catalogue's token patterns are among them.
  const std::string corpus = boundary_corpus() + mixed_corpus(20 * 1024);
  std::vector<std::string> inexact;
  for (const char* pattern : kCatalogue) {
    SCOPED_TRACE(pattern);
    Regex re = compile_ok(pattern);
    if (!RegexAccess::re2_exact(re)) {
      inexact.push_back(pattern);
      continue;
    }
    EXPECT_EQ(spans(re, corpus, Engine::re2), spans(re, corpus, Engine::pcre2_whole));
  }
  // The card number's boundary follows a repeated group whose last character may be a digit or
  // a separator.
  EXPECT_EQ(inexact, std::vector<std::string>{kCatalogue[25]});
  for (const auto& c : kSemantics) {
    SCOPED_TRACE(c.pattern);
    Regex re = compile_ok(c.pattern);
    if (!RegexAccess::re2_exact(re)) continue;
    for (const std::string& text : {c.text, corpus}) {
      EXPECT_EQ(spans(re, text, Engine::re2), spans(re, text, Engine::pcre2_whole));
    }
  }
}

TEST(RegexText, InvalidUtf8IsABarrier) {
  Regex word = compile_ok(R"(\w+)");
  EXPECT_EQ(render(word, "ab\xFF" "cd\xC3(e\xED\xA0\x80" "f"), (Matches{"ab", "cd", "e", "f"}));
  Regex dot = compile_ok(".+");
  EXPECT_EQ(render(dot, "a\xC0\xAF" "b"), (Matches{"a", "b"}));
  Regex any = compile_ok("(?s).");
  EXPECT_EQ(any.count("\x80\x80"), 0u);
  Match m;
  // An offset inside a character starts at the next one.
  Regex letter = compile_ok(R"(\pL)");
  ASSERT_TRUE(letter.search("\u00E9x", 1, m));
  EXPECT_EQ(m.start(), 2u);
}

// PCRE2's JIT code for \b and \B reads the byte after a text whose last character is
// ill-formed; a text that ends where unreadable memory starts must give the answers it gives in
// a string of its own.
TEST(RegexText, NothingPastTheEndOfATextIsRead) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + page, page, PROT_NONE), 0);
  const std::vector<Engine> engines = {Engine::pcre2_exact, Engine::pcre2_native, Engine::re2, Engine::pcre2_whole};
  for (const char* pattern : {R"(\b)", R"(\B)", R"(x|\b)", R"(\b\w*)", R"(\B.?)"}) {
    const Regex re = compile_ok(pattern);
    for (std::string_view text : {"a\x80", "\x80", " \xC3", "ab\xF0\x9F\x98", "a\xED\xA0\x80", "\xF4\x90\x80\x80",
                                  "x \xC0\x80", "\xC3\xA9\xE2\x82"}) {
      SCOPED_TRACE(testing::PrintToString(std::string(pattern) + " on " + std::string(text)));
      const std::string own(text);
      char* const at = base + page - text.size();
      std::copy(text.begin(), text.end(), at);
      const std::string_view edge(at, text.size());
      EXPECT_EQ(render(re, edge), render(re, own));
      for (Engine engine : engines) EXPECT_EQ(render(re, edge, engine), render(re, own, engine));
      EXPECT_EQ(re.replace_all(edge, "-"), re.replace_all(own, "-"));
      for (std::size_t from = 0; from <= text.size(); ++from) {
        Match a;
        Match b;
        const bool found = re.search(edge, from, a);
        ASSERT_EQ(found, re.search(own, from, b));
        if (found) {
          EXPECT_EQ(a.start(), b.start());
        }
      }
    }
  }
  munmap(mapped, 2 * page);
}

TEST(RegexLiteralSpan, OnlyPlainTextAroundADotStarIsRead) {
  for (const char* pattern : {"(?s)a.*b", "(?s)-----BEGIN X-----.*-----END X-----", "(?s)a b_c-9.*Z"}) {
    EXPECT_TRUE(detail::LiteralSpan::of(pattern)) << pattern;
  }
  for (const char* pattern : {"a.*b", "(?s).*b", "(?s)a.*", "(?s)a.*b.*c", "(?s)a+.*b", "(?i)(?s)a.*b", "(?s)a.*?b",
                              "(?s)a\\.*b", "(?s)(a).*b", "(?s)a.*b$", "(?s)a|b.*c", "(?s)\xC3\xA9.*b"}) {
    EXPECT_FALSE(detail::LiteralSpan::of(pattern)) << pattern;
  }
}

// Matches run from the first opening text to the last closing one after it: the same as those of
// the same pattern with a class for its first character, which takes no shortcut.
TEST(RegexLiteralSpan, MatchesAreThoseOfTheEngines) {
  const std::vector<std::string> texts = {
      "", "ab", "ba", "a", "xaxbx", "ab ab", "a a b b", "b a b a", "aab", "abb", "a\nb\r\nb", "a\xFF" "b",
      "a b\xFF", "a\xFF" "b b", "ab\xFF" "ab", "\xC3\xA9" "a\xC3\xA9" "b\xC3\xA9", "abab", "ababa", "aba", "bab"};
  for (const char* pattern : {"(?s)a.*b", "(?s)ab.*ab", "(?s)aba.*bab", "(?s)a .*b"}) {
    const Regex re = compile_ok(pattern);
    std::string spelled = pattern;
    spelled.replace(4, 1, std::string("[") + pattern[4] + "]");
    const Regex reference = compile_ok(spelled);
    ASSERT_TRUE(detail::LiteralSpan::of(pattern));
    ASSERT_FALSE(detail::LiteralSpan::of(spelled));
    for (const auto& text : texts) {
      SCOPED_TRACE(testing::PrintToString(std::string(pattern) + " on " + text));
      EXPECT_EQ(render(re, text), render(reference, text));
      EXPECT_EQ(re.replace_all(text, "<K>"), reference.replace_all(text, "<K>"));
      for (std::size_t from = 0; from <= text.size(); ++from) {
        Match a;
        Match b;
        const bool found = re.search(text, from, a);
        ASSERT_EQ(found, reference.search(text, from, b)) << from;
        if (found) {
          EXPECT_EQ(a.start(), b.start());
          EXPECT_EQ(a.end(), b.end());
        }
      }
    }
  }
}

TEST(RegexThreads, OneCompiledRegexManyThreads) {
  std::vector<Regex> regexes;
  for (const char* pattern : kCatalogue) regexes.push_back(compile_ok(pattern));
  std::string text;
  for (int i = 0; i < 50; ++i) {
    text += "token=abcd1234efgh user j.doe@example.com from 10.0.0." + std::to_string(i) +
            " call +41 44 668 18 00 \u0928\u092E\u0938\u094D\u0924\u0947 " + std::string(40, '4') + "a\n";
  }
  std::vector<std::uint64_t> expected;
  std::vector<std::string> replaced;
  for (const auto& re : regexes) {
    expected.push_back(re.count(text));
    replaced.push_back(re.replace_all(text, "<$1>"));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < regexes.size(); ++i) {
          if (regexes[i].count(text) != expected[i]) ++failures;
          if (regexes[i].replace_all(text, "<$1>") != replaced[i]) ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(RegexThreads, FirstSearchesOfAFreshRegexOnManyThreadsAtOnce) {
  // A compiled pattern builds some of its engines' programs on the first search that needs
  // them; threads that all start on fresh patterns together find what one thread finds.
  std::vector<std::string> patterns(std::begin(kCatalogue), std::end(kCatalogue));
  patterns.insert(patterns.end(), {R"(\bword\b)", R"(\Bord\b)", R"((?i)\bw\w+\b)", R"(\s+\d+)"});
  const std::string ascii = "token=abcd1234efgh user j.doe@example.com word wordy 10.0.0.1 sk_live_abcdefgh12\n";
  // A mark and a connector other than '_': PCRE2's own classes do not serve here.
  const std::string divergent = ascii + "e\u0301word \u203Fword word\u0301 12";
  struct Answers {
    std::uint64_t ascii = 0, divergent = 0;
    std::vector<std::size_t> linear;
    bool operator==(const Answers&) const = default;
  };
  auto answers = [&](const Regex& re) {
    return Answers{re.count(ascii), re.count(divergent), starts(re, divergent, Engine::re2)};
  };
  std::vector<Answers> expected;
  std::vector<Regex> fresh;
  for (const auto& pattern : patterns) {
    expected.push_back(answers(compile_ok(pattern)));
    fresh.push_back(compile_ok(pattern));
  }
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (!(answers(fresh[i]) == expected[i])) ++failures;
      }
    });
  }
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace mv::regex
