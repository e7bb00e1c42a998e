// The canonical compact writer: the bytes it produces are digested, so every form is fixed.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include "platform/json/json.hpp"
#include "platform/json/string_scan.hpp"

namespace mv::json {

namespace {

// Collects bytes in a block of its own and hands the stream whole blocks; a long string takes a
// larger block, so that the stream is written in fewer pieces.
class StreamSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  // Flushes whatever is left in the block, so the last bytes reach the stream only when the sink
  // goes out of scope, as at the end of write_to.
  ~StreamSink() { flush(); }
  void put(char c) {
    if (used_ == size_) flush();
    block_[used_++] = c;
  }
  void append(const char* p, std::size_t n) {
    // A run that does not fit in the rest of the block first flushes it; a run at least as long as
    // the whole block then goes to the stream directly instead of being copied into the block.
    if (n > size_ - used_) {
      flush();
      if (n >= size_) {
        out_.write(p, static_cast<std::streamsize>(n));
        return;
      }
    }
    std::memcpy(block_ + used_, p, n);
    used_ += n;
  }
  void expect(std::string_view s) {
    // Only strings of at least 1 MiB switch blocks, and only once per sink; the flush must come
    // before block_ is repointed, since it writes the bytes held in the small block.
    if (s.size() < kLargeBlock || large_) return;
    large_ = std::make_unique<char[]>(kLargeBlock);
    flush();
    block_ = large_.get();
    size_ = kLargeBlock;
  }

 private:
  static constexpr std::size_t kLargeBlock = std::size_t{1} << 20;
  void flush() {
    if (used_ != 0) out_.write(block_, static_cast<std::streamsize>(used_));
    used_ = 0;
  }

  std::ostream& out_;
  char small_[64 * 1024];
  std::unique_ptr<char[]> large_;
  char* block_ = small_;
  std::size_t size_ = sizeof small_;
  std::size_t used_ = 0;
};

// The escape of each byte that find_stop stops at, and its length.
struct Escape {
  char text[6];
  std::uint8_t length;
};
constexpr std::array<Escape, 256> escapes = [] {
  constexpr char hex_digits[] = "0123456789abcdef";
  std::array<Escape, 256> table{};
  for (unsigned c = 0; c < 0x20; ++c) {
    table[c] = Escape{{'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]}, 6};
  }
  const auto simple = [&](unsigned char c, char letter) { table[c] = Escape{{'\\', letter}, 2}; };
  simple('"', '"');
  simple('\\', '\\');
  simple('\b', 'b');
  simple('\t', 't');
  simple('\n', 'n');
  simple('\f', 'f');
  simple('\r', 'r');
  return table;
}();

// One stop set shared by written_length and write_string, so the length counted matches the bytes
// written.
constexpr unsigned write_stops = detail::stop_control;

// The length of `s` written as a JSON string, quotation marks included.
std::size_t written_length(std::string_view s) {
  // Two bytes for the quotation marks; each stop adds its escape's length less the one byte it
  // replaces, so a, line feed, b counts 3 + 2 + 1 = 6.
  std::size_t length = s.size() + 2;
  detail::StopFinder<write_stops> stops(s.data(), s.size());
  for (std::size_t i = 0;;) {
    i = stops.next(i);
    if (i >= s.size()) return length;
    length += escapes[static_cast<unsigned char>(s[i])].length - 1u;
    ++i;
  }
}

// Appends to a string.
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void put(char c) { out_ += c; }
  void append(const char* p, std::size_t n) { out_.append(p, n); }
  // Makes room for a long string at once, and for a little of what follows it.
  void expect(std::string_view s) {
    if (s.size() < 256) return;
    const std::size_t n = written_length(s);
    // Enough spare capacity means no reserve; otherwise at least doubling keeps growth geometric,
    // and 64 extra bytes cover what follows the string.
    if (out_.capacity() - out_.size() >= n) return;
    out_.reserve(std::max(2 * out_.capacity(), out_.size() + n + 64));
  }

 private:
  std::string& out_;
};

template <class Sink>
void write_string(Sink& out, std::string_view s) {
  out.expect(s);
  out.put('"');
  detail::StopFinder<write_stops> stops(s.data(), s.size());
  for (std::size_t i = 0;;) {
    const std::size_t stop = stops.next(i);
    // Copies the unescaped run from i up to the stop, then the stop's escape in place of its byte.
    out.append(s.data() + i, stop - i);
    if (stop >= s.size()) break;
    const Escape& escape = escapes[static_cast<unsigned char>(s[stop])];
    out.append(escape.text, escape.length);
    i = stop + 1;
  }
  out.put('"');
}

template <class Sink, class Int>
void write_integer(Sink& out, Int v) {
  // 24 bytes hold any 64-bit integer: at most 20 digits, or 19 and a minus sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

template <class Sink>
void write_text(Sink& out, std::string_view text) {
  out.append(text.data(), text.size());
}

template <class Sink>
void write_value(Sink& out, const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: write_text(out, "null"); break;
    case Value::value_t::boolean: write_text(out, v.get<bool>() ? "true" : "false"); break;
    case Value::value_t::number_unsigned: write_integer(out, v.get<std::uint64_t>()); break;
    case Value::value_t::number_integer: write_integer(out, v.get<std::int64_t>()); break;
    case Value::value_t::number_float: {
      double d = v.get<double>();
      write_text(out, std::isfinite(d) ? format_double(d) : "null");  // JSON has no infinities
      break;
    }
    case Value::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case Value::value_t::array: {
      out.put('[');
      bool first = true;
      for (const auto& element : v.get_ref<const Value::array_t&>()) {
        if (!first) out.put(',');
        first = false;
        write_value(out, element);
      }
      out.put(']');
      break;
    }
    case Value::value_t::object: {
      // std::map keeps the keys in byte order already.
      out.put('{');
      bool first = true;
      for (const auto& [key, member] : v.get_ref<const Value::object_t&>()) {
        if (!first) out.put(',');
        first = false;
        write_string(out, key);
        out.put(':');
        write_value(out, member);
      }
      out.put('}');
      break;
    }
    // Kinds that JSON text cannot express are written as null.
    case Value::value_t::binary:
    case Value::value_t::discarded: write_text(out, "null"); break;
  }
}

}  // namespace

std::string format_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out;
  // signbit rather than a comparison, so negative zero keeps its sign and gives -0.0.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits in the form d[.ddd]e±X.
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double.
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

  // Whole numbers up to 16 digits are padded with zeros and get .0: 100 has digits 1, E 3 and L 1,
  // giving 100.0.
  if (L <= E && E <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(E - L), '0');
    out += ".0";
  } else if (E >= 1 && E <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(E));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(E));
  } else if (E >= -4 && E <= 0) {
    // Values in [0.00001, 1) are written plainly with -E zeros after the point: 0.001 has E -2,
    // giving 0.00 followed by 1.
    out += "0.";
    out.append(static_cast<std::size_t>(-E), '0');
    out += digits;
  } else {
    // Everything else uses an exponent of E - 1 with no plus sign or padding: 1e20 has E 21 and is
    // written 1e20.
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
  write_to(out, value);
  return out;
}

void write_to(std::string& out, const Value& value) {
  StringSink sink(out);
  write_value(sink, value);
}

void write_to(std::ostream& out, const Value& value) {
  // The sink's destructor at the end of this scope writes the last block to the stream.
  StreamSink sink(out);
  write_value(sink, value);
}

}  // namespace mv::json
