#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/builtin_rules.hpp"
#include "engine/normalizer_table.hpp"
#include "platform/regex/prefilter.hpp"
#include "platform/regex/run_chars.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/regex_access.hpp"
#include "support/compile_ok.hpp"
#include "support/corpora.hpp"

namespace mv::regex {
namespace {

using test::compile_ok;

using detail::Engine;
using detail::Prefilter;
using detail::RegexAccess;

std::string plan(std::string_view pattern) {
  auto p = Prefilter::analyse(pattern);
  return p ? p->describe() : "none";
}

TEST(RegexPrefilter, PlansReadFromThePattern) {
  struct Case {
    const char* pattern;
    const char* plan;
  };
  const Case cases[] = {
      {R"(\bAKIA[0-9A-Z]{16}\b)", "literals: AKIA; before: [] at most 0; then: [0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ]"},
      {R"(\b(?:ghp_[A-Za-z0-9]{20,80}|github_pat_[A-Za-z0-9_]{20,})\b)",
       "literals: ghp_ github_pat_; before: [] at most 0"},
      {R"((?i)\b(secret|token)\b\s*[:=])",
       R"~(literals: (?i)secret (?i)token; before: [] at most 0; then: [\x09\x0A\x0B\x0C\x0D\x20+non-ASCII]*[:=])~"},
      // A literal that stands for a longer one may be followed by the rest of it.
      {R"((?i)\b(auth(?:orization)?|key)\b\s*[:=])",
       R"~(literals: (?i)auth (?i)key; before: [] at most 0; then: [Oo+non-ASCII] or [\x09\x0A\x0B\x0C\x0D\x20+non-ASCII]*[:=])~"},
      {R"(\w+"\s*:\s*")",
       R"~(literals: "; before: [0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz+non-ASCII]; then: [\x09\x0A\x0B\x0C\x0D\x20+non-ASCII]*[:])~"},
      // Nothing known of what follows: it may be empty, or nearly any byte.
      {R"(key\s*)", "literals: key; before: [] at most 0"},
      {R"(key=.+)", "literals: key=; before: [] at most 0"},
      {R"(https?://x)", "literals: http://x https://x; before: [] at most 0"},
      {R"([?&]k=)", "literals: &k= ?k=; before: [] at most 0"},
      {R"((?i)\b[ A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)",
       "literals: @; before: [\\x20%+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz+non-ASCII]"},
      {R"((?i)\b[\p{L}\p{M}\p{Nd}._%+-]+@[\p{L}\p{M}\p{Nd}.-]+\.[\p{L}\p{M}]{2,}\b)",
       "literals: @; before: [%+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz+non-ASCII]"},
      {R"((?i)(^|[^A-Za-z0-9])((?:\+\d{1,3}(?:[^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]|-)?)?(?:\(?\d{2,4}\)?(?:[^\S\n\r\x0B\x0C\x{85}\x{2028}\x{2029}]|-)?){2,}\d{2,})([^A-Za-z0-9]|$))",
       R"~(run: 6 of [\x09\x20()+-0123456789+non-ASCII digits and white space] holding 6 digits; before: [\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~\x7F+non-ASCII] at most 4)~"},
      // Properties whose ASCII members are known; any other stands for every byte.
      {R"(\p{Nd}{3}-[\pL\p{M}]{2})",
       "run: 4 of [-0123456789+non-ASCII digits] holding 3 digits and 1 of [-]; before: [] at most 0"},
      {R"(a[^\p{L}\p{Nd}\p{Pc}]{12})",
       R"~(run: 13 of [\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20!"#$%&'()*+,-./:;<=>?@[\]^`a{|}~\x7F+non-ASCII]; before: [] at most 0)~"},
      {R"(a\P{L}{12})",
       R"~(run: 13 of [\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20!"#$%&'()*+,-./0123456789:;<=>?@[\]^_`a{|}~\x7F+non-ASCII]; before: [] at most 0)~"},
      {R"(a\p{Greek}{12})", "literals: a; before: [] at most 0"},
      {R"(\b[A-Za-z0-9+/=]{20,}\b)",
       "run: 20 of [+/0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz]; before: [] at most 0"},
      {R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)",
       "run: 7 of [.0123456789+non-ASCII digits] holding 4 digits and 3 of [.]; before: [] at most 0"},
      // The sign a run holds most often, counted through repeats and the fewest of alternatives.
      {R"((?:\d{2}:|\d:::){2,3}\d{2})", "run: 8 of [0123456789:+non-ASCII digits] holding 4 digits and 2 of [:]; before: [] at most 0"},
      {R"((?m)^\s*export\s+x)",
       "literals: export; before: [\\x09\\x0A\\x0B\\x0C\\x0D\\x20+non-ASCII]; then: "
       "[\\x09\\x0A\\x0B\\x0C\\x0D\\x20+non-ASCII]; at line starts"},
      {R"(^abc)", "literals: abc; before: [] at most 0; at the start"},
      {R"(\Qa.b\E)", "literals: a.b; before: [] at most 0"},
      // Nothing to look for, or something the reading does not know.
      {R"(\w+)", "none"},
      {R"(a*)", "none"},
      {R"((?x) a b c)", "none"},
      {R"(\d)", "none"},
      {R"((a)\1)", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(plan(c.pattern), c.plan) << c.pattern;
}

TEST(RegexPrefilter, EveryBuiltInPatternHasAPlan) {
  for (const auto& rule : engine::builtin_rules()) EXPECT_NE(plan(rule.pattern), "none") << rule.name;
  for (const auto& row : engine::detail::normalizer_table()) EXPECT_NE(plan(row.pattern), "none") << row.name;
}

// Texts built from pieces that the patterns below care about; now and then an ill-formed byte
// sequence.
std::string random_text(corpora::Random& rng, std::size_t pieces, bool ill_formed = false) {
  static constexpr std::string_view parts[] = {
      " ", "  ", "\n", "\r\n", "\n\n", "\t", "=", ":", ": ", "\"", "'", ",", ";", "&", "?", "#", "-", ".", "@", "/",
      "://", "_", "(", ")", "+", "{", "}", "$", "a", "Z", "k", "s", "x", "key", "KEY", "token", "Token", "secret",
      "password", "passwd", "auth", "authorization", "Authorization: Bearer ", "api_key", "apikey", "bearer",
      "export ", "$env:", "$ENV:", "variable \"db_password\" {", "default = \"", "ConvertTo-SecureString \"",
      "-AsPlainText", "-----BEGIN RSA PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----", "Endpoint=sb://a;",
      "SharedAccessKey=", "address", "Straße", "street", "CH93 0076 2011 6238 5295 7", "756.1234.5678.97",
      "jane.doe@example.com", "user@host", "192.168.1.1", "1.2.3", "+41 44 668 18 00", "2026-12-16",
      "4111 1111 1111 1111", "0123456789", "12", "123456", "AKIAIOSFODNN7EXAMPLE", "ghp_", "sk_live_", "sk-",
      "SG.", "AIza", "eyJ", "whsec_", "cf_", "hooks.slack.com", "https://", "http://", "postgres://u:p@h/d",
      "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo=", "c2VjcmV0", "0f1e2d3c4b5a69788796a5b4c3d2e1f001234567",
      "123e4567-e89b-12d3-a456-426614174000", "<SECRET>", "<EMAIL>", "<PHONE>", "é", "e\u0301", "\u212A",
      "\u017F", "\u1E9E", "ß", "\uFF21\uFF22", "\u200B", "\uFEFF", "\u00A0", "\u0663\u0664\u0665", "\u0939\u093F",
      "\u180E", "\u2028", "😀", "東京", "Ⅻ", "_x_", "\u203F", "m\u00FCller", "@m\u00FCnchen.de", "\u0085", "\x0B",
      "Basic ", "bearer\t"};
  static constexpr std::string_view bad[] = {"\xFF", "\xC3", "\xE2\x84", "\xED\xA0\x80", "\xF0\x9F"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += ill_formed && rng.below(20) == 0 ? rng.pick(bad) : rng.pick(parts);
  return text;
}

struct Found {
  std::size_t start, end;
  std::vector<std::string> groups;
  bool operator==(const Found&) const = default;
};

std::vector<Found> collect(const Regex& re, std::string_view text, bool plain) {
  std::vector<Found> out;
  auto visit = [&](const Match& m) {
    Found f{m.start(), m.end(), {}};
    for (std::size_t g = 0; g < m.size(); ++g) f.groups.push_back(std::string(m.group(g).value_or("<none>")));
    out.push_back(std::move(f));
    return true;
  };
  if (plain) RegexAccess::for_each_match(re, RegexAccess::engine_for(re, text), text, visit);
  else re.for_each_match(text, visit);
  return out;
}

// Texts of random pieces: `count` of them, all but the last ten of fewer than `pieces` pieces, those
// ten of `long_pieces`.
template <std::size_t N>
void add_pieced_texts(std::vector<std::string>& texts, std::uint64_t seed, const std::string_view (&parts)[N],
                      int count, std::size_t pieces, std::size_t long_pieces) {
  corpora::Random rng(seed);
  for (int i = 0; i < count; ++i) {
    std::string text;
    const std::size_t n = i < count - 10 ? rng.below(pieces) : long_pieces;
    for (std::size_t k = 0; k < n; ++k) text += rng.pick(parts);
    texts.push_back(std::move(text));
  }
}

// Each pattern's windowed search finds on every text what its plain search finds.
template <std::size_t N>
void expect_windows_lose_no_match(const char* const (&patterns)[N], const std::vector<std::string>& texts) {
  for (const char* pattern : patterns) {
    const Regex re = compile_ok(pattern);
    for (const auto& text : texts) {
      ASSERT_EQ(collect(re, text, false), collect(re, text, true)) << pattern << " on " << text.substr(0, 300);
    }
  }
}

TEST(RegexPrefilter, WindowedSearchesFindWhatPlainSearchesFind) {
  std::vector<std::string> patterns;
  for (const auto& rule : engine::builtin_rules()) patterns.push_back(rule.pattern);
  for (const auto& row : engine::detail::normalizer_table()) patterns.emplace_back(row.pattern);
  for (const char* p : {R"((?i)k)", R"((?i)\bkey\b)", R"(\bfoo\b|bar)", R"([^a]+x)", R"((?m)^x+)", R"(^a)", R"(a$)",
                        R"(x{3,})", R"(\d+-\d+)", R"((?s)BEGIN.*END)", R"(\Qa.b\E)", R"([[:alpha:]]+@)",
                        R"((?i)stra(ß|ss)e)", R"(\w+@\w+)", R"(\s+=)", R"((?i)[^k]ey)", R"(é+)", R"(\x{212A})",
                        R"(a\b)", R"(\B-)", R"((?m)^\s*\d{3}$)", R"([\d\s]{6,})", R"(\.{2,})", R"((?i:ab)c)",
                        R"([a-z"]+"x)", R"([a-z]{3}@)", R"(\w+"\s*:)", R"((?:ab|c)d=)", R"(é{2}k)", R"([^\n]{2}=)",
                        R"((?m)^\s*"x)", R"((?m)^[a-z]*=)", R"((?m)^ {0,2}\d{3,})", R"((?m)^[^\n]{0,3}ab)"}) {
    patterns.emplace_back(p);
  }
  corpora::Random rng(17);
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) texts.push_back(random_text(rng, rng.below(60), i % 4 == 0));
  for (int i = 0; i < 10; ++i) texts.push_back(random_text(rng, 2000, i % 4 == 0));
  texts.push_back(corpora::mixed_log(3, 20'000, true));
  for (const auto& pattern : patterns) {
    const Regex re = compile_ok(pattern);
    for (const auto& text : texts) {
      ASSERT_EQ(collect(re, text, false), collect(re, text, true)) << pattern << " on " << text.substr(0, 300);
    }
  }
}

// Texts of long runs with breaks, where matches end inside a run and windows follow one another
// through it.
// A witness with fewer bytes of the set before it than the pattern needs there gives no window.
TEST(RegexPrefilter, WitnessesWithTooLittleAheadOfThemGiveNoWindow) {
  const auto prefilter = Prefilter::analyse(R"([a-z]{2,}")");
  ASSERT_TRUE(prefilter);
  const std::string text = R"({"a":"bc","de")";
  Prefilter::Memo memo;
  std::vector<std::pair<std::size_t, std::size_t>> windows;
  std::size_t first = 0;
  std::size_t last = 0;
  for (std::size_t from = 0; from <= text.size() && prefilter->next_window(text, from, first, last, memo);
       from = last + 1) {
    windows.emplace_back(first, last);
  }
  EXPECT_EQ(windows, (std::vector<std::pair<std::size_t, std::size_t>>{{6, 8}, {11, 13}}));
}

TEST(RegexPrefilter, WindowsInsideLongRunsFindWhatPlainSearchesFind) {
  const char* patterns[] = {R"([a-z]{16})", R"([a-z]{20,}x)", R"(\b[A-Za-z0-9+/=]{20,}\b)", R"(x{3,})",
                            R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", R"((?m)^\s*[A-Za-z0-9_]+:\s*[A-Za-z0-9+/=]{12,}\s*$)"};
  std::vector<std::string> texts;
  for (std::size_t run : {15u, 16u, 17u, 31u, 33u, 4095u, 10'000u}) {
    for (const char* unit : {"a", "x", "9", "1.2.", "ab c"}) {
      std::string run_text;
      while (run_text.size() < run) run_text += unit;
      texts.push_back(run_text);
      texts.push_back(" k: " + run_text + "x\n" + run_text + "!" + run_text + "\n");
      texts.push_back(run_text + "\xC3\xA9" + run_text);
    }
  }
  for (const char* pattern : patterns) {
    const Regex re = compile_ok(pattern);
    ASSERT_NE(RegexAccess::prefilter_plan(re), "") << pattern;
    for (const auto& text : texts) {
      ASSERT_EQ(collect(re, text, false), collect(re, text, true)) << pattern << " on " << text.substr(0, 100);
    }
  }
}

TEST(RegexPrefilter, MatchesReachingFarPastTheirWindowFindWhatPlainSearchesFind) {
  // A window's search first reads only a little past the window; matches that reach beyond it,
  // by a few bytes or by many kilobytes, and ones ending inside a character, are found whole.
  const char* patterns[] = {R"(k=[^\n]*)", R"("[^"]*")", R"(@[a-z\x{e9} ]+\b)", R"((?s)<[^>]*>)", R"(=[a-z]{300,}x)",
                            R"((?m)^\s*k:[^\n]+$)"};
  std::vector<std::string> texts;
  for (std::size_t length : {200u, 250u, 255u, 256u, 257u, 300u, 511u, 513u, 4000u, 40'000u}) {
    for (const char* unit : {"a", "\xC3\xA9", "ab c", "\xE2\x82\xAC"}) {
      std::string body;
      while (body.size() < length) body += unit;
      for (const char* opener : {"k=", "\"", "@", "<", "=", "  k:"}) {
        texts.push_back(std::string("x ") + opener + body + "x\"> \n" + opener + body.substr(0, length / 2) + "\n");
      }
    }
  }
  for (const char* pattern : patterns) {
    const Regex re = compile_ok(pattern);
    ASSERT_NE(RegexAccess::prefilter_plan(re), "") << pattern;
    for (const auto& text : texts) {
      ASSERT_EQ(collect(re, text, false), collect(re, text, true)) << pattern << " on " << text.substr(0, 100);
    }
  }
}

TEST(RegexPrefilter, RunsOfDigitsCountDigitsBeyondAsciiWithAllTheirBytes) {
  using detail::ByteMatcher;
  using detail::ByteSet;
  ByteSet digits;
  digits.add_range('0', '9');
  digits.add_non_ascii();
  ByteSet spaces;
  spaces.add(' ');
  spaces.add_non_ascii();
  const ByteMatcher digit_run(digits, detail::kRunDigits);
  const ByteMatcher space_run(spaces, detail::kRunSpaces);
  const std::string pad(61, 'x');  // puts the next character across the end of the first 64 bytes
  struct Case {
    const ByteMatcher* run;
    std::string text;
    std::size_t length;
    bool found;
    std::size_t start, end;
  };
  const Case cases[] = {
      {&digit_run, "\u6771\u4EAC\u4EAC 12", 3, false, 0, 0},
      {&digit_run, "ab\u0661\u0662\u0663x", 3, true, 2, 8},
      {&digit_run, "\u0967\u0968" "12\uFF11\u6771", 4, true, 0, 11},
      {&digit_run, "1\u00E92", 2, false, 0, 0},
      {&digit_run, pad + "\U0001D7CF\U0001D7D0" + "7", 3, true, 61, 70},
      // The length counts bytes: a character of four bytes makes a run of four.
      {&digit_run, pad + "\U0001D7CF" + "\xFF" + "12", 3, true, 61, 65},
      {&digit_run, pad + "\U0001D7CF" + "\xFF" + "12", 5, false, 0, 0},
      {&digit_run, "12\xD9\xA1" "3\xD9", 3, true, 0, 5},
      {&digit_run, "9\xD9", 2, false, 0, 0},
      {&digit_run, std::string(70, '5') + "\u0665", 71, true, 0, 72},
      {&space_run, "a\u00A0\u3000 \u2003b", 4, true, 1, 10},
      {&space_run, "a\u0661 \u200B b", 2, false, 0, 0},
  };
  for (const auto& c : cases) {
    std::size_t start = 0;
    std::size_t end = 0;
    const bool found = c.run->find_run(c.text, 0, c.length, start, end);
    EXPECT_EQ(found, c.found) << c.text;
    if (!found || !c.found) continue;
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
}

TEST(RegexPrefilter, WindowsOverDigitsAndWhiteSpaceOfOtherScriptsFindWhatPlainSearchesFind) {
  std::vector<std::string> patterns;
  for (const auto& rule : engine::builtin_rules()) patterns.push_back(rule.pattern);
  for (const char* p : {R"(\d{3})", R"([\d\s]{6,})", R"(\s{2})", R"([^\S\n]{3}x)", R"(\p{Nd}{4})", R"([^\D]{2}-)"}) {
    patterns.emplace_back(p);
  }
  // Digits of two, three and four bytes (one only recently in Unicode), white space of every
  // length, letters of other scripts, and ill-formed bytes.
  static constexpr std::string_view parts[] = {
      "0", "12", "4111 1111 1111 1111", "192.168.", "+41 ", "-", ".", " ", "\n", "(", ")", "CH93 ", "756.", "a",
      "\u0661", "\u0662\u0663", "\u0967", "\uFF11", "\U0001D7CF", "\U00011F51", "\u07C1", "\u00A0", "\u2003",
      "\u3000", "\u1680", "\u180E", "\u0085", "\u2028", "\u6771\u4EAC", "\u0416", "\u00E9", "\U0001F600",
      "\xFF", "\xD9", "\xE0\xA5"};
  corpora::Random rng(23);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string text;
    const std::size_t pieces = i < 390 ? rng.below(40) : 3000;
    for (std::size_t k = 0; k < pieces; ++k) text += rng.pick(parts);
    texts.push_back(std::move(text));
  }
  for (const auto& pattern : patterns) {
    const Regex re = compile_ok(pattern);
    for (const auto& text : texts) {
      ASSERT_EQ(collect(re, text, false), collect(re, text, true)) << pattern << " on " << text.substr(0, 300);
    }
  }
}

// A run that holds fewer digits than the pattern needs there gives no window, unless it holds a
// character beyond ASCII; a match may still start in it ahead of a later run.
std::vector<std::pair<std::size_t, std::size_t>> windows_of(const Prefilter& prefilter, std::string_view text) {
  Prefilter::Memo memo;
  std::vector<std::pair<std::size_t, std::size_t>> windows;
  std::size_t first = 0;
  std::size_t last = 0;
  for (std::size_t from = 0; from <= text.size() && prefilter.next_window(text, from, first, last, memo);
       from = last + 1) {
    windows.emplace_back(first, last);
  }
  return windows;
}

// A witness followed by what no match holds right after it gives no window; white space that may
// come first is passed over, up to a bound past which the window stays.
TEST(RegexPrefilter, WitnessesFollowedByWhatNoMatchHoldsThereGiveNoWindow) {
  const auto prefilter = Prefilter::analyse(R"("\s*:)");
  ASSERT_TRUE(prefilter);
  const std::string far = "\"" + std::string(70, ' ') + "x";
  struct Case {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
  };
  const Case cases[] = {
      {R"({"a":"b","c" : 1, "d"})", {{3, 3}, {11, 11}}},
      {"\"\t\n :\"", {{0, 0}}},
      {"\"", {}},
      {"\"   ", {}},
      {far, {{0, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_of(*prefilter, c.text), c.windows) << c.text;
}

TEST(RegexPrefilter, WitnessesFollowedByWhatNoMatchHoldsThereLoseNoMatch) {
  const char* patterns[] = {R"(\w+"\s*:\s*")",          R"((?i)\b(auth(?:orization)?|key)\b\s*[:=])",
                            R"((?i)(?:ab|abcd)\s*=)",       R"((?:x|yy)\s{0,3}:)",
                            R"((?i)key[ ]*[:=]\S)",         R"(AKIA[0-9A-Z]{4})"};
  for (const char* pattern : patterns) {
    EXPECT_NE(RegexAccess::prefilter_plan(compile_ok(pattern)).find("; then: "), std::string::npos) << pattern;
  }
  static constexpr std::string_view parts[] = {
      "\"", "a", "x", "yy", "y", ":", "=", " ", "\t", "\n", "auth", "AUTHORIZATION", "Authorization", "orization",
      "key", "KEY", "ab", "AB", "abcd", "ABcD", "AKIA", "Q7", "\u00A0", "\u2028", "\u0085", "\u212A", "\u00E9",
      std::string_view("                                                                      ")};
  std::vector<std::string> texts = {"key", "key ", "auth", "\"", "abcd", "\"\u00A0:"};
  add_pieced_texts(texts, 31, parts, 800, 40, 3000);
  expect_windows_lose_no_match(patterns, texts);
}

TEST(RegexPrefilter, RunsWithTooFewDigitsGiveNoWindowAndLoseNoMatch) {
  const char* patterns[] = {R"(\d{2}[ -]?\d{2}[ -]?\d{2})", R"([ -]{0,4}(?:\d[ -]?){5})", R"(\+?(?:\d\d ?){3}x)",
                            R"((^|[^0-9])(?:\(?\d{2}\)? ?){3})", R"([a-z]{1,3}=(?:\d[ -]?){4})",
                            R"((?:\d[/:]?){7})"};
  for (const char* pattern : patterns) {
    EXPECT_NE(RegexAccess::prefilter_plan(compile_ok(pattern)).find(" digits"), std::string::npos) << pattern;
  }
  static constexpr std::string_view parts[] = {"1", "12", "123", "0", "9", "4567", "8", " ", "  ", "-", "+", "(", ")",
                                               "/", ":", "x", "a", "=", "\n", "\u0661", "\uFF12", "\u00A0", "\u00E9"};
  std::vector<std::string> texts = {"1 2 3 4 5", "12 34 5", "12 34 56", "(12) 34 5", "ab= 1 2-34", "- - 1 2 3 4 5 x",
                                    "1\u0661 2 3 4 5 6"};
  add_pieced_texts(texts, 29, parts, 600, 50, 4000);
  expect_windows_lose_no_match(patterns, texts);
}

// A run that holds fewer of the sign the pattern needs there than it needs gives no window.
TEST(RegexPrefilter, RunsWithTooFewOfTheirSignGiveNoWindowAndLoseNoMatch) {
  const auto ipv4 = Prefilter::analyse(R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)");
  ASSERT_TRUE(ipv4);
  EXPECT_EQ(windows_of(*ipv4, "AppleWebKit/605.1.15 from 10.0.0.1, 1.2.3.4.5"),
            (std::vector<std::pair<std::size_t, std::size_t>>{{26, 27}, {36, 38}}));
  EXPECT_EQ(windows_of(*ipv4, "1234.567.89 1.2.3"), (std::vector<std::pair<std::size_t, std::size_t>>{}));
  const char* patterns[] = {R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[0-9a-f]{4}\b)",
                            R"((?:\d{2}:){2,3}\d{2})", R"(\d(?:\.\d|\.\.){2})", R"([a-z]{1,3}=(?:\d[ -]?){4})"};
  for (const char* pattern : patterns) {
    EXPECT_NE(RegexAccess::prefilter_plan(compile_ok(pattern)).find(" of ["), std::string::npos) << pattern;
  }
  static constexpr std::string_view parts[] = {"1", "12", "123", "1234", ".", "..", ":", "-", "a", "f", "abcd", "x=",
                                               " ", "\n", "\u0661", "\uFF12", "\u00E9"};
  std::vector<std::string> texts = {"1.2.3.4", "1.2.3", "12:34:56", "12:34", "1..2.3", "1.2..", "ab=1-2 3"};
  add_pieced_texts(texts, 37, parts, 600, 50, 4000);
  expect_windows_lose_no_match(patterns, texts);
}

// Sixteen megabytes of text on which a search that read the rest of the text once per window or
// per match could not finish: the counts are those of linear searches.
TEST(RegexPrefilter, HostileTextsOfManyWindowsAreCountedInFull) {
  const std::size_t size = std::size_t{16} << 20;
  // A window at every short run of base64, and one line start in the whole text.
  const Regex k8s = compile_ok(R"((?m)^\s*[A-Za-z0-9_]+:\s*[A-Za-z0-9+/=]{12,}\s*$)");
  std::string lines;
  while (lines.size() < size) lines += " a: aaaaaaaaaaaa";
  EXPECT_EQ(k8s.count(lines), 0u);
  lines += "\nk: AAAAAAAAAAAAAAAA\n";
  EXPECT_EQ(k8s.count(lines), 1u);
  // One run through the whole text, a match every sixteen bytes of it.
  const Regex sixteen = compile_ok(R"([a-z]{16})");
  EXPECT_EQ(sixteen.count(std::string(size, 'a')), size / 16);
}

TEST(RegexPrefilter, FoldedWitnessesAreNotTrustedOnTextsWithCharactersFoldingToAscii) {
  // KELVIN SIGN is k and LONG S is s under (?i); a literal search for "key" or "secret" would
  // miss them.
  const Regex re = compile_ok(R"((?i)\b(key|secret)\b)");
  EXPECT_EQ(re.count("a \u212Aey b"), 1u);
  EXPECT_EQ(re.count("\u017Fecret"), 1u);
  EXPECT_EQ(re.count("\u212A\u212A key"), 1u);
}

TEST(RegexPrefilter, FactsKeptThroughAReplacementTakeInTheInsertedText) {
  const Regex key = compile_ok(R"((?i)\bkey\b)");
  const struct {
    const char* pattern;
    const char* replacement;
  } cases[] = {{"X", "\u212Aey"}, {"(X)", "$1 \u212Aey"}};
  for (const auto& c : cases) {
    const Regex re = compile_ok(c.pattern);
    TextFacts facts;
    std::string out;
    ASSERT_TRUE(re.replace_all_into("a X b", c.replacement, out, facts).changed);
    std::uint64_t n = 0;
    key.for_each_match(out, facts, [&](const Match&) { return ++n, true; });
    EXPECT_EQ(n, 1u) << c.replacement;
  }
}

TEST(RegexPrefilter, ReplaceIntoCopiesOnlyWhenTheTextChanges) {
  const Regex re = compile_ok(R"((token)=(\S+))");
  TextFacts facts;
  std::string out = "untouched";
  auto same = re.replace_all_into("token=<SECRET> token=<SECRET>", "$1=<SECRET>", out, facts);
  EXPECT_EQ(same.count, 2u);
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(out, "untouched");
  facts.reset();
  auto changed = re.replace_all_into("token=<SECRET> token=abc!", "$1=<SECRET>", out, facts);
  EXPECT_EQ(changed.count, 2u);
  EXPECT_TRUE(changed.changed);
  EXPECT_EQ(out, "token=<SECRET> token=<SECRET>");
}

TEST(RegexPrefilter, ReplaceIntoAReusedBufferTakesTheRoomOfOneText) {
  // A buffer that last held a text a little shorter is grown to the new text, not to twice its room.
  const Regex re = compile_ok("b");
  const std::string text(std::size_t{1} << 20, 'b');
  TextFacts facts;
  std::string out(text.size() - 1, 'x');
  out.clear();
  ASSERT_TRUE(re.replace_all_into(text, "c", out, facts).changed);
  EXPECT_LT(out.capacity(), text.size() + text.size() / 8);
}

}  // namespace
}  // namespace mv::regex
