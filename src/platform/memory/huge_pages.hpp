#pragma once
// Advice on large buffers that are about to be written for the first time.

#include <cstddef>

namespace mv::memory {

// The smallest buffer worth the advice: two huge pages.
inline constexpr std::size_t kLeastAdvised = std::size_t{4} << 20;

void advise_whole_huge_pages(void* data, std::size_t size);

// Marks the whole huge pages inside `size` bytes at `data` for huge pages where the system offers
// them. Given before the bytes are touched: writing a fresh buffer of many megabytes otherwise
// costs a page fault for every four kilobytes. Buffers under `kLeastAdvised` are left alone here,
// where callers on hot paths pay only the comparison, and a refusal leaves ordinary pages.
inline void advise_huge_pages(void* data, std::size_t size) {
  if (size >= kLeastAdvised) advise_whole_huge_pages(data, size);
}

}  // namespace mv::memory
