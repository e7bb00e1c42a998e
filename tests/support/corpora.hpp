/*
 * Generates test texts from a splitmix64-style generator, so that a given seed and size always
 * give the same bytes. Random supplies every choice; the helpers in corpus_detail turn its draws
 * into characters, secrets and log lines, and fill appends such pieces until the text is long
 * enough. Each public generator seeds a Random of its own and draws in a fixed order, so its
 * output depends only on its arguments. Because fill stops only after a whole piece, a text
 * usually runs a little past the requested size and never falls short of it.
 */
#pragma once
// Generated, deterministic texts for the redaction benchmark and the differential tests: the
// same bytes on every machine and every run for a given seed and size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv::corpora {

// splitmix64.
class Random {
 public:
  // The seed is the whole state, so two generators with the same seed give the same sequence.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state only ever steps by a fixed constant; each output is that stepped state passed
    // through two xor-shift-and-multiply rounds and a final xor-shift.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Reduces a draw modulo n into [0, n); n must be at least 1.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // True when a draw in [0, 100) falls below p: p of 6 is true for the values 0 to 5, p of 0 is
  // never true, and p of 100 or more is always true.
  bool percent(std::size_t p) { return below(100) < p; }
  template <std::size_t N>
  std::string_view pick(const std::string_view (&items)[N]) {
    // N is deduced from the array, so every item can be picked; an item listed twice is picked
    // twice as often.
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

namespace corpus_detail {

inline constexpr std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view upper_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr std::string_view hex = "0123456789abcdef";
inline constexpr std::string_view base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Costs one draw per character, so changing n shifts every draw made after it and with them the
// rest of the text.
inline std::string chars(Random& rng, std::string_view alphabet, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(alphabet[rng.below(alphabet.size())]);
  return out;
}

inline std::string digits(Random& rng, std::size_t n) { return chars(rng, "0123456789", n); }

// An 8-4-4-4-12 hex layout, 36 characters, with the first digit of the third group fixed to 4 and
// of the fourth group to a.
inline std::string uuid(Random& rng) {
  return chars(rng, hex, 8) + "-" + chars(rng, hex, 4) + "-4" + chars(rng, hex, 3) + "-a" + chars(rng, hex, 3) + "-" +
         chars(rng, hex, 12);
}

// INFO fills three of the six entries, so about half of the lines are INFO.
inline constexpr std::string_view levels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
inline constexpr std::string_view services[] = {"api", "worker", "scheduler", "auth", "billing", "gateway"};
inline constexpr std::string_view ascii_words[] = {
    "request", "completed", "user",     "session", "started", "cache",   "miss",    "retrying", "queue",
    "job",     "timeout",   "connection", "closed", "upstream", "took",  "ms",      "handler",  "payload",
    "for",     "the",       "with",     "from",    "order",   "shipped", "invoice", "render",   "page"};
// Multi-byte UTF-8, combining accents, fullwidth letters, a ligature and an emoji, so the NFKC
// step of the pipeline has text to change.
inline constexpr std::string_view other_words[] = {
    "Zürich", "München", "façade", "naïve", "東京",    "データ",  "Привет", "ошибка", "Ελλάδα",
    "😀",      "café",    "straße", "Ｆｕｌｌ", "ｗｉｄｔｈ", "e\u0301t\u0301e\u0301", "ﬁle",   "नमस्ते", "مرحبا"};

// A secret or personal datum of one of the kinds the rules look for.
inline std::string secret(Random& rng) {
  // Sixteen equally likely kinds; the default branch takes draw 15, and case 14 is fixed text that
  // makes no further draw.
  switch (rng.below(16)) {
    case 0: return "token=ghp_" + chars(rng, alnum, 36);
    case 1: return "aws AKIA" + chars(rng, upper_digits, 16);
    case 2: return "from 10." + digits(rng, 1) + "." + digits(rng, 3) + "." + digits(rng, 2);
    case 3: return "user jane.doe" + digits(rng, 2) + "@example.com logged in";
    case 4: return "id " + uuid(rng);
    case 5: return "call +41 44 " + digits(rng, 3) + " " + digits(rng, 2) + " " + digits(rng, 2) + " now";
    case 6: return "Authorization: Bearer " + chars(rng, alnum, 32);
    case 7: return "db postgres://app:" + chars(rng, alnum, 10) + "@db.internal:5432/main";
    case 8: return "{\"password\": \"" + chars(rng, alnum, 12) + "\", \"user\": \"bob\"}";
    case 9: return "GET /api/items?page=" + digits(rng, 2) + "&api_key=" + chars(rng, alnum, 24);
    case 10: return "commit " + chars(rng, hex, 40);
    case 11: return "card 4111 1111 1111 " + digits(rng, 4) + " charged";
    case 12: return "jwt eyJhbGciOiJIUzI1NiJ9." + chars(rng, alnum, 24) + "." + chars(rng, alnum, 20);
    case 13: return "ahv 756." + digits(rng, 4) + "." + digits(rng, 4) + "." + digits(rng, 2);
    case 14: return "iban CH93 0076 2011 6238 5295 7";
    default: return "sk_live_" + chars(rng, alnum, 24);
  }
}

inline std::string log_line(Random& rng, bool non_ascii, std::size_t secret_percent) {
  // Each line opens with a timestamp-shaped prefix whose fixed date is followed by random digits.
  std::string line = "2026-12-16T10:" + digits(rng, 2) + ":" + digits(rng, 2) + "." + digits(rng, 3) + "Z ";
  line += rng.pick(levels);
  line += " [";
  line += rng.pick(services);
  line += "] ";
  // Between 4 and 13 words, since below(10) gives 0 to 9.
  const std::size_t words = 4 + rng.below(10);
  for (std::size_t i = 0; i < words; ++i) {
    // With non_ascii, about one word in four comes from other_words; otherwise no draw beyond the
    // pick is made.
    line += (non_ascii && rng.below(4) == 0) ? rng.pick(other_words) : rng.pick(ascii_words);
    line += ' ';
  }
  // The line ends either in a secret or in a duration and status pair.
  if (rng.percent(secret_percent)) line += secret(rng);
  else line += "duration=" + digits(rng, 3) + "ms status=" + digits(rng, 3);
  return line;
}

// Appends pieces from `make` until the text holds `bytes`.
template <class F>
std::string fill(std::size_t bytes, F&& make) {
  std::string text;
  // The spare 4096 bytes leave room for the last piece, which may overshoot the requested size; a
  // size of 0 gives an empty text without any draw.
  text.reserve(bytes + 4096);
  while (text.size() < bytes) make(text);
  return text;
}

}  // namespace corpus_detail

// Log lines of a service, about 6 in 100 with a secret or personal datum.
inline std::string mixed_log(std::uint64_t seed, std::size_t bytes, bool non_ascii = false) {
  Random rng(seed);
  return corpus_detail::fill(bytes, [&](std::string& text) {
    // A secret_percent of 6 puts a secret in about 6 lines out of 100.
    text += corpus_detail::log_line(rng, non_ascii, 6);
    text += '\n';
  });
}

// Single log lines of exactly `width` bytes, as a followed file delivers them.
inline std::vector<std::string> tail_lines(std::uint64_t seed, std::size_t count, std::size_t width = 120) {
  Random rng(seed);
  std::vector<std::string> lines;
  lines.reserve(count);
  while (lines.size() < count) {
    // Each line is padded with " ok" and then cut to exactly width bytes: a 100-byte line gets
    // seven pads, reaching 121 bytes, and is cut to 120. These lines are ASCII only, so the cut
    // never splits a character.
    std::string line = corpus_detail::log_line(rng, false, 6);
    while (line.size() < width) line += " ok";
    line.resize(width);
    lines.push_back(std::move(line));
  }
  return lines;
}

// A customer export whose header names e-mail, phone, name and IBAN columns.
inline std::string csv_export(std::uint64_t seed, std::size_t bytes) {
  using namespace corpus_detail;
  Random rng(seed);
  // The header is not counted against bytes; fill produces at least bytes of rows, and the header
  // comes on top.
  std::string text = "id,full_name,email,phone,city,iban,amount,note\n";
  constexpr std::string_view names[] = {"Anna Muster", "Bob Smith", "Chloé Dubois", "Jürg Keller", "Li Wei"};
  constexpr std::string_view cities[] = {"Zürich", "Bern", "Genève", "Basel", "Lugano"};
  // Quoted notes contain commas and doubled quotes, so a CSV reader must handle quoting to find
  // the columns.
  constexpr std::string_view notes[] = {"", "paid", "\"late, reminded\"", "call back", "\"said \"\"ok\"\"\""};
  text += fill(bytes, [&](std::string& t) {
    // Columns follow the header's order; only four groups of the IBAN are drawn at random.
    t += digits(rng, 6) + "," + std::string(rng.pick(names)) + ",user" + digits(rng, 4) + "@example.com,+41 79 " +
         digits(rng, 3) + " " + digits(rng, 2) + " " + digits(rng, 2) + "," + std::string(rng.pick(cities)) +
         ",CH93 0076 2011 " + digits(rng, 4) + " " + digits(rng, 4) + " 7," + digits(rng, 3) + "." + digits(rng, 2) +
         "," + std::string(rng.pick(notes)) + "\n";
  });
  return text;
}

// Environment files, JSON settings, shell and PowerShell lines, registry exports, Terraform and
// Kubernetes snippets, as a configuration dump holds them.
inline std::string config_dump(std::uint64_t seed, std::size_t bytes) {
  using namespace corpus_detail;
  Random rng(seed);
  constexpr std::string_view env_keys[] = {"DATABASE_URL", "API_KEY", "LOG_LEVEL", "PORT", "SECRET_TOKEN",
                                           "HOME",         "EMAIL",   "WORKERS",   "TZ",   "CACHE_DIR"};
  return fill(bytes, [&](std::string& t) {
    // Ten equally likely kinds; cases 0 and 1 both write an environment line, so those make up
    // about a fifth, and draw 9 writes a comment.
    switch (rng.below(10)) {
      case 0:
      case 1: t += std::string(rng.pick(env_keys)) + "=" + chars(rng, alnum, 4 + rng.below(20)) + "\n"; break;
      case 2:
        t += "{\"user\": \"bob\", \"password\": \"" + chars(rng, alnum, 10) + "\", \"port\": " + digits(rng, 4) +
             ", \"region\": \"eu-west-1\"}\n";
        break;
      case 3: t += "export AWS_SECRET_ACCESS_KEY=\"" + chars(rng, base64, 40) + "\"\nexport PATH=/usr/bin\n"; break;
      case 4: t += "$env:GITHUB_TOKEN = \"ghp_" + chars(rng, alnum, 36) + "\"\n$env:Path = 'C:\\bin'\n"; break;
      case 5: t += "\"UserEmail\"=\"a" + digits(rng, 3) + "@b.ch\"\n\"Version\"=\"1.0\"\n"; break;
      case 6:
        t += "variable \"db_password\" {\n  type = string\n  default = \"" + chars(rng, alnum, 12) +
             "\"\n}\nvariable \"region\" {\n  default = \"eu\"\n}\n";
        break;
      // A Kubernetes-style data block whose password is a random base64 value.
      case 7: t += "data:\n  password: " + chars(rng, base64, 16) + "\n  username: YWRtaW4=\n"; break;
      case 8:
        t += "$pw = ConvertTo-SecureString \"" + chars(rng, alnum, 10) + "\" -AsPlainText -Force\n";
        break;
      default: t += "# settings for the " + std::string(rng.pick(ascii_words)) + " service, timeout: 30\n"; break;
    }
  });
}

// Long runs of digits with spaces, dashes and letters between them: the card, phone, IPv4 and
// IBAN rules try every start in them.
inline std::string digit_runs(std::uint64_t seed, std::size_t bytes) {
  using namespace corpus_detail;
  Random rng(seed);
  return fill(bytes, [&](std::string& t) {
    // Five kinds; the default branch, a line feed, ends about one piece in five.
    switch (rng.below(5)) {
      // A run of 20 to 219 digits closed by a letter.
      case 0: t += " " + digits(rng, 20 + rng.below(200)) + "x"; break;
      case 1: t += " " + digits(rng, 40) + "a "; break;
      case 2:
        // Thirty groups of 1 to 4 digits, each followed by a space or a dash, as phone and card
        // numbers are split.
        for (int i = 0; i < 30; ++i) t += digits(rng, 1 + rng.below(4)) + (rng.below(2) ? " " : "-");
        break;
      case 3:
        // Twenty groups of 1 to 3 digits, each followed by a dot, giving IPv4-like shapes.
        for (int i = 0; i < 20; ++i) t += digits(rng, 1 + rng.below(3)) + ".";
        break;
      default: t += "\n"; break;
    }
  });
}

// Keywords, separators and short values everywhere, as the keyword rules and normalizers see them.
inline std::string key_words(std::uint64_t seed, std::size_t bytes) {
  using namespace corpus_detail;
  Random rng(seed);
  constexpr std::string_view keys[] = {"token", "Secret", "password", "api_key", "auth", "key",
                                       "bearer", "passwd", "apikey",  "address", "tokens", "keys"};
  constexpr std::string_view seps[] = {"=", ": ", " = ", ":", " ", "=\"", "\": \""};
  return fill(bytes, [&](std::string& t) {
    t += rng.pick(keys);
    t += rng.pick(seps);
    // The value has 0 to 11 characters, so a keyword sometimes has an empty value.
    t += chars(rng, alnum, rng.below(12));
    // A line feed ends about one piece in eight; the rest end in a space or a comma and space,
    // half each.
    t += rng.below(8) == 0 ? "\n" : (rng.below(2) ? " " : ", ");
  });
}

// One line of `bytes` without any line feed: words, long base64 runs and digits.
inline std::string single_line(std::uint64_t seed, std::size_t bytes) {
  using namespace corpus_detail;
  Random rng(seed);
  return fill(bytes, [&](std::string& t) {
    // Base64 runs, digit runs and addresses each take one draw in eight, and words take the other
    // five.
    switch (rng.below(8)) {
      case 0: t += chars(rng, base64, 10 + rng.below(60)); break;
      case 1: t += digits(rng, 2 + rng.below(20)); break;
      case 2: t += "user" + digits(rng, 2) + "@example.com"; break;
      default: t += rng.pick(ascii_words); break;
    }
    // Every piece ends in a space, so the text never holds a line feed.
    t += ' ';
  });
}

}  // namespace mv::corpora
