#include "engine/text_buffer.hpp"

#include "platform/memory/huge_pages.hpp"

namespace mv::engine {

void reserve_text(std::string& buffer, std::size_t size) {
  if (buffer.capacity() >= size) return;
  const bool fresh = buffer.empty();
  // Growing keeps the old bytes and at least doubles the room; an empty buffer drops its room first
  // and takes just the size asked.
  if (fresh) std::string().swap(buffer);
  buffer.reserve(size);
  if (fresh) memory::advise_huge_pages(buffer.data(), buffer.capacity());
}

}  // namespace mv::engine
