#pragma once
// The bytes that the C library's allocator hands out to the process at this moment, for tests
// that bound what an operation keeps. Nothing under a sanitizer, whose allocator holds memory of
// its own, nor on a C library that does not tell.

#include <cstddef>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mv::test {

inline std::optional<std::size_t> heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  return std::nullopt;
#else
  // Blocks of the main arena, where the main thread allocates, and blocks mapped on their own.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace mv::test
