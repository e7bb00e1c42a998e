/*
 * Turns an HTTP body's bytes into UTF-8 text. decode_body looks first for a byte-order mark, then
 * for the charset parameter of the Content-Type, and otherwise falls back to UTF-8. A label is
 * mapped through the label table to an encoding name. decode_with then picks either a decoder
 * written here or the system iconv, using the name the converted table gives. Malformed input
 * yields U+FFFD instead of an error, and an unknown or empty encoding is read as UTF-8.
 */
#include "platform/http/charset.hpp"

#include <array>
#include <cerrno>
#include <cstdint>

#include <iconv.h>

#include "platform/text/ascii.hpp"
#include "platform/unicode/utf8.hpp"

namespace mv::http {
namespace {

using text::equals_ignoring_ascii_case;
using unicode::append_utf8;

// One row of the label table: a lower-case label and the encoding name it stands for.
struct Label {
  std::string_view label;
  std::string_view encoding;
};

// Every label of the WHATWG Encoding Standard with the name of its encoding.
constexpr Label labels[] = {
    {"unicode-1-1-utf-8", "UTF-8"}, {"unicode11utf8", "UTF-8"}, {"unicode20utf8", "UTF-8"}, {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"}, {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"}, {"cp866", "IBM866"}, {"csibm866", "IBM866"}, {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"}, {"iso88592", "ISO-8859-2"}, {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"}, {"l2", "ISO-8859-2"}, {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"}, {"iso88593", "ISO-8859-3"}, {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"}, {"l3", "ISO-8859-3"}, {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"}, {"iso-8859-4", "ISO-8859-4"}, {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"}, {"iso88594", "ISO-8859-4"}, {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"}, {"l4", "ISO-8859-4"}, {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"}, {"cyrillic", "ISO-8859-5"}, {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"}, {"iso8859-5", "ISO-8859-5"}, {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"}, {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"}, {"asmo-708", "ISO-8859-6"}, {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"}, {"csisolatinarabic", "ISO-8859-6"}, {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-6-e", "ISO-8859-6"}, {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"}, {"iso8859-6", "ISO-8859-6"}, {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"}, {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"}, {"ecma-118", "ISO-8859-7"}, {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"}, {"greek8", "ISO-8859-7"}, {"iso-8859-7", "ISO-8859-7"}, {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"}, {"iso88597", "ISO-8859-7"}, {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"}, {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"}, {"csisolatinhebrew", "ISO-8859-8"}, {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"}, {"iso-8859-8-e", "ISO-8859-8"}, {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"}, {"iso88598", "ISO-8859-8"}, {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"}, {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"}, {"iso-8859-8-i", "ISO-8859-8-I"}, {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"}, {"iso-8859-10", "ISO-8859-10"}, {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"}, {"iso885910", "ISO-8859-10"}, {"l6", "ISO-8859-10"}, {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"}, {"iso8859-13", "ISO-8859-13"}, {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"}, {"iso8859-14", "ISO-8859-14"}, {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"}, {"iso-8859-15", "ISO-8859-15"}, {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"}, {"iso_8859-15", "ISO-8859-15"}, {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"}, {"koi", "KOI8-R"}, {"koi8", "KOI8-R"}, {"koi8-r", "KOI8-R"}, {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"}, {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"}, {"mac", "macintosh"}, {"macintosh", "macintosh"}, {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"}, {"iso-8859-11", "windows-874"}, {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"}, {"tis-620", "windows-874"}, {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"}, {"windows-1250", "windows-1250"}, {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"}, {"windows-1251", "windows-1251"}, {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"}, {"ascii", "windows-1252"}, {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"}, {"csisolatin1", "windows-1252"}, {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"}, {"iso-ir-100", "windows-1252"}, {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"}, {"iso_8859-1", "windows-1252"}, {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"}, {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"}, {"windows-1253", "windows-1253"}, {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"}, {"csisolatin5", "windows-1254"}, {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"}, {"iso8859-9", "windows-1254"}, {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"}, {"iso_8859-9:1989", "windows-1254"}, {"l5", "windows-1254"},
    {"latin5", "windows-1254"}, {"windows-1254", "windows-1254"}, {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"}, {"windows-1255", "windows-1255"}, {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"}, {"windows-1256", "windows-1256"}, {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"}, {"windows-1257", "windows-1257"}, {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"}, {"windows-1258", "windows-1258"}, {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"}, {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"}, {"csgb2312", "GBK"}, {"csiso58gb231280", "GBK"}, {"gb2312", "GBK"}, {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"}, {"gbk", "GBK"}, {"iso-ir-58", "GBK"}, {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"}, {"big5-hkscs", "Big5"}, {"cn-big5", "Big5"}, {"csbig5", "Big5"}, {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"}, {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"}, {"ms932", "Shift_JIS"}, {"ms_kanji", "Shift_JIS"}, {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"}, {"sjis", "Shift_JIS"}, {"windows-31j", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"}, {"csksc56011987", "EUC-KR"}, {"euc-kr", "EUC-KR"}, {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"}, {"ks_c_5601-1987", "EUC-KR"}, {"ks_c_5601-1989", "EUC-KR"}, {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"}, {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"}, {"hz-gb-2312", "replacement"}, {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"}, {"iso-2022-kr", "replacement"}, {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"}, {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"}, {"iso-10646-ucs-2", "UTF-16LE"}, {"ucs-2", "UTF-16LE"}, {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"}, {"utf-16", "UTF-16LE"}, {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// The legacy encodings decoded by the C library, with its name for each.
struct Converted {
  // The encoding name as the label table spells it; decode_with matches it exactly, case included.
  std::string_view encoding;
  // The name passed to iconv_open. Some encodings are read by a wider converter: GBK goes through
  // GB18030, and ISO-8859-8-I goes through ISO-8859-8.
  const char* iconv_name;
};
// Together with own_decoders, this covers every encoding the label table names, so the UTF-8
// fallback in decode_with is reached only for an empty or unmatched name.
constexpr Converted converted[] = {
    {"IBM866", "IBM866"},           {"ISO-8859-2", "ISO-8859-2"},   {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},   {"ISO-8859-5", "ISO-8859-5"},   {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},   {"ISO-8859-8", "ISO-8859-8"},   {"ISO-8859-8-I", "ISO-8859-8"},
    {"ISO-8859-10", "ISO-8859-10"}, {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"}, {"ISO-8859-16", "ISO-8859-16"}, {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},           {"macintosh", "MACINTOSH"},     {"windows-874", "CP874"},
    {"windows-1250", "CP1250"},     {"windows-1251", "CP1251"},     {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},     {"windows-1255", "CP1255"},     {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},     {"windows-1258", "CP1258"},     {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"GBK", "GB18030"},             {"gb18030", "GB18030"},         {"Big5", "BIG5-HKSCS"},
    {"EUC-JP", "EUC-JP"},           {"ISO-2022-JP", "ISO-2022-JP"}, {"Shift_JIS", "WINDOWS-31J"},
    {"EUC-KR", "CP949"},
};

// windows-1252 bytes 0x80 to 0x9F; the others are their own code points.
constexpr std::array<std::uint16_t, 32> windows_1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Written once for each sequence that cannot be read.
constexpr char32_t replacement_character = 0xFFFD;

// The UTF-8 decoder of the Encoding Standard: each maximal malformed subpart becomes one U+FFFD.
std::string decode_utf8(std::string_view bytes) {
  std::string out;
  // The reserve fits well-formed input. A stray byte grows to the three bytes of U+FFFD, so the
  // string may still grow.
  out.reserve(bytes.size());
  char32_t cp = 0;
  // needed counts the continuation bytes still expected and seen those read so far. lower and
  // upper bound the next continuation byte; after some leads they are narrowed for the first
  // continuation byte only.
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b < 0x80) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // After E0 the second byte must be at least A0, which excludes overlong three-byte forms.
        // After ED it must be at most 9F, which excludes the surrogates D800 to DFFF.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        // After F0 the second byte must be at least 90, which excludes overlong four-byte forms.
        // After F4 it must be at most 8F, which keeps code points at or below U+10FFFF.
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        // A stray continuation byte, or a byte from F5 to FF, each become one U+FFFD.
        append_utf8(out, replacement_character);
      }
      continue;
    }
    // A byte outside the allowed range ends the malformed subpart with one U+FFFD for the bytes so
    // far. For example, E2 41 gives U+FFFD and then A.
    if (b < lower || b > upper) {
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      append_utf8(out, replacement_character);
      --i;  // the byte starts anew
      continue;
    }
    // Only the first continuation byte has a narrowed range; later ones take 80 to BF.
    lower = 0x80;
    upper = 0xBF;
    // For example, E2 82 AC: cp starts as 0x2, becomes 0x82, then 0x20AC, which is written as
    // U+20AC after the second continuation byte.
    cp = cp << 6 | (b & 0x3F);
    if (++seen == needed) {
      append_utf8(out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  // A sequence cut off by the end of the input adds one more U+FFFD.
  if (needed != 0) append_utf8(out, replacement_character);
  return out;
}

// Pairs bytes into 16-bit units in the given order and joins surrogate pairs. A lead not followed
// by a trail, a lone trail, a lead left at the end and an odd last byte each give U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  char16_t lead = 0;
  std::size_t i = 0;
  // Only whole pairs are read; i stops at an odd last byte if there is one.
  for (; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    auto unit = static_cast<char16_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    if (lead != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      // The unit after an unpaired lead is not lost: after the U+FFFD it falls through and is read
      // on its own.
      append_utf8(out, replacement_character);
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, replacement_character);
    } else {
      append_utf8(out, unit);
    }
  }
  // An unpaired lead at the end, or a single odd byte left over, adds one U+FFFD.
  if (lead != 0 || i < bytes.size()) append_utf8(out, replacement_character);
  return out;
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  // Each byte yields one to three UTF-8 bytes, so this reserve may still be exceeded.
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) append_utf8(out, b >= 0x80 && b <= 0x9F ? windows_1252_high[b - 0x80] : b);
  return out;
}

std::string decode_x_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  // Bytes 80 to FF map to U+F780 to U+F7FF, private-use code points of three UTF-8 bytes each.
  for (unsigned char b : bytes) append_utf8(out, b < 0x80 ? b : 0xF780 + (b - 0x80));
  return out;
}

