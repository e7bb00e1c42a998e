/*
 * Rounds a buffer inward to whole 2 MiB-aligned pages and asks Linux through madvise to back them
 * with huge pages. Without Linux or MADV_HUGEPAGE the call does nothing.
 */
#include "platform/memory/huge_pages.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace mv::memory {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
static_assert(kLeastAdvised == 2 * kHugePage);

}  // namespace

void advise_whole_huge_pages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (data == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // With begin 0x1234 and size 6 MiB, first rounds up to 0x200000 and last rounds down to
  // 0x600000, so two whole pages are advised.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace mv::memory
