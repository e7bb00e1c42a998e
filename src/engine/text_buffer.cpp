#include "engine/text_buffer.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace mv::engine {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void reserve_text(std::string& buffer, std::size_t size) {
  if (buffer.capacity() >= size) return;
  const bool fresh = buffer.empty();
  // Growing keeps the old bytes and at least doubles the room; an empty buffer drops its room first
  // and takes just the size asked.
  if (fresh) std::string().swap(buffer);
  buffer.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (fresh && size >= 2 * kHugePage) {
    // Only whole huge pages inside the buffer; a failure leaves ordinary pages.
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)fresh;
  (void)kHugePage;
#endif
}

}  // namespace mv::engine