// The C library's converter; a sequence it cannot convert becomes U+FFFD and decoding goes on
// after its first byte.
std::string decode_iconv(const char* name, std::string_view bytes) {
  // If iconv does not know the name, the bytes are read as UTF-8 instead.
  iconv_t cd = iconv_open("UTF-8", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return decode_utf8(bytes);
  std::string out;
  // Output is gathered through this chunk, which is appended after each iconv call.
  char buffer[4096];
  // iconv takes a non-const input pointer but only advances it.
  auto* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // Any return other than -1 means all input was converted. E2BIG only means the chunk is full:
    // what was written is already kept, and the loop goes on.
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // For an unconvertible sequence, one U+FFFD is written, a single byte is skipped, and
    // conversion resumes.
    append_utf8(out, replacement_character);
    if (errno == EINVAL) break;  // incomplete sequence at the end
    ++in;
    --in_left;
  }
  // Flush a stateful converter's shift state.
  char* dst = buffer;
  std::size_t dst_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
  // The descriptor is closed on the only path that follows a successful iconv_open.
  iconv_close(cd);
  return out;
}

std::string decode_utf16le(std::string_view bytes) { return decode_utf16(bytes, false); }
std::string decode_utf16be(std::string_view bytes) { return decode_utf16(bytes, true); }
// The replacement encoding stands for encodings that must not be decoded: one U+FFFD in all.
std::string decode_replacement(std::string_view bytes) { return bytes.empty() ? std::string() : "\xEF\xBF\xBD"; }

