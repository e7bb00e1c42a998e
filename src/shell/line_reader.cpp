#include "shell/line_reader.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/memory/huge_pages.hpp"

namespace mv::shell {

bool LineReader::next(std::string_view& line) {
  for (;;) {
    const char* data = buffer_.get();
    const std::size_t from = begin_ + scanned_;
    if (from < end_) {
      if (const void* lf = std::memchr(data + from, '\n', end_ - from)) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        line = std::string_view(data + begin_, at - begin_);
        begin_ = at + 1;
        scanned_ = 0;
        return true;
      }
      scanned_ = end_ - begin_;
    }
    if (fill()) continue;
    if (begin_ < end_) {
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      begin_ = end_;
      scanned_ = 0;
      return true;
    }
    in_.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
}

bool LineReader::fill() {
  if (at_end_) return false;
  std::streambuf* source = in_.rdbuf();
  if (source == nullptr || !in_.good()) {
    at_end_ = true;
    return false;
  }
  std::streamsize ready = source->in_avail();
  if (ready <= 0) {
    if (std::char_traits<char>::eq_int_type(source->sgetc(), std::char_traits<char>::eof())) {
      at_end_ = true;
      return false;
    }
    ready = std::max<std::streamsize>(source->in_avail(), 1);
  }
  const auto wanted = static_cast<std::size_t>(ready);

  // The bytes not yet answered move to the front; a line longer than the buffer grows it to
  // everything the stream has ready, and at least doubles it. The room a long line took stays
  // for the next one: requests of whole texts tend to come one after another.
  const std::size_t kept = end_ - begin_;
  std::size_t capacity = std::max(capacity_, block_size);
  if (kept >= block_size && capacity - kept < wanted) capacity = kept + std::max(wanted, kept);
  if (capacity != capacity_) {
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    memory::advise_huge_pages(grown.get(), capacity);
    if (kept != 0) std::memcpy(grown.get(), buffer_.get() + begin_, kept);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  } else if (begin_ != 0 && kept != 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  }
  begin_ = 0;
  end_ = kept;

  const std::size_t room = std::min(capacity_ - kept, wanted);
  const std::streamsize got = source->sgetn(buffer_.get() + end_, static_cast<std::streamsize>(room));
  if (got <= 0) {
    at_end_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(got);
  return true;
}

}  // namespace mv::shell
