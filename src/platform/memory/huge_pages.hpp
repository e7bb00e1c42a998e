#pragma once
// Advice on large buffers that are about to be written for the first time.

#include <cstddef>

namespace mv::memory {

// Marks the whole huge pages inside `size` bytes at `data` for huge pages where the system offers
// them. Given before the bytes are touched: writing a fresh buffer of many megabytes otherwise
// costs a page fault for every four kilobytes. Buffers under a few megabytes are left alone, and
// a refusal leaves ordinary pages.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace mv::memory
