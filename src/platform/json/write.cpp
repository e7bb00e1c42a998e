// The canonical compact writer: the bytes it produces are digested, so every form is fixed.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/json/json.hpp"

namespace mv::json {

namespace {

void write_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

template <class Int>
void write_integer(std::string& out, Int v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_value(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: out += "null"; break;
    case Value::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_unsigned: write_integer(out, v.get<std::uint64_t>()); break;
    case Value::value_t::number_integer: write_integer(out, v.get<std::int64_t>()); break;
    case Value::value_t::number_float: {
      double d = v.get<double>();
      out += std::isfinite(d) ? format_double(d) : "null";  // JSON has no infinities
      break;
    }
    case Value::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : v.get_ref<const Value::array_t&>()) {
        if (!first) out += ',';
        first = false;
        write_value(out, element);
      }
      out += ']';
      break;
    }
    case Value::value_t::object: {
      // std::map keeps the keys in byte order already.
      out += '{';
      bool first = true;
      for (const auto& [key, member] : v.get_ref<const Value::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write_value(out, member);
      }
      out += '}';
      break;
    }
    case Value::value_t::binary:
    case Value::value_t::discarded: out += "null"; break;
  }
}

}  // namespace

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits in the form d[.ddd]e±X.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  int x = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), x);
  // The value lies in [10^(E-1), 10^E).
  const int E = x + 1;
  const int L = static_cast<int>(digits.size());

  if (L <= E && E <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(E - L), '0');
    out += ".0";
  } else if (E >= 1 && E <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(E));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(E));
  } else if (E >= -4 && E <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-E), '0');
    out += digits;
  } else {
    out += digits[0];
    if (L > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(E - 1);
  }
  return out;
}

std::string write(const Value& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace mv::json
