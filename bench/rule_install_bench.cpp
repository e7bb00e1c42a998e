// Time and memory of installing many rules, each figure in a fresh process: `set_rules` with
// word rules that begin and end with \b, `set_rules` with plain literals, and a rule pack merged
// over the catalogue; then the first and the second redaction of a text that hits a few of the
// rules. Every output is checked against the text with those words replaced by hand.
//
//   mv_rule_install            10,000 rules through set_rules, a pack of 5,000
//   mv_rule_install --short    1,000 and 500, for CI
//
// Exits with 1 when an output or a count differs from the expected one.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"
#include "rules/rule_reader.hpp"
#include "rules/rule_pack_merge.hpp"
#include "rules/rule_store.hpp"
#include "support/child_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long current_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

enum class Kind { words, literals, pack };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::words: return "words";
    case Kind::literals: return "literals";
    case Kind::pack: return "pack";
  }
  return "";
}

std::string word(std::size_t i) { return "word" + std::to_string(i); }

// The words of a few rules spread over the set, in a line of log text.
struct Probe {
  std::string text;
  std::string expected;
  unsigned hits = 0;
};

Probe probe(std::size_t rules) {
  Probe p;
  const std::size_t picks[] = {0, rules / 3, rules - 1};
  for (std::size_t i : picks) {
    p.text += "user " + word(i) + " logged in; ";
    p.expected += "user <SECRET> logged in; ";
    ++p.hits;
  }
  // A longer word is no match of a \b rule, nor a word that only starts like one.
  p.text += word(rules) + "x";
  p.expected += word(rules) + "x";
  return p;
}

// In a fresh process: one install of `count` rules, its time and the memory it holds and took
// at its peak, then two redactions of the probe.
int install_child(Kind kind, std::size_t count) {
  (void)mv::engine::redact_text("compiles the catalogue and the normalizers");
  const long before_kb = current_rss_kb();
  const auto start = Clock::now();
  if (kind == Kind::pack) {
    std::vector<mv::rules::ServerRule> pack(count);
    for (std::size_t i = 0; i < count; ++i) {
      pack[i].id = "pack-" + std::to_string(i);
      pack[i].pattern = "\\b" + word(i) + "\\b";
    }
    mv::rules::apply_rule_pack(std::move(pack));
  } else {
    mv::json::Value rules = mv::json::Value::array();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string pattern = kind == Kind::words ? "\\b" + word(i) + "\\b" : word(i) + " ";
      rules.push_back({{"name", "rule-" + std::to_string(i)}, {"pattern", pattern}});
    }
    auto payload = mv::rules::read_rules_payload(mv::json::Value{{"rules", std::move(rules)}});
    if (!payload || !mv::rules::set_rules(std::move(*payload))) return 1;
  }
  const double seconds = seconds_since(start);
  const long after_kb = current_rss_kb();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  Probe p = probe(count);
  if (kind == Kind::literals) {
    // Literal rules take the word and the blank after it.
    p.text = word(0) + " " + word(count / 3) + " " + word(count - 1) + " end";
    p.expected = "<SECRET><SECRET><SECRET>end";
  }
  const auto first_start = Clock::now();
  const auto first = mv::engine::redact_text(p.text);
  const double first_seconds = seconds_since(first_start);
  const auto second_start = Clock::now();
  const auto second = mv::engine::redact_text(p.text);
  const double second_seconds = seconds_since(second_start);
  const bool same = first.redacted == p.expected && first.total == p.hits && second.redacted == first.redacted &&
                    second.total == first.total;
  std::printf("%.6f %ld %ld %ld %.6f %.6f %d\n", seconds, before_kb, after_kb, usage.ru_maxrss, first_seconds,
              second_seconds, same ? 1 : 0);
  return 0;
}

bool all_identical = true;

void bench_install(Kind kind, std::size_t count, const char* label) {
  const auto run = mv::test::run_program(mv::test::self_executable, {"--child", kind_name(kind), std::to_string(count)});
  const std::string answer = run ? run->output : "";
  double seconds = 0, first = 0, second = 0;
  long before_kb = 0, after_kb = 0, peak_kb = 0;
  int same = 0;
  if (std::sscanf(answer.c_str(), "%lf %ld %ld %ld %lf %lf %d", &seconds, &before_kb, &after_kb, &peak_kb, &first,
                  &second, &same) != 7) {
    std::printf("%-28s the child process failed\n", label);
    all_identical = false;
    return;
  }
  all_identical = all_identical && same;
  const double mb = 1024.0 / 1e6;
  std::printf("%-28s %6zu rules %7.3f s  held %7.1f MB  peak RSS %7.1f MB  redact first %7.3f ms, then %7.3f ms  %s\n",
              label, count, seconds, static_cast<double>(after_kb - before_kb) * mb, static_cast<double>(peak_kb) * mb,
              first * 1e3, second * 1e3, same ? "identical" : "DIFFERENT");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "--child") == 0) {
    const std::string kind = argv[2];
    const std::size_t count = std::strtoull(argv[3], nullptr, 10);
    if (count == 0) return 1;
    return install_child(kind == "pack" ? Kind::pack : kind == "literals" ? Kind::literals : Kind::words, count);
  }
  const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const std::size_t rules = short_mode ? 1'000 : 10'000;
  const std::size_t pack = short_mode ? 500 : 5'000;
  std::printf("rule installs, %s mode: install time, memory held after it, peak RSS of the process\n",
              short_mode ? "short" : "full");
  bench_install(Kind::words, rules, "set_rules, \\bword<i>\\b");
  bench_install(Kind::literals, rules, "set_rules, literals");
  bench_install(Kind::pack, pack, "rule pack, \\bword<i>\\b");
  if (!all_identical) std::printf("an output differs from the expected one\n");
  return all_identical ? 0 : 1;
}
