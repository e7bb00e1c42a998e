// The canonical writer on values built from the fuzz input.
//
// Properties: parsing what write() gives and writing again yields the same bytes, and writing to
// a stream gives them too; every finite double reads back as the same double; format_double lays
// out the shortest round-trip digits as the canonical text demands (checked against a layout
// written here from std::to_chars).

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "platform/unicode/unicode.hpp"

namespace {

using mv::json::Value;

// Shortest digits d and exponent E with the value in [10^(E-1), 10^E), laid out by the rules of
// the canonical text.
std::string reference_format(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string sci(buf, end);  // d[.ddd]e[+-]XX
  const std::size_t e_pos = sci.find('e');
  std::string digits = sci.substr(0, e_pos);
  if (digits.size() > 1) digits.erase(1, 1);  // drop the point
  const long exp10 = std::strtol(sci.c_str() + e_pos + 1, nullptr, 10);
  const long E = exp10 + 1;
  const long L = static_cast<long>(digits.size());
  std::string out = std::signbit(value) ? "-" : "";
  const bool whole = std::trunc(value) == value;
  if (whole && E <= 16) {
    out += digits + std::string(static_cast<std::size_t>(E - L), '0') + ".0";
  } else if (E >= 1 && E <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(E)) + "." + digits.substr(static_cast<std::size_t>(E));
  } else if (E >= -4 && E <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-E), '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (L > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(E - 1);
  }
  return out;
}

std::string utf8_text(FuzzedDataProvider& in) {
  std::string s = in.ConsumeRandomLengthString(64);
  return mv::unicode::is_valid_utf8(s) ? s : std::string();
}

Value build(FuzzedDataProvider& in, int depth) {
  switch (in.ConsumeIntegralInRange<int>(0, depth < 8 ? 8 : 6)) {
    case 0: return nullptr;
    case 1: return in.ConsumeBool();
    case 2: return in.ConsumeIntegral<std::uint64_t>();
    case 3: return in.ConsumeIntegralInRange<std::int64_t>(INT64_MIN, -1);
    case 4: return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    case 5: return in.ConsumeFloatingPoint<double>();
    case 6: return utf8_text(in);
    case 7: {
      Value array = Value::array();
      for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) array.push_back(build(in, depth + 1));
      return array;
    }
    default: {
      Value object = Value::object();
      for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) object[utf8_text(in)] = build(in, depth + 1);
      return object;
    }
  }
}

void check_double(double d) {
  const std::string text = mv::json::format_double(d);
  if (!std::isfinite(d)) return;
  FUZZ_CHECK(text == reference_format(d), text + " instead of " + reference_format(d));
  auto back = mv::json::parse(text);
  FUZZ_CHECK(back.ok() && back->is_number_float(), text);
  FUZZ_CHECK(std::bit_cast<std::uint64_t>(back->get<double>()) == std::bit_cast<std::uint64_t>(d), text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (size >= 8 && in.ConsumeBool()) {
    check_double(std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>()));
  }
  const Value value = build(in, 0);
  const std::string once = mv::json::write(value);
  std::ostringstream streamed;
  mv::json::write_to(streamed, value);
  FUZZ_CHECK(streamed.str() == once, streamed.str() + " instead of " + once);
  auto parsed = mv::json::parse(once);
  FUZZ_CHECK(parsed.ok(), parsed.ok() ? once : parsed.error() + " in " + once);
  FUZZ_CHECK(mv::json::write(*parsed) == once, once);
  return 0;
}
