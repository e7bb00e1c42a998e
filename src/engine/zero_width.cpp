#include "engine/zero_width.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/unicode/utf8.hpp"

namespace mv::engine {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Every byte that starts a sequence the loose decoder reads as one of `chars`: the shortest
// form's lead and the leads of the longer, overlong forms.
std::vector<unsigned char> lead_bytes(std::span<const char32_t> chars) {
  std::vector<unsigned char> leads;
  auto add = [&](unsigned lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (std::find(leads.begin(), leads.end(), byte) == leads.end()) leads.push_back(byte);
  };
  for (const char32_t cp : chars) {
    if (cp >= 0x80 && cp <= 0x7FF) add(0xC0 | (cp >> 6));
    if (cp <= 0xFFFF) add(0xE0 | (cp >> 12));
    if ((0xF0 | (cp >> 18)) <= 0xF4) add(0xF0 | (cp >> 18));
  }
  return leads;
}

// The next occurrence of any of a few bytes, each found by memchr and kept until passed.
class NextOf {
 public:
  NextOf(std::string_view text, std::vector<unsigned char> bytes)
      : text_(text), bytes_(std::move(bytes)), next_(bytes_.size(), 0), stale_(bytes_.size(), true) {}

  std::size_t at_or_after(std::size_t from) {
    std::size_t best = npos;
    for (std::size_t k = 0; k < bytes_.size(); ++k) {
      if (next_[k] != npos && (stale_[k] || next_[k] < from)) {
        const void* hit = from < text_.size() ? std::memchr(text_.data() + from, bytes_[k], text_.size() - from) : nullptr;
        next_[k] = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : npos;
        stale_[k] = false;
      }
      best = std::min(best, next_[k]);
    }
    return best;
  }

 private:
  std::string_view text_;
  std::vector<unsigned char> bytes_;
  std::vector<std::size_t> next_;
  std::vector<char> stale_;
};

}  // namespace

bool strip_zero_width_into(std::string_view text, std::span<const char32_t> chars, std::string& out) {
  const bool non_ascii = unicode::skip_ascii(text, 0) < text.size();
  std::size_t run_start = 0;
  if (non_ascii) {
    // Only a byte that can start one of the characters needs a look; bytes that start no
    // sequence are kept as they are.
    NextOf leads(text, lead_bytes(chars));
    for (std::size_t i = leads.at_or_after(0); i != npos;) {
      char32_t cp = 0;
      const std::size_t length = unicode::decode_loose(text, i, cp);
      if (length != 0 && std::find(chars.begin(), chars.end(), cp) != chars.end()) {
        out.append(text.substr(run_start, i - run_start));
        run_start = i + length;
        i = leads.at_or_after(i + length);
      } else {
        i = leads.at_or_after(i + 1);
      }
    }
  }
  out.append(text.substr(run_start));
  return non_ascii;
}

std::string strip_zero_width(std::string_view text, std::span<const char32_t> chars) {
  std::string out;
  out.reserve(text.size());
  strip_zero_width_into(text, chars, out);
  return out;
}

}  // namespace mv::engine
