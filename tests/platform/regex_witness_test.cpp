#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/builtin_rules.hpp"
#include "engine/normalizer_table.hpp"
#include "platform/regex/prefilter.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/regex/witness_index.hpp"
#include "platform/regex/witness_set.hpp"
#include "support/compile_ok.hpp"
#include "support/corpora.hpp"

namespace mv::regex {
namespace {

using test::compile_ok;
using test::members_of;

using detail::RegexAccess;
using detail::WitnessIndex;

// Every start of one of the member's witness literals, found byte by byte.
std::vector<std::size_t> starts_in(const Regex& re, std::string_view text) {
  std::vector<std::size_t> out;
  const auto* literals = RegexAccess::prefilter(re)->witness_literals();
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const auto& literal : *literals) {
      if (literal.matches_at(text, at)) {
        out.push_back(at);
        break;
      }
    }
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> spans(const Regex& re, std::string_view text, TextFacts* facts) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  auto visit = [&](const Match& m) {
    out.emplace_back(m.start(), m.end());
    return true;
  };
  if (facts) re.for_each_match(text, *facts, visit);
  else re.for_each_match(text, visit);
  return out;
}

// The expressions of the built-in rules and normalizers.
const std::vector<Regex>& catalogue() {
  static const auto* regexes = [] {
    auto* out = new std::vector<Regex>();
    for (const auto& row : engine::detail::normalizer_table()) out->push_back(compile_ok(row.pattern));
    for (const auto& rule : engine::builtin_rules()) out->push_back(compile_ok(rule.pattern));
    return out;
  }();
  return *regexes;
}

std::vector<std::string> corpus_texts(std::size_t bytes) {
  return {corpora::mixed_log(31, bytes), corpora::mixed_log(32, bytes, true), corpora::config_dump(33, bytes),
          corpora::key_words(34, bytes / 2), corpora::csv_export(35, bytes / 2), corpora::single_line(36, bytes / 2)};
}

TEST(RegexWitness, OneScanFindsTheWitnessesThatEachMemberWouldFind) {
  const auto members = members_of(catalogue());
  const auto set = WitnessSet::build(members);
  std::size_t shared = 0;
  const auto texts = corpus_texts(40'000);
  for (const auto& text : texts) {
    WitnessIndex index(set);
    for (const Regex* re : members) {
      const auto* listed = index.positions(RegexAccess::serial(*re), text);
      if (!listed) continue;
      ++shared;
      EXPECT_EQ(*listed, starts_in(*re, text)) << RegexAccess::prefilter_plan(*re);
    }
  }
  // The keyword lists, the vendor prefixes and the like share the scan.
  EXPECT_GE(shared, texts.size() * 20);
}

// Long witnesses share their first bytes with near misses that differ further on: in case, in a
// byte, or by ending with the text.
TEST(RegexWitness, LongWitnessesAreListedOnlyWhereTheyStandWhole) {
  std::vector<Regex> regexes;
  for (const char* pattern : {"-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----",
                              "(?i)convertto-securestring", "(?i)abcdefghij(?-i)KLMNOP", "ABCDEFGHIJKLmnop",
                              "https://hooks.slack.com/services/", "https://hooks.slack.com", "(?i)endpoint="}) {
    regexes.push_back(compile_ok(pattern));
  }
  const char* pieces[] = {"-----BEGIN RSA PRIVATE KEY-----", "-----BEGIN RSA PUBLIC KEY-----",
                          "-----BEGIN rsa PRIVATE KEY-----", "-----BEGIN PGP PRIVATE KEY BLOCK-----",
                          "ConvertTo-SecureString", "CONVERTTO-SECURESTRINx", "convertto-securestrin",
                          "aBcDeFgHiJKLMNOP", "abcdefghijklmnop", "ABCDEFGHIJKLmnop", "ABCDEFGHIJKLMnop",
                          "https://hooks.slack.com/services/T0", "https://hooks.slack.com/service",
                          "https://hooks.slack.co", "ENDPOINT=", "endpoint:"};
  std::string text;
  for (int round = 0; round < 40; ++round) {
    for (const char* piece : pieces) text.append(piece).append(round % 3 == 0 ? "" : " ");
  }
  for (const std::string& t : {text, text + "-----BEGIN PGP PRIVATE KEY BLO", text + "convertto-securestring"}) {
    WitnessIndex index(WitnessSet::build(members_of(regexes)));
    for (const Regex& re : regexes) {
      const auto* listed = index.positions(RegexAccess::serial(re), t);
      ASSERT_NE(listed, nullptr) << RegexAccess::prefilter_plan(re);
      EXPECT_EQ(*listed, starts_in(re, t)) << RegexAccess::prefilter_plan(re);
      EXPECT_FALSE(listed->empty()) << RegexAccess::prefilter_plan(re);
    }
  }
}

TEST(RegexWitness, PositionsAfterAReplacementAreThoseOfTheNewText) {
  const auto members = members_of(catalogue());
  const auto set = WitnessSet::build(members);
  const std::string replacements[] = {"<SECRET>", "", "token=ghp_"};
  std::size_t checked = 0;
  for (const auto& text : corpus_texts(6'000)) {
    for (const Regex* stage : members) {
      for (const auto& piece : replacements) {
        // Every match of one member replaced, as a stage does; every member's positions in the
        // new text checked.
        WitnessIndex index(set, 0);
        const Regex* reader = nullptr;
        for (const Regex* re : members) {
          if (index.positions(RegexAccess::serial(*re), text)) {
            reader = re;
            break;
          }
        }
        ASSERT_NE(reader, nullptr);
        std::string out;
        std::size_t copied = 0;
        stage->for_each_match(text, [&](const Match& m) {
          index.note_replacement(m.start(), m.end(), piece.size());
          out.append(text, copied, m.start() - copied).append(piece);
          copied = m.end();
          return true;
        });
        if (copied == 0) continue;
        out.append(text, copied);
        index.replaced(out);
        for (const Regex* re : members) {
          if (re == reader) continue;
          const auto* listed = index.positions(RegexAccess::serial(*re), out);
          if (!listed) continue;
          ++checked;
          ASSERT_EQ(*listed, starts_in(*re, out)) << RegexAccess::prefilter_plan(*re);
        }
      }
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(RegexWitness, AStageAfterAChangeFindsTheWitnessesTheChangeMadeOrMoved) {
  // Plenty of text around, so that the positions are kept rather than left to each search.
  const std::string pad(4000, '.');
  const struct {
    const char* text;
    const char* first;
    const char* replacement;
    const char* second;
  } cases[] = {
      {"XQ", "XQ", "<SECRET>", "(?i)secret"},                  // inside the piece
      {"XQen", "XQ", "tok", "(?i)token"},                      // across the piece's end
      {"secZZret", "ZZ", "", "secret"},                        // joined where the match was
      {"ghp_1 ZZ", "ZZ", "", "ghp_"},                          // before the piece: kept
      {"AAAA ................................ ghp_1", "AAAA", "", "ghp_"},                // moved nearer
      {"AB ................................ ghp_1", "AB", "AAAAAAAAAAAAAAAAAAAA", "ghp_"},  // moved further
      {"AB ghp_1 CD ................................ sk_live_x", "AB|CD", "", "ghp_|sk_live_"},
      {"api_kQQ", "QQ", "ey=", "(?i)api_key"},
  };
  for (const auto& c : cases) {
    const std::string text = pad + c.text + pad;
    std::vector<Regex> regexes;
    regexes.push_back(compile_ok(c.first));
    regexes.push_back(compile_ok(c.second));
    TextFacts facts;
    facts.use_witnesses(WitnessSet::build(members_of(regexes)));
    // The first stage's search reads the text for both.
    std::string out;
    ASSERT_TRUE(regexes[0].replace_all_into(text, c.replacement, out, facts).changed) << c.text;
    EXPECT_EQ(spans(regexes[1], out, &facts), spans(regexes[1], out, nullptr)) << c.text;
    EXPECT_FALSE(spans(regexes[1], out, nullptr).empty()) << c.text;
  }
}

TEST(RegexWitness, AMemberWithWitnessesEverywhereSearchesOnItsOwn) {
  std::vector<Regex> regexes;
  regexes.push_back(compile_ok("(?i)token"));
  regexes.push_back(compile_ok("(?i)secret"));
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "token ";
  text += "secret";
  WitnessIndex index(WitnessSet::build(members_of(regexes)));
  EXPECT_EQ(index.positions(RegexAccess::serial(regexes[0]), text), nullptr);
  const auto* secret = index.positions(RegexAccess::serial(regexes[1]), text);
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(*secret, std::vector<std::size_t>{text.size() - 6});
  TextFacts facts;
  facts.use_witnesses(WitnessSet::build(members_of(regexes)));
  EXPECT_EQ(spans(regexes[0], text, &facts).size(), 4000u);
}

// After a stage that replaces too much to follow, the text is read again for the members still
// to ask, but a lone one searches on its own; either way they find what is there.
TEST(RegexWitness, AfterTooManyReplacementsOnlySeveralMembersStillToAskHaveTheTextReadAgain) {
  std::vector<Regex> regexes;
  regexes.push_back(compile_ok("ABC"));
  regexes.push_back(compile_ok("ghp_"));
  regexes.push_back(compile_ok("sk_live_"));
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "ABC" + std::string(37, '.');
  text += "ghp_1 sk_live_x";
  const std::string out = regexes[0].replace_all(text, "");
  const auto set = WitnessSet::build(members_of(regexes));
  for (const bool ghp_asked_before : {false, true}) {
    WitnessIndex index(set);
    ASSERT_NE(index.positions(RegexAccess::serial(regexes[0]), text), nullptr);
    if (ghp_asked_before) {
      ASSERT_NE(index.positions(RegexAccess::serial(regexes[1]), text), nullptr);
    }
    regexes[0].for_each_match(text, [&](const Match& m) {
      index.note_replacement(m.start(), m.end(), 0);
      return true;
    });
    index.replaced(out);
    const auto* sk = index.positions(RegexAccess::serial(regexes[2]), out);
    if (ghp_asked_before) {
      EXPECT_EQ(sk, nullptr);
    } else {
      ASSERT_NE(sk, nullptr);
      EXPECT_EQ(*sk, starts_in(regexes[2], out));
    }
  }
  for (std::size_t asked : {1u, 2u}) {
    TextFacts facts;
    facts.use_witnesses(set);
    for (std::size_t i = 1; i < asked; ++i) spans(regexes[i], text, &facts);
    std::string replaced;
    ASSERT_TRUE(regexes[0].replace_all_into(text, "", replaced, facts).changed);
    for (std::size_t i = asked; i < regexes.size(); ++i) {
      EXPECT_EQ(spans(regexes[i], replaced, &facts), spans(regexes[i], replaced, nullptr)) << asked;
    }
  }
}

// Every member of the catalogue in turn replaces its matches, each seeing the text the ones
// before it left, with facts that keep the set's positions.
std::string run_stages(const std::vector<Regex>& stages, const std::shared_ptr<const WitnessSet>& set,
                       std::string text) {
  TextFacts facts;
  facts.use_witnesses(set);
  std::string spare;
  for (const auto& stage : stages) {
    if (stage.replace_all_into(text, "<SECRET>", spare, facts).changed) text.swap(spare);
  }
  return text;
}

TEST(RegexWitness, ThreadsShareSetsAndScanWithTheirOwnScratch) {
  const auto& stages = catalogue();
  const std::vector<const Regex*> all = members_of(stages);
  const std::vector<const Regex*> half(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2));
  const std::shared_ptr<const WitnessSet> sets[] = {WitnessSet::build(all), WitnessSet::build(half)};
  const std::string text = corpora::mixed_log(41, 30'000);
  const std::string expected = run_stages(stages, nullptr, text);
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread alternates between the two sets, so its scratch serves both.
      for (std::size_t round = 0; round < 4 && got[t].empty(); ++round) {
        const std::string out = run_stages(stages, sets[(t + round) % 2], text);
        if (out != expected) got[t] = "round " + std::to_string(round) + " differs";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& g : got) EXPECT_EQ(g, "");
}

}  // namespace
}  // namespace mv::regex
