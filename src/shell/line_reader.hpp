#pragma once
// Lines of an input stream, read in large blocks straight from its buffer.
//
// A line ends at a line feed, which it does not include; a carriage return before it stays. The
// last line needs no line feed. Bytes are taken as they come, NUL included. A line is answered as
// soon as its line feed has arrived: the reader never waits for more input than the stream has
// ready. A line longer than a block grows the buffer to the whole size the stream announces, so a
// request of known size is read in one piece; the buffer keeps that room for the lines after it.

#include <cstddef>
#include <istream>
#include <memory>
#include <string_view>

namespace mv::shell {

class LineReader {
 public:
  static constexpr std::size_t block_size = 64 * 1024;

  explicit LineReader(std::istream& in) : in_(in) {}

  // The next line, valid until the next call; false at the end of the input, which then also
  // sets the stream's eofbit and failbit.
  bool next(std::string_view& line);

 private:
  // Reads what the stream has ready (waiting for at least one byte) after the kept bytes; false
  // at the end of the input.
  bool fill();

  std::istream& in_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // the first byte not yet answered
  std::size_t end_ = 0;      // one past the last byte read
  std::size_t scanned_ = 0;  // bytes from begin_ on that hold no line feed
  bool at_end_ = false;
};

}  // namespace mv::shell
