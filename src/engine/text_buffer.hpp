#pragma once
// Room for the texts a redaction builds.

#include <cstddef>
#include <string>

namespace mv::engine {

// Makes `buffer` hold at least `size` bytes without reallocating. A large buffer is marked for
// huge pages where the system offers them, before any of it is touched: writing a fresh text of
// many megabytes otherwise costs a page fault for every four kilobytes.
void reserve_text(std::string& buffer, std::size_t size);

}  // namespace mv::engine
