#include "engine/csv_masking.hpp"

#include <array>
#include <optional>

#include "engine/saturating.hpp"
#include "engine/text_buffer.hpp"
#include "platform/text/ascii.hpp"
#include "platform/unicode/unicode.hpp"

namespace mv::engine {

namespace {

enum Column { email, phone, name, card_number, iban, column_count };

// Masking order of the columns and their markers.
constexpr std::array<std::string_view, column_count> column_markers = {"<EMAIL>", "<PHONE>", "<SECRET>", "<CC>",
                                                                      "<IBAN>"};

struct HeaderName {
  std::string_view name;
  Column column;
};

constexpr HeaderName header_names[] = {
    {"email", email},         {"phone", phone},     {"name", name}, {"full_name", name},
    {"cc_number", card_number}, {"credit_card", card_number}, {"iban", iban},
};

using ColumnIndexes = std::array<std::optional<std::size_t>, column_count>;

// The lines of a text: split at line feeds, a carriage return before a line feed dropped, no
// empty line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t line_end = end;
    if (line_end > start && text[line_end - 1] == '\r') --line_end;
    lines.push_back(text.substr(start, line_end - start));
    start = end + 1;
  }
  return lines;
}

// The first line as split_lines gives it, found without splitting the rest.
std::string_view first_line(std::string_view text) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return text;
  if (end > 0 && text[end - 1] == '\r') --end;
  return text.substr(0, end);
}

ColumnIndexes recognise_header(std::string_view line) {
  auto fields = parse_csv_line(line);
  trim_csv_header(fields);
  ColumnIndexes indexes;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string field = text::ascii_lower(fields[i]);
    for (const auto& header : header_names) {
      if (field == header.name) indexes[header.column] = i;  // the last field naming a column wins
    }
  }
  return indexes;
}

bool is_blank(std::string_view line) { return unicode::trim_white_space(line).empty(); }

void append_field(std::string_view field, std::string& out) {
  if (field.find_first_of(",\"\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_masked_row(std::string_view line, const ColumnIndexes& indexes, std::uint32_t& total,
                       std::string& out) {
  auto fields = parse_csv_line(line);
  for (std::size_t column = 0; column < column_count; ++column) {
    const auto& index = indexes[column];
    if (!index || *index >= fields.size()) continue;
    fields[*index] = column_markers[column];
    add_saturating(total, 1);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_field(fields[i], out);
  }
}

}  // namespace

std::vector<std::string> parse_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current.push_back('"');
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  fields.push_back(std::move(current));
  return fields;
}

void trim_csv_header(std::vector<std::string>& fields) {
  for (auto& field : fields) field = std::string(unicode::trim_white_space(field));
}

std::string csv_column_masking(std::string text, std::uint32_t& total) {
  const std::string_view header = first_line(text);
  if (text.empty() || header.find(',') == std::string_view::npos) return text;
  const ColumnIndexes indexes = recognise_header(header);
  bool any = false;
  for (const auto& index : indexes) any = any || index.has_value();
  if (!any) return text;

  const auto lines = split_lines(text);
  std::string out;
  reserve_text(out, text.size() + text.size() / 8);
  out.append(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    out.push_back('\n');
    if (is_blank(lines[i])) out.append(lines[i]);
    else append_masked_row(lines[i], indexes, total, out);
  }
  return out;
}

}  // namespace mv::engine
