// The CSV line splitter and the column masking on arbitrary text, each against a plain
// re-statement of its rules written here.
//
// Properties: parse_csv_line gives the fields of the reference splitter; csv_column_masking
// gives the reference text and count; text whose first line names no column comes back byte for
// byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/csv_masking.hpp"
#include "fuzz_check.hpp"
#include "platform/unicode/unicode.hpp"

namespace {

// Splits on commas outside quotes; a doubled quote inside a quoted field gives one quote, and any
// other quote toggles the quoted state and is not kept. For example, a,"b,""c" gives a and b,"c".
// The last field is always pushed, so an empty line gives one empty field.
std::vector<std::string> reference_split(std::string_view line) {
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  fields.push_back(current);
  return fields;
}

// Splits at each LF and strips one CR before it; a last line with no LF keeps its CR. Text ending
// in LF gives no final empty line, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// trim_white_space is applied only to valid UTF-8; any other line counts as blank only when it is
// empty.
bool blank(std::string_view line) {
  return mv::unicode::is_valid_utf8(line) ? mv::unicode::trim_white_space(line).empty() : line.empty();
}

// Columns in masking order: e-mail, phone, name, card number, IBAN.
struct Column {
  std::vector<std::string_view> names;
  std::string_view marker;
};
const Column columns[] = {
    {{"email"}, "<EMAIL>"}, {{"phone"}, "<PHONE>"}, {{"name", "full_name"}, "<SECRET>"},
    {{"cc_number", "credit_card"}, "<CC>"}, {{"iban"}, "<IBAN>"},
};

std::string reference_mask(const std::string& text, std::uint32_t& total) {
  const auto lines = split_lines(text);
  // Empty text, or a first line with no comma, comes back unchanged and adds nothing to total.
  if (lines.empty() || lines[0].find(',') == std::string_view::npos) return text;
  auto header = reference_split(lines[0]);
  long index[5] = {-1, -1, -1, -1, -1};
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = ascii_lower(std::string(mv::unicode::trim_white_space(header[i])));
    for (std::size_t c = 0; c < 5; ++c) {
      for (auto n : columns[c].names) {
        // If a name appears in several header fields, the last one sets the index.
        if (name == n) index[c] = static_cast<long>(i);
      }
    }
  }
  bool any = false;
  for (long i : index) any = any || i >= 0;
  if (!any) return text;
  std::string out(lines[0]);
  // Lines are re-joined with a bare LF, so the input's CRs and any final LF are not in the output.
  for (std::size_t l = 1; l < lines.size(); ++l) {
    out += '\n';
    if (blank(lines[l])) {
      out += lines[l];
      continue;
    }
    auto fields = reference_split(lines[l]);
    for (std::size_t c = 0; c < 5; ++c) {
      // A row too short to reach a column is left unchanged there. Each masked cell adds one to
      // total, which stops at UINT32_MAX and does not wrap.
      if (index[c] >= 0 && static_cast<std::size_t>(index[c]) < fields.size()) {
        fields[static_cast<std::size_t>(index[c])] = columns[c].marker;
        if (total != UINT32_MAX) ++total;
      }
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f) out += ',';
      const std::string& field = fields[f];
      // A field that holds a comma, quote or LF is re-quoted with its inner quotes doubled; a CR
      // alone does not force quotes.
      if (field.find_first_of(",\"\n") == std::string::npos) {
        out += field;
        continue;
      }
      out += '"';
      for (char ch : field) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string_view first_line = std::string_view(text).substr(0, text.find('\n'));

  const auto fields = mv::engine::parse_csv_line(first_line);
  FUZZ_CHECK(fields == reference_split(first_line), first_line);

  // The masking runs on NFKC text, so on UTF-8 only.
  if (!mv::unicode::is_valid_utf8(text)) return 0;
  // Both counts start at 7, so the check also shows that the masking adds to total and does not
  // reset it.
  std::uint32_t total = 7;
  const std::string masked = mv::engine::csv_column_masking(text, total);
  std::uint32_t expected_total = 7;
  const std::string expected = reference_mask(text, expected_total);
  FUZZ_CHECK(masked == expected, masked + "\n--- expected ---\n" + expected);
  FUZZ_CHECK(total == expected_total, masked);
  return 0;
}
