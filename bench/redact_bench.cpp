// Throughput of redact_text on a generated mixed log corpus.
//
//   mv_bench          10 MB texts (ASCII and non-ASCII), best of three, and single log lines
//   mv_bench --short  smaller texts, best of two, for CI

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"

namespace {

// splitmix64: the same corpus on every machine and every run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view hex = "0123456789abcdef";

std::string random_chars(Random& rng, std::string_view alphabet, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(alphabet[rng.below(alphabet.size())]);
  return out;
}

std::string digits(Random& rng, std::size_t n) { return random_chars(rng, "0123456789", n); }

constexpr std::string_view levels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
constexpr std::string_view services[] = {"api", "worker", "scheduler", "auth", "billing", "gateway"};
constexpr std::string_view ascii_words[] = {"request", "completed", "user", "session", "started", "cache",
                                            "miss",    "retrying",  "queue", "job",    "timeout", "connection",
                                            "closed",  "upstream",  "took",  "ms",     "handler", "payload"};
constexpr std::string_view other_words[] = {"Zürich",   "München", "façade",  "naïve", "東京",   "データ",
                                            "Привет",   "ошибка",  "Ελλάδα",  "😀",    "café", "straße",
                                            "Ｆｕｌｌ", "ｗｉｄｔｈ", "e\u0301t\u0301e\u0301", "ﬁle"};

// One log line: mostly plain messages, some with the secrets and personal data the rules look for.
std::string log_line(Random& rng, bool non_ascii) {
  std::string line = "2026-12-16T10:" + digits(rng, 2) + ":" + digits(rng, 2) + "." + digits(rng, 3) + "Z ";
  line += rng.pick(levels);
  line += " [";
  line += rng.pick(services);
  line += "] ";
  const std::size_t words = 4 + rng.below(10);
  for (std::size_t i = 0; i < words; ++i) {
    line += (non_ascii && rng.below(4) == 0) ? rng.pick(other_words) : rng.pick(ascii_words);
    line += ' ';
  }
  switch (rng.below(24)) {
    case 0: line += "token=ghp_" + random_chars(rng, alnum, 36); break;
    case 1: line += "aws AKIA" + random_chars(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 16); break;
    case 2: line += "from " + digits(rng, 2) + "." + digits(rng, 1) + "." + digits(rng, 3) + "." + digits(rng, 2); break;
    case 3: line += "user jane.doe" + digits(rng, 2) + "@example.com logged in"; break;
    case 4: line += "id " + random_chars(rng, hex, 8) + "-" + random_chars(rng, hex, 4) + "-4" +
                    random_chars(rng, hex, 3) + "-a" + random_chars(rng, hex, 3) + "-" + random_chars(rng, hex, 12);
            break;
    case 5: line += "call +41 44 " + digits(rng, 3) + " " + digits(rng, 2) + " " + digits(rng, 2) + " now"; break;
    case 6: line += "Authorization: Bearer " + random_chars(rng, alnum, 32); break;
    case 7: line += "db postgres://app:" + random_chars(rng, alnum, 10) + "@db.internal:5432/main"; break;
    case 8: line += "{\"password\": \"" + random_chars(rng, alnum, 12) + "\", \"user\": \"bob\"}"; break;
    case 9: line += "GET /api/items?page=" + digits(rng, 2) + "&api_key=" + random_chars(rng, alnum, 24); break;
    case 10: line += "commit " + random_chars(rng, hex, 40); break;
    case 11: line += "card 4111 1111 1111 " + digits(rng, 4) + " charged"; break;
    case 12: line += "jwt eyJhbGciOiJIUzI1NiJ9." + random_chars(rng, alnum, 24) + "." + random_chars(rng, alnum, 20); break;
    default: line += "duration=" + digits(rng, 3) + "ms status=" + digits(rng, 3); break;
  }
  return line;
}

// Lines until `bytes` are reached, or `count` lines when it is given.
std::vector<std::string> log_lines(std::uint64_t seed, std::size_t bytes, bool non_ascii, std::size_t count = 0) {
  Random rng(seed);
  std::vector<std::string> lines;
  std::size_t total = 0;
  while (count ? lines.size() < count : total < bytes) {
    lines.push_back(log_line(rng, non_ascii));
    total += lines.back().size() + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of `runs` whole-text redactions, in MB/s.
void bench_text(const char* label, const std::string& text, int runs) {
  double best = 1e300;
  std::uint32_t total = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    total = mv::engine::redact_text(text).total;
    best = std::min(best, seconds_since(start));
  }
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%-26s %8.2f MB  %8.3f s  %8.2f MB/s  %8u redactions\n", label, mb, best, mb / best, total);
}

// Each line on its own, as a followed file is redacted.
void bench_lines(const char* label, const std::vector<std::string>& lines) {
  std::uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& line : lines) total += mv::engine::redact_text(line).total;
  const double elapsed = seconds_since(start);
  std::printf("%-26s %8zu lines %7.3f s  %8.0f lines/s  %8llu redactions\n", label, lines.size(), elapsed,
              static_cast<double>(lines.size()) / elapsed, static_cast<unsigned long long>(total));
}

}  // namespace

int main(int argc, char** argv) {
  const bool short_mode = argc > 1 && std::strcmp(argv[1], "--short") == 0;
  const std::size_t small_bytes = short_mode ? 256'000 : 1'000'000;
  const std::size_t large_bytes = short_mode ? 1'000'000 : 10'000'000;
  const int runs = short_mode ? 2 : 3;
  const std::size_t line_count = short_mode ? 2'000 : 20'000;

  (void)mv::engine::active_rules();  // compile the catalogue outside the measurements

  const std::string small_ascii = join(log_lines(1, small_bytes, false));
  const std::string large_ascii = join(log_lines(1, large_bytes, false));
  const std::string large_other = join(log_lines(2, large_bytes, true));

  std::printf("redact_text throughput (%s mode)\n", short_mode ? "short" : "full");
  bench_text("ascii, small text", small_ascii, runs);
  bench_text("ascii, large text", large_ascii, runs);
  bench_text("non-ascii, large text", large_other, runs);
  bench_lines("single lines (tail path)", log_lines(3, 0, false, line_count));
  return 0;
}
