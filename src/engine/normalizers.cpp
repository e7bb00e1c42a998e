#include "engine/normalizers.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/normalizer_table.hpp"
#include "engine/saturating.hpp"
#include "engine/sensitive_keys.hpp"
#include "engine/shared_witnesses.hpp"
#include "engine/text_buffer.hpp"
#include "platform/text/ascii.hpp"
#include "platform/regex/splice_on_change.hpp"
#include "platform/regex/regex.hpp"

namespace mv::engine {

namespace {

constexpr std::string_view secret_marker = "<SECRET>";
constexpr std::string_view email_marker = "<EMAIL>";
constexpr std::string_view phone_marker = "<PHONE>";

using text::ascii_lower;

using detail::NormalizerMode;
using detail::NormalizerRow;

std::string_view listed_as_written_or_sensitive(std::string_view key) {
  return sensitive_key_names().contains(key) || is_sensitive_key(key) ? secret_marker : std::string_view();
}

std::string_view listed_upper_or_sensitive(std::string_view key) {
  return listed_in_upper_case(key) || is_sensitive_key(key) ? secret_marker : std::string_view();
}

std::string_view registry_key(std::string_view key) {
  const std::string lower = ascii_lower(key);
  if (lower.find("email") != std::string::npos) return email_marker;
  if (lower.find("phone") != std::string::npos) return phone_marker;
  return listed_upper_or_sensitive(key);
}

std::string_view sensitive_only(std::string_view key) {
  return is_sensitive_key(key) ? secret_marker : std::string_view();
}

std::string_view every_key(std::string_view) { return secret_marker; }

std::string_view group(const regex::Match& match, std::string_view name) { return match.group(name).value_or(""); }

void write_env(const regex::Match&, std::string_view key, std::string_view marker, std::string& out) {
  out.append(key).append("=").append(marker);
}
void write_json(const regex::Match&, std::string_view key, std::string_view marker, std::string& out) {
  out.append(key).append("\": \"").append(marker);
}
void write_query(const regex::Match& match, std::string_view key, std::string_view marker, std::string& out) {
  out.append(match.group(1).value_or("")).append(key).append("=").append(marker);
}
void write_ps_double(const regex::Match&, std::string_view key, std::string_view marker, std::string& out) {
  out.append("$env:").append(key).append("=\"").append(marker).append("\"");
}
void write_ps_single(const regex::Match&, std::string_view key, std::string_view marker, std::string& out) {
  out.append("$env:").append(key).append("='").append(marker).append("'");
}
void write_export(const regex::Match&, std::string_view key, std::string_view marker, std::string& out) {
  out.append("export ").append(key).append("=\"").append(marker).append("\"");
}
void write_registry(const regex::Match&, std::string_view key, std::string_view marker, std::string& out) {
  out.append("\"").append(key).append("\"=\"").append(marker).append("\"");
}
void write_terraform(const regex::Match& match, std::string_view, std::string_view, std::string& out);
void write_generic(const regex::Match& match, std::string_view, std::string_view marker, std::string& out) {
  out.append(group(match, "k")).append(group(match, "sep")).append(marker);
}

constexpr auto per_match = NormalizerMode::per_match;
constexpr auto count_then_replace = NormalizerMode::count_then_replace;

constexpr NormalizerRow normalizer_rows[] = {
    {"env_assignment", R"re((?m)^(?P<k>[A-Za-z0-9_]+)\s*=\s*(?P<v>.+)$)re", per_match, "k",
     listed_as_written_or_sensitive, write_env, {}},
    {"json_string_pair", R"re((?P<k>[A-Za-z0-9_\-]+)"\s*:\s*"(?P<v>[^"\\]*(?:\\.[^"\\]*)*))re", per_match,
     "k", listed_upper_or_sensitive, write_json, {}},
    {"query_param", R"re(([?&])([A-Za-z0-9_\-]+)=([^&#\s]+))re", per_match, "2", listed_upper_or_sensitive,
     write_query, {}},
    {"ps_env_double_quoted", R"re((?im)\$env:(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*"(?P<v>[^"]*)")re",
     per_match, "k", listed_upper_or_sensitive, write_ps_double, {}},
    {"ps_env_single_quoted", R"re((?im)\$env:(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*'[^']*')re", per_match,
     "k", listed_upper_or_sensitive, write_ps_single, {}},
    {"shell_export",
     R"re((?m)^\s*export\s+(?P<k>[A-Za-z_][A-Za-z0-9_]*)\s*=\s*(?:"(?P<v1>[^"]*)"|'(?P<v2>[^']*)'|(?P<v3>[^\r\n#]+))\s*$)re",
     per_match, "k", listed_upper_or_sensitive, write_export, {}},
    {"reg_string_value", R"re((?m)^\s*"(?P<k>[^"]+)"="(?P<v>[^"]*)"\s*$)re", per_match, "k", registry_key,
     write_registry, {}},
    {"terraform_var_default",
     R"re((?s)variable\s+"(?P<name>[A-Za-z0-9_\-]+)"\s*\{[^}]*?default\s*=\s*"[^"]*"[^}]*\})re", per_match,
     "name", sensitive_only, write_terraform, {}},
    {"ps_secure_string", R"re((?im)ConvertTo-SecureString\s*"[^"]+"\s*-AsPlainText\b[^\r\n]*)re",
     count_then_replace, {}, nullptr, nullptr, R"re(ConvertTo-SecureString "<SECRET>" -AsPlainText)re"},
    {"generic_key_value",
     R"re((?i)\b(?P<k>(?:secret|api[_-]?key|token|bearer|passwd|password|auth(?:orization)?|key))\b\s*(?P<sep>[:=])\s*(?P<v>(?:(?:basic|bearer|digest|negotiate|ntlm|token)[ \t]+)?[^\s,;]+))re",
     per_match, "k", every_key, write_generic, {}},
};

// Used only inside a sensitive Terraform block: its first string default.
constexpr std::string_view terraform_default_pattern = R"re(default\s*=\s*\"[^\"]*\")re";
constexpr std::string_view terraform_default_literal = R"re(default = "<SECRET>")re";

// The patterns are constants of the build; one the engine rejects is a defect, not an input error.
regex::Regex compile_constant(std::string_view name, std::string_view pattern) {
  auto compiled = regex::Regex::compile(pattern);
  if (!compiled.ok()) throw std::logic_error("normalizer " + std::string(name) + " rejected: " + compiled.error());
  return std::move(compiled).value();
}

const regex::Regex& terraform_default() {
  static const auto* inner = new regex::Regex(compile_constant("terraform_default", terraform_default_pattern));
  return *inner;
}

void write_terraform(const regex::Match& match, std::string_view, std::string_view, std::string& out) {
  out.append(terraform_default().replace_first_literal(match.str(), terraform_default_literal));
}

struct Normalizer {
  const NormalizerRow* row;
  regex::Regex regex;
  std::size_t key_index;
};

std::size_t key_group_index(const NormalizerRow& row, const regex::Regex& regex) {
  if (row.key_group.empty()) return 0;
  if (row.key_group.find_first_not_of("0123456789") == std::string_view::npos) {
    return static_cast<std::size_t>(std::stoul(std::string(row.key_group)));
  }
  auto index = regex.group_index(row.key_group);
  if (!index) throw std::logic_error("normalizer " + std::string(row.name) + " has no key group");
  return *index;
}

// Compiled once per process and shared read-only by every redaction.
const std::vector<Normalizer>& normalizers() {
  static const auto* compiled = [] {
    auto* list = new std::vector<Normalizer>();
    for (const auto& row : normalizer_rows) {
      auto regex = compile_constant(row.name, row.pattern);
      const std::size_t key_index = key_group_index(row, regex);
      list->push_back(Normalizer{&row, std::move(regex), key_index});
    }
    terraform_default();
    return list;
  }();
  return *compiled;
}

// Each run rewrites `text` (through `spare` when the new text outgrows its buffer) and answers
// whether it changed it; matches are found in the text as it stood before the normalizer.
// Nothing is written while every rewritten match reads as it did.
bool run_per_match(const Normalizer& n, std::string& text, std::string& spare, regex::TextFacts& facts,
                   std::uint32_t& total) {
  const std::size_t size = text.size();
  regex::SpliceOnChange splice(text, spare, [size](std::string& buffer) {
    reserve_text(buffer, size + size / 16 + 64);
  });
  std::string piece;
  n.regex.for_each_match(text, facts, [&](const regex::Match& match) {
    const std::string_view key = match.group(n.key_index).value_or("");
    const std::string_view marker = n.row->key_test(key);
    if (marker.empty()) return true;
    add_saturating(total, 1);
    piece.clear();
    n.row->write(match, key, marker, piece);
    if (splice.replace(match, piece)) {
      facts.note_replacement(match.start(), match.end(), piece.size());
      facts.note_inserted(piece);
    }
    return true;
  });
  if (!splice.finish()) return false;
  facts.matches_replaced(text);
  return true;
}

// Counting and replacing in one pass gives the same count as a separate counting pass.
bool run_count_then_replace(const Normalizer& n, std::string& text, std::string& spare, regex::TextFacts& facts,
                            std::uint32_t& total) {
  const auto replaced = n.regex.replace_all_in(text, n.row->literal, spare, facts);
  add_saturating(total, replaced.count);
  return replaced.changed;
}

}  // namespace

std::span<const NormalizerRow> detail::normalizer_table() { return normalizer_rows; }

const std::vector<const regex::Regex*>& normalizer_expressions() {
  static const auto* expressions = [] {
    auto* out = new std::vector<const regex::Regex*>();
    for (const auto& n : normalizers()) out->push_back(&n.regex);
    return out;
  }();
  return *expressions;
}

void normalize_key_values_in(std::string& text, std::string& spare, std::uint32_t& total, regex::TextFacts& facts) {
  for (const auto& n : normalizers()) {
    if (n.row->mode == per_match) run_per_match(n, text, spare, facts, total);
    else run_count_then_replace(n, text, spare, facts, total);
  }
}

std::string normalize_key_values(std::string text, std::uint32_t& total) {
  std::string spare;
  regex::TextFacts facts;
  normalize_key_values_in(text, spare, total, facts);
  return text;
}

}  // namespace mv::engine
