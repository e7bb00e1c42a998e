#pragma once
// The file side of the tail: an open file shared with its writers, and a buffered line reader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/tail.hpp"

namespace mv::shell::detail {

// A file open for reading that never hinders writers, renames or deletions. Closed on destruction.
class TailFile {
 public:
  // Fails (empty) when the path cannot be opened or names a directory.
  static std::optional<TailFile> open(const std::string& path);

  TailFile(TailFile&& other) noexcept;
  TailFile& operator=(TailFile&&) = delete;
  ~TailFile();

  // The file's length; empty when it cannot be read or the file has none that counts: a pipe,
  // a device, or a file that reports a length of 0 while it holds bytes (/proc, some of sysfs).
  std::optional<std::uint64_t> length() const;
  bool seek(std::uint64_t offset);
  // Bytes read into `buffer`; 0 when there are none yet (the end of the file, an empty pipe);
  // -1 on a read error.
  long read(char* buffer, std::size_t size);

 private:
  explicit TailFile(int fd) : fd_(fd) {}
  int fd_;
  bool has_length_ = true;
};

// Reads a file line by line through one buffer of tail_buffer_size bytes.
class LineReader {
 public:
  enum class Status {
    line,     // bytes up to and including a line feed
    piece,    // bytes without a line feed: the end of the file came first
    stretch,  // 4 * tail_held_line_limit bytes without a line feed, before the end was seen
    end,      // nothing was read: the end of the file
    error,    // the read failed; the bytes read are dropped
  };

  LineReader(TailFile& file, std::uint64_t position) : file_(file), position_(position) {}

  // Replaces `out` with the next line or piece.
  Status read_line(std::string& out);

  // The file offset up to which bytes have been taken from the file.
  std::uint64_t position() const { return position_; }

 private:
  TailFile& file_;
  std::uint64_t position_;
  std::array<char, tail_buffer_size> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace mv::shell::detail
