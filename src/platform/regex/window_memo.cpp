/*
 * Keeps a direct-mapped memo of search answers for short all-ASCII windows, keyed by their bytes
 * and a shape word. key_of hashes the bytes into a Key that refers to them. recall checks the one
 * slot the hash selects and, on a hit, rebuilds match spans from byte offsets. remember overwrites
 * that slot and allocates the table on its first store. It sets off_ instead once the counts show
 * little gain.
 */
#include "platform/regex/window_memo.hpp"

#include <algorithm>
#include <cstring>

namespace mv::regex::detail {

namespace {

// The top bit of every byte; a word that has any of them set holds a byte above ASCII.
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
// The offset that marks a span with no position.
constexpr unsigned char kUnset = 0xFF;
// Set in every key's shape, so that an empty slot (shape 0) matches none.
constexpr std::uint64_t kTaken = 1ULL << 63;

std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 31);
}

}  // namespace

bool WindowMemo::key_of(std::string_view bytes, std::uint64_t shape, Key& out) {
  if (bytes.size() > kLongest) return false;
  // Seeding with the shape and the length makes equal bytes under another shape or length hash
  // apart in most cases.
  std::uint64_t h = mix(0, shape ^ bytes.size());
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
    h = mix(h, word);
  }
  if (i < bytes.size()) {
    // The last eight bytes, overlapping those already read, or the few there are.
    std::uint64_t word = 0;
    // For 11 bytes, the loop reads bytes 0 to 7 and this reads bytes 3 to 10. For 5 bytes it reads
    // those 5, with zeros above them.
    if (bytes.size() >= 8) std::memcpy(&word, bytes.data() + bytes.size() - 8, 8);
    else std::memcpy(&word, bytes.data(), bytes.size());
    high |= word;
    h = mix(h, word);
  }
  // Every byte lies in some word read above, so one check covers all of them.
  if (high & kHigh) return false;
  out.hash = h;
  out.shape = shape | kTaken;
  // The key views the caller's bytes, which must stay unchanged while recall or remember uses it.
  out.bytes = bytes;
  return true;
}

WindowMemo::Answer WindowMemo::recall(const Key& key, std::size_t base, Spans& spans, std::size_t groups) {
  if (!slots_) return Answer::unknown;
  // The hash's low bits pick exactly one slot, and there is no probing.
  const std::size_t index = key.hash & (kSlots - 1);
  const Slot& slot = slots_[index];
  // Hashes can collide, so shape, size and bytes are compared too.
  if (slot.hash != key.hash || slot.shape != key.shape || slot.size != key.bytes.size() ||
      std::memcmp(slot.bytes, key.bytes.data(), key.bytes.size()) != 0) {
    return Answer::unknown;
  }
  ++hits_;
  if (slot.answer == Answer::match) {
    // There are two entries, start and end, for the whole match and for each group.
    const std::size_t stride = 2 * (groups + 1);
    const unsigned char* offsets = spans_.data() + index * stride;
    spans.resize(stride);
    for (std::size_t k = 0; k < stride; ++k) {
      spans[k] = offsets[k] == kUnset ? static_cast<std::size_t>(-1) : base + offsets[k];
    }
  }
  return slot.answer;
}

void WindowMemo::remember(const Key& key, Answer answer, std::size_t base, const Spans& spans, std::size_t groups) {
  ++searches_;
  if (answer == Answer::partial) ++partials_;
  // Searches that mostly read past their bytes, or bytes that seldom come again, are not worth
  // the keeping.
  if ((searches_ >= 64 && partials_ * 4 > searches_) || (searches_ + hits_ >= 1024 && hits_ * 8 < searches_ + hits_)) {
    off_ = true;
    return;
  }
  const std::size_t stride = 2 * (groups + 1);
  if (answer == Answer::match) {
    for (const std::size_t span : spans) {
      // Offsets must fit in a byte from base, so a match with a span before base or more than
      // kLongest past it is not stored.
      if (span != static_cast<std::size_t>(-1) && (span < base || span - base > kLongest)) return;
    }
  }
  if (!slots_) {
    slots_ = std::make_unique<Slot[]>(kSlots);
    // spans_ is sized with the stride of this first call, which recall uses as well.
    spans_.assign(kSlots * stride, kUnset);
  }
  const std::size_t index = key.hash & (kSlots - 1);
  Slot& slot = slots_[index];
  // A new key replaces whatever the slot held.
  slot.hash = key.hash;
  slot.shape = key.shape;
  slot.size = static_cast<unsigned char>(key.bytes.size());
  slot.answer = answer;
  std::memcpy(slot.bytes, key.bytes.data(), key.bytes.size());
  if (answer != Answer::match) return;
  unsigned char* offsets = spans_.data() + index * stride;
  for (std::size_t k = 0; k < stride; ++k) {
    // Entries past spans.size() are stored as unset.
    offsets[k] = k < spans.size() && spans[k] != static_cast<std::size_t>(-1)
                     ? static_cast<unsigned char>(spans[k] - base)
                     : kUnset;
  }
}

}  // namespace mv::regex::detail
