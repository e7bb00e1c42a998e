// Speed of redact_text on generated corpora, beside the straightforward pipeline and a single
// memchr pass over the same text, measured in the same run; then three application logs (mixed,
// non-ASCII, no secrets) in process, through the command harness and, as a peer, with ripgrep.
//
//   mv_bench          10 MB corpora, best of three; 20,000 tail lines; a 100 MB input in a child
//                     process for its peak memory and its time against a 10 MB one in another;
//                     50 MB application logs, median of three
//   mv_bench --short  small corpora and 1 MB logs (ripgrep one round), for CI: every corpus
//                     still runs, and every output is checked against the straightforward pipeline
//
// Exits with 1 when an output differs from the straightforward pipeline's or the harness's answer
// from redact_text's.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"
#include "harness_transport.hpp"
#include "ripgrep_peer.hpp"
#include "support/app_logs.hpp"
#include "support/child_process.hpp"
#include "support/corpora.hpp"
#include "support/reference_pipeline.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Wall-clock seconds from `start` to now on the steady clock, which is not moved by changes to the
// system time.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Keeps the fastest of `runs` timings. With `runs` at zero or below it returns 1e300, which prints
// as a throughput near zero.
template <class F>
double best_seconds(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// Built on the first call and kept as a function-local static. main calls it once before any
// timing, so building the rules is never measured.
const mv::engine::RuleList& reference_rules() {
  static const auto* rules = new mv::engine::RuleList(mv::engine::init_active_rules());
  return *rules;
}

// Cleared by any mismatch in bench_corpus, bench_tail or bench_app_logs, and read by main for the
// exit code.
bool all_identical = true;

struct Corpus {
  const char* name;
  std::string text;
};

// Times redact_text `runs` times and the straightforward pipeline `reference_runs` times, then a
// memchr scan for byte 0x01 at least five times as a floor for a single pass. For example, 10 MB
// taking 0.05 s prints 200.0 MB/s.
void bench_corpus(const Corpus& c, int runs, int reference_runs) {
  mv::engine::RedactResult fast;
  mv::engine::RedactResult plain;
  const double t_fast = best_seconds(runs, [&] { fast = mv::engine::redact_text(c.text); });
  const double t_plain = best_seconds(reference_runs, [&] { plain = mv::engine::reference::redact(c.text, reference_rules()); });
  const void* found = nullptr;
  const double t_memchr = best_seconds(std::max(runs, 5), [&] { found = std::memchr(c.text.data(), 0x01, c.text.size()); });
  // A 0x01 byte anywhere in the corpus also marks the row DIFFERENT, not only a differing output
  // or count.
  const bool same = fast.redacted == plain.redacted && fast.total == plain.total && !found;
  all_identical = all_identical && same;
  const double mb = static_cast<double>(c.text.size()) / 1e6;
  std::printf("%-16s %7.2f MB %9.1f MB/s %9.1f MB/s %9.0f MB/s %9u %s\n", c.name, mb, mb / t_fast, mb / t_plain,
              mb / t_memchr, fast.total, same ? "identical" : "DIFFERENT");
}

// Redacts thousands of short lines one call at a time, so the per-call cost dominates. The
// straightforward pipeline runs only once, and it also does the line-by-line comparison.
void bench_tail(std::size_t count, int runs) {
  const auto lines = mv::corpora::tail_lines(3, count);
  std::uint64_t fast_total = 0;
  std::uint64_t plain_total = 0;
  bool same = true;
  const double t_fast = best_seconds(runs, [&] {
    fast_total = 0;
    for (const auto& line : lines) fast_total += mv::engine::redact_text(line).total;
  });
  const double t_plain = best_seconds(1, [&] {
    plain_total = 0;
    for (const auto& line : lines) {
      auto r = mv::engine::reference::redact(line, reference_rules());
      plain_total += r.total;
      // This redact_text call falls inside the straightforward timing. After the first mismatch,
      // no further lines are compared.
      if (same && r.redacted != mv::engine::redact_text(line).redacted) same = false;
    }
  });
  // Besides every line matching, the summed redaction counts of both pipelines must agree.
  same = same && fast_total == plain_total;
  all_identical = all_identical && same;
  const double n = static_cast<double>(lines.size());
  std::printf("%-16s %7zu lines %6.0f lines/s %8.0f lines/s (straightforward) %9llu %s\n", "tail, 120 B", lines.size(),
              n / t_fast, n / t_plain, static_cast<unsigned long long>(fast_total), same ? "identical" : "DIFFERENT");
}

// Takes the VmRSS line from /proc/self/status. strtol skips the spaces after "VmRSS:" and stops at
// the " kB" unit. Returns 0 when the file or line is missing.
long current_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// In a fresh process: one redaction of a mixed log of `bytes`, its time and the peak memory.
int rss_child(std::size_t bytes) {
  (void)mv::engine::active_rules();
  (void)mv::engine::redact_text("compiles the normalizers");
  // Measured after the rules and normalizers are compiled, so the baseline already holds them but
  // not the input.
  const long before_kb = current_rss_kb();
  const std::string text = mv::corpora::mixed_log(7, bytes);
  const auto start = Clock::now();
  const auto result = mv::engine::redact_text(text);
  const double seconds = seconds_since(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Exactly five space-separated fields, in the order run_child's sscanf expects. ru_maxrss is the
  // peak resident size, which includes the baseline.
  std::printf("%zu %.6f %ld %ld %u\n", bytes, seconds, before_kb, usage.ru_maxrss, result.total);
  return 0;
}

struct ChildFigures {
  double seconds = 0;
  double input_mb = 0;
  double peak_mb = 0;
  double base_mb = 0;
};

// Reruns this executable with --rss-child and parses its single output line. Any field that fails
// to parse makes the run count as failed.
bool run_child(std::size_t bytes, ChildFigures& out) {
  const auto run = mv::test::run_program(mv::test::self_executable, {"--rss-child", std::to_string(bytes)});
  if (!run) return false;
  std::size_t got = 0;
  long before_kb = 0;
  long peak_kb = 0;
  unsigned total = 0;
  if (std::sscanf(run->output.c_str(), "%zu %lf %ld %ld %u", &got, &out.seconds, &before_kb, &peak_kb, &total) != 5)
    return false;
  out.input_mb = static_cast<double>(got) / 1e6;
  // Converts kilobytes to decimal megabytes. For example, 204,800 kB becomes 209.7 MB.
  out.peak_mb = static_cast<double>(peak_kb) * 1024 / 1e6;
  out.base_mb = static_cast<double>(before_kb) * 1024 / 1e6;
  return true;
}

// Both sizes each in a fresh process, so that neither finds the other's buffers and pages ready:
// the best of `runs` such runs.
void bench_scaling(std::size_t small_bytes, int runs) {
  ChildFigures small;
  ChildFigures large;
  double t_small = 1e300;
  double t_large = 1e300;
  for (int i = 0; i < runs; ++i) {
    // The large run is always ten times the small one. One failed child ends the scaling report
    // with no figures.
    if (!run_child(small_bytes, small) || !run_child(small_bytes * 10, large)) {
      std::printf("scaling: the child process failed\n");
      return;
    }
    // Times are the minimum over runs, but the input and peak memory printed come from the last
    // run only.
    t_small = std::min(t_small, small.seconds);
    t_large = std::min(t_large, large.seconds);
  }
  // The final figure is t_large / t_small. A value of 10 means the time grew in proportion to the
  // input.
  std::printf("%-16s %7.2f MB %9.1f MB/s  time %.3f s against %.3f s for %.0f MB: %.2f times\n", "mixed, x10",
              large.input_mb, large.input_mb / t_large, t_large, t_small, static_cast<double>(small_bytes) / 1e6,
              t_large / t_small);
  // For example, a 250 MB peak for 100 MB of input prints 2.50 times. The baseline before the
  // input is shown so it can be told apart.
  std::printf("%-16s peak RSS %.1f MB for %.1f MB of input: %.2f times the input (%.1f MB before the input)\n",
              "memory", large.peak_mb, large.input_mb, large.peak_mb / large.input_mb, large.base_mb);
}

// The median of `runs` rounds of `f`, which returns its seconds or nothing when it fails.
template <class F>
std::optional<double> median_seconds(int runs, F&& f) {
  // A single failed round discards all rounds. After sorting, the element at size / 2 is taken,
  // which is index 1 for three rounds.
  std::vector<double> rounds;
  for (int i = 0; i < runs; ++i) {
    const std::optional<double> seconds = f();
    if (!seconds) return std::nullopt;
    rounds.push_back(*seconds);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

std::string throughput(double mb, std::optional<double> seconds) {
  char text[32];
  // Also covers a ripgrep time that subtracting the start-up left at zero or below.
  if (!seconds || *seconds <= 0) return "-";
  std::snprintf(text, sizeof text, "%.1f MB/s", mb / *seconds);
  return text;
}

std::string non_ascii_share(const std::string& text) {
  std::size_t count = 0;
  // c >> 7 is 1 exactly for bytes 0x80 and above, so this counts UTF-8 bytes, not characters.
  for (unsigned char c : text) count += c >> 7;
  char share[16];
  std::snprintf(share, sizeof share, "%.0f%%", 100.0 * static_cast<double>(count) / static_cast<double>(text.size()));
  return share;
}

// The application logs, each measured three ways: redact_text in this process, a whole-text
// request to the command harness, and ripgrep over the same bytes in a file, `peer_runs` rounds.
void bench_app_logs(std::size_t bytes, int peer_runs) {
  using mv::corpora::AppLog;
  const auto rg = mv::bench::RipgrepPeer::find();
  std::printf("application logs, median of three rounds (ripgrep: %s), single thread, MB/s of the log's bytes:\n",
              peer_runs == 3 ? "the same" : "one round");
  std::printf("  in process: redact_text, checked against the straightforward pipeline\n");
  std::printf("  harness:    command_harness, one redact request with the whole text, from its first byte written\n"
              "              to the answer's last byte read (start-up excluded), checked against redact_text's answer\n");
  const std::string folder = std::filesystem::temp_directory_path().string();
  const std::string empty_file = folder + "/mv-bench-" + std::to_string(getpid()) + "-empty.log";
  std::ofstream(empty_file).close();
  // ripgrep's fixed start-up is the median time on an empty file, subtracted from each log's
  // timing below. If rg fails here, its column is skipped for every log.
  const auto start_up = rg ? median_seconds(peer_runs, [&] { return rg->seconds(empty_file); }) : std::nullopt;
  std::filesystem::remove(empty_file);
  const bool peer_ok = start_up.has_value();
  const double rg_start_up = start_up.value_or(0);
  if (rg) {
    std::printf("  ripgrep:    %s, %s\n", rg->version().c_str(), rg->command_text().c_str());
    std::printf("              (the 31 catalogue patterns, default engine, line by line; its start-up on an empty\n"
                "              file, %.1f ms, subtracted); a peer timing only, its output is not the same redaction\n",
                rg_start_up * 1e3);
    if (!peer_ok) std::printf("              rg fails on an empty file; its column is skipped\n");
  } else {
    std::printf("  ripgrep:    rg is not installed; its column is skipped\n");
  }
  std::printf("%-14s %9s %9s %14s %14s %14s %10s %s\n", "corpus", "size", "non-ASCII", "in process", "harness",
              "ripgrep", "redactions", "check");

  struct Log {
    const char* name;
    AppLog kind;
    std::uint64_t seed;
  };
  // Fixed seeds give the same logs on every run, so figures stay comparable.
  const Log logs[] = {{"mixed", AppLog::mixed, 21}, {"non-ASCII", AppLog::non_ascii, 22}, {"no secrets", AppLog::clean, 23}};
  for (const auto& log : logs) {
    const std::string text = mv::corpora::app_log(log.seed, bytes, log.kind);
    const double mb = static_cast<double>(text.size()) / 1e6;

    mv::engine::RedactResult fast;
    // `fast` keeps the last round's result, which is the one checked and used as the harness's
    // expected answer.
    const auto in_process = median_seconds(3, [&]() -> std::optional<double> {
      const auto start = Clock::now();
      fast = mv::engine::redact_text(text);
      return seconds_since(start);
    });
    // Run once and untimed; it serves only as the check.
    const auto plain = mv::engine::reference::redact(text, reference_rules());
    bool same = fast.redacted == plain.redacted && fast.total == plain.total;
    const char* differs = same ? "" : " (in process)";

    std::optional<double> harness;
    // A fresh harness is started for each log. Its warm-up request happens inside start, before
    // any timed round.
    if (auto transport = mv::bench::HarnessTransport::start(MV_COMMAND_HARNESS)) {
      const auto expected = mv::engine::redact_answer(fast);
      bool answers_same = true;
      harness = median_seconds(3, [&]() -> std::optional<double> {
        const auto round = transport->redact(text, expected);
        if (!round) return std::nullopt;
        answers_same = answers_same && round->same;
        return round->seconds;
      });
      // Only the first source of a difference is named; an in-process mismatch keeps its label.
      if (!answers_same && same) differs = " (harness)";
      same = same && answers_same;
    }
    // A harness that failed to start or to answer a round leaves no time, and counts as a
    // mismatch.
    if (!harness) {
      if (same) differs = " (the harness did not answer)";
      same = false;
    }

    std::optional<double> peer;
    if (peer_ok) {
      // The process id in the file name keeps concurrent benchmark runs from sharing a file.
      const std::string file = folder + "/mv-bench-" + std::to_string(getpid()) + ".log";
      std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
      peer = median_seconds(peer_runs, [&] { return rg->seconds(file); });
      // Subtracting the start-up leaves ripgrep's time for the bytes alone.
      if (peer) *peer -= rg_start_up;
      std::filesystem::remove(file);
    }

    all_identical = all_identical && same;
    std::printf("%-14s %6.2f MB %9s %14s %14s %14s %10u %s%s\n", log.name, mb, non_ascii_share(text).c_str(),
                throughput(mb, in_process).c_str(), throughput(mb, harness).c_str(),
                peer_ok ? throughput(mb, peer).c_str() : "skipped", fast.total, same ? "identical" : "DIFFERENT", differs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Ignoring the signal makes a write to a closed pipe return an error, which the transport
  // reports as a failed round.
  std::signal(SIGPIPE, SIG_IGN);  // a harness that ends early fails a write, not this process
  // Checked before everything else, so a child started by run_child only redacts and prints its
  // figures.
  if (argc > 2 && std::strcmp(argv[1], "--rss-child") == 0) return rss_child(std::strtoull(argv[2], nullptr, 10));
  const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const std::size_t bytes = short_mode ? 200'000 : 10'000'000;
  const int runs = short_mode ? 2 : 3;
  const int reference_runs = short_mode ? 1 : 1;

  (void)mv::engine::active_rules();  // compile the catalogue outside the measurements
  (void)reference_rules();

  // All corpora are generated before timing, each from its own seed.
  const Corpus corpora[] = {
      {"mixed log", mv::corpora::mixed_log(1, bytes)},
      {"non-ASCII log", mv::corpora::mixed_log(2, bytes, true)},
      {"CSV export", mv::corpora::csv_export(4, bytes)},
      {"config dump", mv::corpora::config_dump(5, bytes)},
      {"adv: digits", mv::corpora::digit_runs(6, bytes)},
      {"adv: key words", mv::corpora::key_words(8, bytes)},
      {"adv: one line", mv::corpora::single_line(9, bytes)},
  };

  std::printf("redact_text, %s mode: optimised, straightforward, memchr pass; redactions\n", short_mode ? "short" : "full");
  for (const auto& c : corpora) bench_corpus(c, runs, reference_runs);
  bench_tail(short_mode ? 2'000 : 20'000, runs);
  bench_scaling(short_mode ? 1'000'000 : 10'000'000, runs);
  // ripgrep gets one round in short mode and the median of three otherwise.
  bench_app_logs(short_mode ? 1'000'000 : 50'000'000, short_mode ? 1 : 3);
  if (!all_identical) std::printf("an output differs from the straightforward pipeline\n");
  // Exits with 1 on any mismatch from the corpora, tail lines or application logs.
  return all_identical ? 0 : 1;
}