// An encoding decoded by code in this file, with its function.
struct OwnDecoder {
  std::string_view encoding;
  std::string (*decode)(std::string_view);
};
// Searched before converted in decode_with, with exact name matches.
constexpr OwnDecoder own_decoders[] = {
    {"UTF-8", decode_utf8},
    {"UTF-16LE", decode_utf16le},
    {"UTF-16BE", decode_utf16be},
    {"windows-1252", decode_windows_1252},
    {"x-user-defined", decode_x_user_defined},
    {"replacement", decode_replacement},
};

// The white space trimmed from labels: space, tab, line feed, form feed and carriage return.
bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Drops leading and trailing characters for which is_space holds; an all-space input becomes
// empty.
std::string_view trim(std::string_view s, bool (*is_space)(char)) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The white space around parameters of a Content-Type: space and tab only.
bool is_http_white_space(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// A case-insensitive linear search. For example, " Latin1\n" trims to "Latin1" and maps to
// windows-1252. An unknown label gives an empty view, which decode_body reads as UTF-8.
std::string_view encoding_for_label(std::string_view label) {
  label = trim(label, is_ascii_white_space);
  for (const auto& row : labels)
    if (equals_ignoring_ascii_case(label, row.label)) return row.encoding;
  return {};
}

// Returns the value of the first parameter named charset, matched case-insensitively, with quotes
// removed and backslash escapes undone. Without a semicolon or such a parameter it returns
// nullopt; an empty value gives an empty string.
std::optional<std::string> charset_parameter(std::string_view content_type) {
  auto semicolon = content_type.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view rest = content_type.substr(semicolon + 1);
  while (!rest.empty()) {
    rest = trim(rest, is_http_white_space);
    // A name runs to the next ';' or '='.
    auto end = rest.find_first_of(";=");
    std::string_view name = trim(rest.substr(0, end), is_http_white_space);
    // A last name with no '=' ends the search.
    if (end == std::string_view::npos) break;
    // A name without a value, as the "a" in "text/html; a; charset=x", is skipped.
    if (rest[end] == ';') {
      rest.remove_prefix(end + 1);
      continue;
    }
    rest.remove_prefix(end + 1);
    std::string value;
    // In a quoted value a backslash takes the next character literally, so charset="utf\-8" yields
    // utf-8. Anything after the closing quote up to the next ';' is dropped.
    if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
      }
      // std::min keeps an unclosed quote from removing past the end.
      rest.remove_prefix(std::min(i + 1, rest.size()));
      auto next = rest.find(';');
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    } else {
      auto next = rest.find(';');
      // An unquoted value runs to the next ';' and is trimmed of spaces and tabs.
      value = std::string(trim(rest.substr(0, next), is_http_white_space));
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    // The value is consumed before the name is checked, so the search resumes cleanly at the next
    // parameter.
    if (equals_ignoring_ascii_case(name, "charset")) return value;
  }
  return std::nullopt;
}

// Matches own_decoders first, then converted. Any other name, including an empty one, is decoded
// as UTF-8.
std::string decode_with(std::string_view encoding, std::string_view bytes) {
  for (const auto& row : own_decoders)
    if (row.encoding == encoding) return row.decode(bytes);
  for (const auto& row : converted)
    if (row.encoding == encoding) return decode_iconv(row.iconv_name, bytes);
  return decode_utf8(bytes);
}

std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type) {
  // A byte-order mark wins over any declared charset and is removed before decoding. EF BB BF
  // selects UTF-8, FE FF selects big-endian UTF-16 and FF FE selects little-endian UTF-16.
  if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
  std::string_view encoding;
  if (content_type) {
    // No Content-Type, no charset parameter or an unknown label each leave encoding empty, and the
    // body is then read as UTF-8.
    if (auto charset = charset_parameter(*content_type)) encoding = encoding_for_label(*charset);
  }
  return decode_with(encoding.empty() ? "UTF-8" : encoding, bytes);
}

}  // namespace mv::http
