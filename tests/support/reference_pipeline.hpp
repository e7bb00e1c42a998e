/*
 * Redacts text stage by stage with plain loops, to serve as a baseline for the real pipeline.
 * redact strips zero-width characters, applies NFKC, masks CSV columns, runs the normalizers and
 * then applies the rules, threading one saturating match total through every stage. Each
 * normalizer and rule first visits its matches through each_match, then rewrites the whole text
 * before the next one runs, so a later pattern sees what earlier ones wrote.
 */
#pragma once
// The redaction pipeline written the straightforward way, for differential tests and the
// benchmark: every stage a plain loop over every match of a plain search, the normalizers
// compiled here from the same table, no prefilter, no shortcut.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/csv_masking.hpp"
#include "engine/normalizer_table.hpp"
#include "engine/redact_result.hpp"
#include "engine/saturating.hpp"
#include "engine/zero_width.hpp"
#include "platform/regex/regex.hpp"
#include "platform/regex/regex_access.hpp"
#include "platform/unicode/unicode.hpp"

namespace mv::engine::reference {

// Every match from left to right, by the plain search loop.
template <class F>
void each_match(const regex::Regex& re, std::string_view text, F&& visit) {
  // engine_for picks an engine for this regex and text; the callback returns true so the search
  // never stops early and every match is visited.
  regex::detail::RegexAccess::for_each_match(re, regex::detail::RegexAccess::engine_for(re, text), text,
                                             [&](const regex::Match& m) {
                                               visit(m);
                                               return true;
                                             });
}

inline std::uint64_t count(const regex::Regex& re, std::string_view text) {
  std::uint64_t n = 0;
  each_match(re, text, [&](const regex::Match&) { ++n; });
  return n;
}

// A replacement without '$' is appended as is; otherwise expand_template fills in groups from each
// match. The text between matches is copied from last.
inline std::string replace_all(const regex::Regex& re, std::string_view text, std::string_view replacement) {
  const bool literal = replacement.find('$') == std::string_view::npos;
  std::string out;
  std::size_t last = 0;
  each_match(re, text, [&](const regex::Match& m) {
    out.append(text.substr(last, m.start() - last));
    if (literal) out.append(replacement);
    else regex::expand_template(m, replacement, out);
    last = m.end();
  });
  out.append(text.substr(last));
  return out;
}

struct Normalizer {
  const detail::NormalizerRow* row;
  regex::Regex regex;
  std::size_t key_index;
};

inline const std::vector<Normalizer>& normalizers() {
  // Built once, on first call; the pointer is never deleted, so the list lives to the end of the
  // process.
  static const auto* list = [] {
    auto* out = new std::vector<Normalizer>();
    for (const auto& row : detail::normalizer_table()) {
      auto regex = std::move(regex::Regex::compile(row.pattern)).value();
      std::size_t key = 0;
      if (!row.key_group.empty()) {
        // An all-digit key_group is a group number ("2" gives 2); any other name is looked up in
        // the compiled regex. An empty key_group keeps 0, the whole match.
        key = row.key_group.find_first_not_of("0123456789") == std::string_view::npos
                  ? std::stoul(std::string(row.key_group))
                  : *regex.group_index(row.key_group);
      }
      out->push_back(Normalizer{&row, std::move(regex), key});
    }
    return out;
  }();
  return *list;
}

inline std::string normalize(std::string text, std::uint32_t& total) {
  for (const auto& n : normalizers()) {
    // These rows count every match as one and replace them all with the row's literal; a count of
    // 0 skips the rewrite.
    if (n.row->mode == detail::NormalizerMode::count_then_replace) {
      const std::uint64_t c = count(n.regex, text);
      if (c == 0) continue;
      add_saturating(total, c);
      text = replace_all(n.regex, text, n.row->literal);
      continue;
    }
    std::string out;
    std::size_t last = 0;
    each_match(n.regex, text, [&](const regex::Match& m) {
      // Other rows decide per match: key_test on the key group, empty when that group took no
      // part, gives a marker. An empty marker keeps the match as it was and adds nothing to the
      // total.
      const std::string_view key = m.group(n.key_index).value_or("");
      const std::string_view marker = n.row->key_test(key);
      out.append(text, last, m.start() - last);
      if (marker.empty()) {
        out.append(m.str());
      } else {
        n.row->write(m, key, marker, out);
        add_saturating(total, 1);
      }
      last = m.end();
    });
    out.append(text, last, std::string::npos);
    text = std::move(out);
  }
  return text;
}

inline std::string apply_rules(const RuleList& rules, std::string text, std::uint32_t& total) {
  for (const auto& rule : rules) {
    const std::uint64_t n = count(rule.regex, text);
    if (n == 0) continue;
    add_saturating(total, n);
    text = replace_all(rule.regex, text, rule.replacement);
  }
  return text;
}

// redact_text over the given rules, without the lock.
inline RedactResult redact(std::string_view input, const RuleList& rules) {
  // The stages run in this order, each on the output of the previous one, and the rules run last
  // over fully normalized text.
  std::string text = strip_zero_width(input, zero_width_chars);
  text = unicode::nfkc(text);
  std::uint32_t total = 0;
  text = csv_column_masking(std::move(text), total);
  text = normalize(std::move(text), total);
  text = reference::apply_rules(rules, std::move(text), total);
  return RedactResult{std::move(text), total};
}

}  // namespace mv::engine::reference
