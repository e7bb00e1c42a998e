#include "shell/tail_file.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv::shell::detail {
namespace {

// Whether a file that reports a length of 0 still gives bytes when read, as /proc and some sysfs
// files do whatever they hold; a file that cannot be read at an offset counts as one too.
bool reads_bytes_while_empty(int fd) {
  char byte;
  ssize_t n;
  do {
    n = ::pread(fd, &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == ESPIPE;
  if (n == 0) return false;
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_size == 0;  // else a writer has just filled it
}

}  // namespace

std::optional<TailFile> TailFile::open(const std::string& path) {
  int fd;
  do {
    // Non-blocking, so that a named pipe without a writer (or a device without data) neither holds
    // the open nor a read: the worker keeps seeing its stop flag.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  TailFile file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return file;
  if (S_ISDIR(st.st_mode)) return std::nullopt;  // a folder is no file to follow
  file.has_length_ = S_ISREG(st.st_mode) && !(st.st_size == 0 && reads_bytes_while_empty(fd));
  return file;
}

TailFile::TailFile(TailFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), has_length_(other.has_length_) {}

TailFile::~TailFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> TailFile::length() const {
  if (!has_length_) return std::nullopt;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool TailFile::seek(std::uint64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

long TailFile::read(char* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;  // an empty pipe or device: no data yet
  return static_cast<long>(n);
}

LineReader::Status LineReader::read_line(std::string& out) {
  out.clear();
  for (;;) {
    if (begin_ == end_) {
      long n = file_.read(buffer_.data(), buffer_.size());
      if (n < 0) return Status::error;
      if (n == 0) return out.empty() ? Status::end : Status::piece;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      position_ += static_cast<std::uint64_t>(n);
    }
    const char* start = buffer_.data() + begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    std::size_t taken = feed ? static_cast<std::size_t>(feed - start) + 1 : end_ - begin_;
    out.append(start, taken);
    begin_ += taken;
    if (feed) return Status::line;
    // A source that never ends a line and never runs dry (a device, a pipe) is read in stretches,
    // so that the worker sees its stop flag between them.
    if (out.size() >= 4 * tail_held_line_limit) return Status::stretch;
  }
}

}  // namespace mv::shell::detail
