// Growth of the engine's searches on hostile input: every built-in rule and every normalizer
// pattern meets inputs derived from its own pattern (long runs of what a repetition repeats,
// after what leads up to it, then a character that breaks the match), at 100 KB and at 1 MB;
// NFKC meets long runs of combining marks of several classes, out of canonical order.
// The 1 MB input takes about ten times as long as the 100 KB one; a search that grows with the
// square of the text reaches a hundred.
//
// Linear code does not stay at exactly 10: 1 MB no longer fits the processor's caches and each
// stage's new text takes fresh pages, which costs fast scans up to three times more per byte.
// Times are the thread's processor time, so a busy machine slows the figures less.
//
//   mv_linearity           prints the worst ratio of each pattern, marks those over the limit
//   mv_linearity --strict  also exits with 1 when a ratio is over the limit (CI runs this)

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_rules.hpp"
#include "engine/normalizers.hpp"
#include "engine/rule_stage.hpp"
#include "platform/regex/regex.hpp"
#include "platform/unicode/unicode.hpp"
#include "engine/rule.hpp"

namespace {

using namespace mv;

constexpr std::size_t small_size = 100 * 1024;
constexpr std::size_t large_size = 1024 * 1024;
// A ratio over the limit is checked once more against four times the large text: both sizes are
// past the caches, so linear code takes about four times as long and a quadratic search sixteen.
constexpr std::size_t confirm_size = 4 * large_size;
constexpr double max_confirm_ratio = 10.0;
// Ten times the text: linear searches stay between 10 and about 30, quadratic ones reach 100.
constexpr double max_ratio = 50.0;
// Timings below this are noise; the smaller run is counted as taking at least this long. A
// super-linear search already takes longer than this at 100 KB.
constexpr double floor_seconds = 0.001;

// The normalizer patterns as the engine runs them (and the inner Terraform default pattern);
// they serve here only to derive inputs; the timing runs the engine's own normalizers.
struct NamedPattern {
  std::string name;
  std::string pattern;
};
const NamedPattern normalizer_patterns[] = {
    {"env_assignment", R"re((?m)^(?P<k>[A-Za-z0-9_]+)\s*=\s*(?P<v>.+)$)re"},
    {"json_string_pair", R"re((?P<k>[A-Za-z0-9_\-]+)"\s*:\s*"(?P<v>[^"\\]*(?:\\.[^"\\]*)*))re"},
    {"query_param", R"re(([?&])([A-Za-z0-9_\-]+)=([^&#\s]+))re"},
    {"ps_env_double_quoted", R"re((?im)\$env:(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*"(?P<v>[^"]*)")re"},
    {"ps_env_single_quoted", R"re((?im)\$env:(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*'[^']*')re"},
    {"shell_export",
     R"re((?m)^\s*export\s+(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*(?:"(?P<v1>[^"]*)"|'(?P<v2>[^']*)'|(?P<v3>[^\r\n#]+))\s*$)re"},
    {"reg_string_value", R"re((?m)^\s*"(?P<k>[^"]+)"="(?P<v>[^"]*)"\s*$)re"},
    {"terraform_var_default", R"re((?s)variable\s+"(?P<name>[A-Za-z0-9_\-]+)"\s*\{[^}]*?default\s*=\s*"[^"]*"[^}]*\})re"},
    {"terraform_default", R"re(default\s*=\s*\"[^\"]*\")re"},
    {"ps_secure_string", R"re((?im)ConvertTo-SecureString\s*"[^"]+"\s*-AsPlainText\b[^\r\n]*)re"},
    {"generic_key_value",
     R"re((?i)\b(?P<k>(?:secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?|key))\b\s*(?P<sep>[:=])\s*(?P<v>(?:(?:basic|bearer|digest|negotiate|ntlm|token)[ \t]+)?[^\s,;]+))re"},
};

// A small reading of our pattern dialect, enough to take the patterns apart: literals, classes,
// escapes, groups, alternation, repetition and assertions. Each node keeps its source span.
struct Node {
  enum class Kind { literal, one_char, assertion, concat, alternation, repeat };
  Kind kind = Kind::literal;
  std::string text;  // a literal's character
  std::size_t begin = 0, end = 0;
  std::vector<Node> children;
  std::size_t min = 1, max = 1;  // repeat bounds; max == unbounded for none
  static constexpr std::size_t unbounded = static_cast<std::size_t>(-1);
};

class PatternReader {
 public:
  explicit PatternReader(std::string_view pattern) : p_(pattern) {
    // A leading flag group such as (?im) applies to every piece.
    if (p_.starts_with("(?") && p_.size() > 2 && p_[2] != ':' && p_[2] != 'P') {
      std::size_t close = p_.find(')');
      flags_ = std::string(p_.substr(0, close + 1));
      i_ = close + 1;
    }
  }

  Node read() { return alternation(); }
  const std::string& flags() const { return flags_; }

 private:
  bool at(char c) const { return i_ < p_.size() && p_[i_] == c; }

  Node alternation() {
    Node alt;
    alt.kind = Node::Kind::alternation;
    alt.begin = i_;
    alt.children.push_back(concat());
    while (at('|')) {
      ++i_;
      alt.children.push_back(concat());
    }
    alt.end = i_;
    return alt;
  }

  Node concat() {
    Node seq;
    seq.kind = Node::Kind::concat;
    seq.begin = i_;
    while (i_ < p_.size() && !at('|') && !at(')')) seq.children.push_back(repeat());
    seq.end = i_;
    return seq;
  }

  Node repeat() {
    Node atom_node = atom();
    for (;;) {
      std::size_t min = 0, max = Node::unbounded;
      if (at('*')) {
        ++i_;
      } else if (at('+')) {
        min = 1;
        ++i_;
      } else if (at('?')) {
        max = 1;
        ++i_;
      } else if (at('{') && i_ + 1 < p_.size() && std::isdigit(static_cast<unsigned char>(p_[i_ + 1]))) {
        std::size_t close = p_.find('}', i_);
        std::string inside(p_.substr(i_ + 1, close - i_ - 1));
        std::size_t comma = inside.find(',');
        min = std::stoul(inside.substr(0, comma));
        if (comma == std::string::npos) max = min;
        else if (comma + 1 < inside.size()) max = std::stoul(inside.substr(comma + 1));
        i_ = close + 1;
      } else {
        return atom_node;
      }
      if (at('?')) ++i_;  // non-greedy
      Node r;
    r.kind = Node::Kind::repeat;
      r.begin = atom_node.begin;
      r.end = i_;
      r.min = min;
      r.max = max;
      r.children.push_back(std::move(atom_node));
      atom_node = std::move(r);
    }
  }

  Node atom() {
    const std::size_t begin = i_;
    const char c = p_[i_];
    if (c == '(') {
      ++i_;
      if (p_.substr(i_).starts_with("?:")) i_ += 2;
      else if (p_.substr(i_).starts_with("?P<")) i_ = p_.find('>', i_) + 1;
      Node inner = alternation();
      ++i_;  // ')'
      inner.begin = begin;
      inner.end = i_;
      return inner;
    }
    if (c == '[') {
      std::size_t j = i_ + 1;
      if (j < p_.size() && p_[j] == '^') ++j;
      if (j < p_.size() && p_[j] == ']') ++j;
      while (p_[j] != ']') j += p_[j] == '\\' ? 2 : 1;
      i_ = j + 1;
      return span(Node::Kind::one_char, begin);
    }
    if (c == '\\') {
      const char e = p_[i_ + 1];
      i_ += 2;
      if (e == 'b' || e == 'B') return span(Node::Kind::assertion, begin);
      if (std::string_view("dswDSW").find(e) != std::string_view::npos) return span(Node::Kind::one_char, begin);
      Node lit = span(Node::Kind::literal, begin);
      lit.text = e == 'r' ? "\r" : e == 'n' ? "\n" : e == 't' ? "\t" : std::string(1, e);
      return lit;
    }
    if (c == '^' || c == '$') {
      ++i_;
      return span(Node::Kind::assertion, begin);
    }
    if (c == '.') {
      ++i_;
      return span(Node::Kind::one_char, begin);
    }
    std::size_t len = 1;
    while (i_ + len < p_.size() && (static_cast<unsigned char>(p_[i_ + len]) & 0xC0) == 0x80) ++len;
    i_ += len;
    Node lit = span(Node::Kind::literal, begin);
    lit.text = std::string(p_.substr(begin, len));
    return lit;
  }

  Node span(Node::Kind kind, std::size_t begin) const {
    Node n;
    n.kind = kind;
    n.begin = begin;
    n.end = i_;
    return n;
  }

  std::string_view p_;
  std::size_t i_ = 0;
  std::string flags_;
};

// Characters tried as members and as breakers, in order of preference.
const std::vector<std::string> candidates = {"a", "A", "0", " ", "_", "-", "x", "Z", "9", "\n", "!", "é", "\"",
                                             "'", "/", "=", ":", "@", ".", "#", "&", "?", "{", "}", ",", ";"};

class Deriver {
 public:
  explicit Deriver(const std::string& pattern) : pattern_(pattern), reader_(pattern), root_(reader_.read()) {}

  // How to build one input: what leads to a repetition, one pass of it, what breaks it, and how
  // they are laid out.
  enum class Layout { one_run, run_only, many_starts, many_broken };
  struct Recipe {
    std::string lead, unit, breaker;
    Layout layout;
    auto operator<=>(const Recipe&) const = default;
  };

  std::vector<Recipe> recipes() {
    std::set<Recipe> seen;
    std::vector<Recipe> out;
    std::vector<const Node*> path;
    collect(root_, path, seen, out);
    return out;
  }

  static std::string build(const Recipe& r, std::size_t size) {
    const std::string short_run = fill(r.unit, 8 * r.unit.size());
    switch (r.layout) {
      case Layout::one_run: return r.lead + fill(r.unit, size - std::min(size, r.lead.size())) + r.breaker;
      case Layout::run_only: return fill(r.unit, size) + r.breaker;
      case Layout::many_starts: return fill(r.lead + short_run, size) + r.breaker;
      case Layout::many_broken: return fill(r.lead + short_run + r.breaker, size);
    }
    return "";
  }

 private:
  bool matches_at_start(const Node& node, const std::string& text) {
    auto re = regex::Regex::compile(reader_.flags() + "^(?:" + pattern_.substr(node.begin, node.end - node.begin) + ")");
    if (!re) return false;
    regex::Match m;
    return re->search(text, 0, m);
  }

  // A shortest text that the node reads (the first alternative, the fewest repetitions but one).
  std::string sample(const Node& node) {
    switch (node.kind) {
      case Node::Kind::literal: return node.text;
      case Node::Kind::assertion: return "";
      case Node::Kind::one_char:
        for (const auto& c : candidates) {
          if (matches_at_start(node, c)) return c;
        }
        return "a";
      case Node::Kind::concat: {
        std::string s;
        for (const auto& child : node.children) s += sample(child);
        return s;
      }
      case Node::Kind::alternation: return node.children.empty() ? "" : sample(node.children.front());
      case Node::Kind::repeat: {
        std::string one = sample(node.children.front());
        std::string s;
        for (std::size_t n = std::max<std::size_t>(node.min, 1); n > 0; --n) s += one;
        return s;
      }
    }
    return "";
  }

  // The sample of everything the pattern reads before `target`, along the path to it.
  std::string prefix(const std::vector<const Node*>& path, const Node& target) {
    std::string s;
    const Node* inner = &target;
    std::vector<std::string> pieces;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const Node* parent = *it;
      if (parent->kind == Node::Kind::concat) {
        std::string before;
        for (const auto& child : parent->children) {
          if (&child == inner) break;
          before += sample(child);
        }
        pieces.push_back(before);
      }
      inner = parent;
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) s += *it;
    return s;
  }

  std::vector<std::string> breakers(const Node& unit) {
    std::vector<std::string> found;
    for (const auto& c : candidates) {
      if (!matches_at_start(unit, c)) found.push_back(c);
      if (found.size() == 3) break;
    }
    if (found.empty()) found.push_back("");  // nothing breaks it: the end of the text does
    return found;
  }

  static std::string fill(const std::string& unit, std::size_t size) {
    std::string s;
    if (unit.empty()) return s;
    s.reserve(size + unit.size());
    while (s.size() < size) s += unit;
    return s;
  }

  void collect(const Node& node, std::vector<const Node*>& path, std::set<Recipe>& seen, std::vector<Recipe>& out) {
    if (node.kind == Node::Kind::repeat && (node.max == Node::unbounded || node.max >= 16)) {
      const Node& child = node.children.front();
      const std::string unit = sample(child);
      const std::string lead = prefix(path, node);
      if (!unit.empty()) {
        for (const auto& brk : breakers(child)) {
          for (Layout layout : {Layout::one_run, Layout::run_only, Layout::many_starts, Layout::many_broken}) {
            Recipe r{lead, unit, brk, layout};
            if (seen.insert(r).second) out.push_back(r);
          }
        }
      }
    }
    path.push_back(&node);
    for (const auto& child : node.children) collect(child, path, seen, out);
    path.pop_back();
  }

  std::string pattern_;
  PatternReader reader_;
  Node root_;
};

double seconds(const std::function<void()>& run) {
  auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  const double start = now();
  run();
  return now() - start;
}

struct Worst {
  double ratio = 0;
  double small = 0;
  double large = 0;
  std::string input_head;
  // Set when the ratio is over the limit: 4 MB against 1 MB.
  std::optional<double> confirm_ratio;

  bool within() const { return ratio <= max_ratio || (confirm_ratio && *confirm_ratio <= max_confirm_ratio); }
};

double ratio_of(double small, double large) { return large / std::max(small, floor_seconds); }

// Times `run` on one input shape at both sizes. A ratio over the limit is measured again, up to
// five rounds, and the fastest runs count; if it stays over, the 4 MB text tells a slow moment of
// the 100 KB run from a search that grows too fast.
Worst measure(const std::function<std::string(std::size_t)>& build,
              const std::function<void(const std::string&)>& run) {
  const std::string small_input = build(small_size);
  const std::string large_input = build(large_size);
  double small = seconds([&] { run(small_input); });
  double large = seconds([&] { run(large_input); });
  for (int round = 0; round < 5 && ratio_of(small, large) > max_ratio; ++round) {
    small = std::min(small, seconds([&] { run(small_input); }));
    large = std::min(large, seconds([&] { run(large_input); }));
  }
  Worst found{ratio_of(small, large), small, large, large_input.substr(0, 40), std::nullopt};
  if (found.ratio > max_ratio) {
    const std::string confirm_input = build(confirm_size);
    found.confirm_ratio = seconds([&] { run(confirm_input); }) / std::max(large, floor_seconds);
  }
  return found;
}

// The worse of two shapes' figures: a ratio over the limit that is not confirmed counts after
// every one that is.
void keep_worse(Worst& worst, const Worst& found) {
  const bool worse = found.within() == worst.within() ? found.ratio > worst.ratio : !found.within();
  if (worse) worst = found;
}

// The worst ratio of `run` over the inputs derived from the pattern.
Worst worst_ratio(const std::string& pattern, const std::function<void(const std::string&)>& run) {
  Deriver deriver(pattern);
  Worst worst;
  for (const auto& recipe : deriver.recipes()) {
    keep_worse(worst, measure([&](std::size_t size) { return Deriver::build(recipe, size); }, run));
  }
  return worst;
}

// Text of about `size` bytes: `lead` once, then `unit` repeated.
std::string repeated(const std::string& lead, const std::string& unit, std::size_t size) {
  std::string s = lead;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  return s;
}

// Shapes of combining-mark runs for NFKC. U+0327 has class 202, U+0316 220, U+0301 and U+0308
// 230; U+0344 decomposes to U+0308 U+0301.
struct MarkShape {
  std::string name;
  std::function<std::string(std::size_t)> build;
};
const MarkShape mark_shapes[] = {
    {"one letter, U+0301 run, U+0316 run",
     [](std::size_t size) { return repeated("a" + repeated("", "\u0301", size / 2), "\u0316", size); }},
    {"one letter, U+0301 U+0316 alternating", [](std::size_t size) { return repeated("a", "\u0301\u0316", size); }},
    {"no starter, three classes cycling", [](std::size_t size) { return repeated("", "\u0301\u0316\u0327", size); }},
    {"one letter, U+0344 U+0316 alternating", [](std::size_t size) { return repeated("a", "\u0344\u0316", size); }},
    {"one letter, a blocked U+0301 run", [](std::size_t size) { return repeated("e", "\u0301", size); }},
    {"short mark runs between letters",
     [](std::size_t size) { return repeated("", "e" + repeated("", "\u0301", 16) + repeated("", "\u0316", 16), size); }},
    {"conjoining jamo", [](std::size_t size) { return repeated("", "\u1100\u1161\u11A8", size); }},
};

std::string printable(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  return text;
}

// Prints one pattern's figures; true when its worst ratio is within the limit.
bool report(const std::string& name, const Worst& worst) {
  const bool within = worst.within();
  std::cout << "  " << name << ": worst ratio " << worst.ratio << " (" << worst.small * 1e3 << " ms at 100 KB, "
            << worst.large * 1e3 << " ms at 1 MB)";
  if (worst.confirm_ratio) std::cout << ", 4 MB against 1 MB " << *worst.confirm_ratio;
  if (!within) std::cout << "  OVER THE LIMIT on input starting \"" << printable(worst.input_head) << "\"";
  std::cout << "\n";
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  const bool strict = argc > 1 && std::strcmp(argv[1], "--strict") == 0;
  bool all_within = true;
  std::cout << "built-in rules, 1 MB against 100 KB (limit " << max_ratio << "):\n";
  for (auto& rule : engine::builtin_rules()) {
    auto compiled = engine::compile_rules({rule});
    if (compiled.size() != 1) {
      std::cout << "  " << rule.name << ": does not compile\n";
      all_within = false;
      continue;
    }
    all_within &= report(rule.name, worst_ratio(rule.pattern, [&](const std::string& text) {
                           std::uint32_t total = 0;
                           engine::apply_rules(compiled, text, total);
                         }));
  }
  std::cout << "normalizers:\n";
  for (const auto& n : normalizer_patterns) {
    all_within &= report(n.name, worst_ratio(n.pattern, [](const std::string& text) {
                           std::uint32_t total = 0;
                           engine::normalize_key_values(text, total);
                         }));
  }
  std::cout << "NFKC:\n";
  (void)unicode::nfkc("\u00E9");  // reads the quick check's table outside the measurements
  for (const auto& shape : mark_shapes) {
    all_within &= report(shape.name, measure(shape.build, [](const std::string& text) {
                           static volatile std::size_t sink = 0;
                           sink = sink + unicode::nfkc(text).size();
                         }));
  }
  std::cout << (all_within ? "every search within the limit\n" : "some searches over the limit\n");
  return strict && !all_within ? 1 : 0;
}
