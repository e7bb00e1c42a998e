#pragma once
// A program run as a child process, its standard input and output on pipes and its standard
// error inherited, for the benchmarks and the tests that drive an executable. Writing to a child
// that has ended fails only where SIGPIPE is ignored; the benchmarks ignore it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace mv::test {

class ChildProcess {
 public:
  // Starts `program`, looked up on PATH when it names no folder, with `args`; nullptr when it
  // cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::string& program, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return nullptr;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (failed != 0) {
      ::close(in[1]);
      ::close(out[0]);
      return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, in[1], out[0]));
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    close_input();
    if (output_ >= 0) ::close(output_);
    wait();
  }

  bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(input_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Ends the child's standard input.
  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // The next output line without its line feed; false at the end of the output, with what came
  // after the last line feed in `line`.
  bool read_line(std::string& line) {
    for (;;) {
      const char* data = pending_.data();
      const void* lf = scanned_ < filled_ ? std::memchr(data + scanned_, '\n', filled_ - scanned_) : nullptr;
      if (lf != nullptr) {
        const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        // Both buffers keep their room for the next line.
        line.assign(data, end);
        filled_ -= end + 1;
        if (filled_ != 0) std::memmove(pending_.data(), data + end + 1, filled_);
        scanned_ = 0;
        return true;
      }
      scanned_ = filled_;
      if (read_more() == 0) {
        line.assign(pending_.data(), filled_);
        filled_ = 0;
        scanned_ = 0;
        return false;
      }
    }
  }

  // Reads the output to its end without keeping it; the number of bytes.
  std::size_t drain() {
    std::size_t total = filled_;
    filled_ = 0;
    scanned_ = 0;
    for (std::size_t n; (n = read_more()) > 0;) {
      total += n;
      filled_ = 0;
    }
    return total;
  }

  // Waits for the child to end: its exit status, or -1 when it did not exit normally.
  int wait() {
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return status_;
  }

 private:
  ChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

  // Appends one read to the pending bytes; 0 at the end of the output or on an error. The buffer
  // grows by doubling and is not cleared for each read.
  std::size_t read_more() {
    constexpr std::size_t chunk = 1 << 20;
    if (pending_.size() - filled_ < chunk) pending_.resize(std::max(filled_ + chunk, 2 * filled_));
    ssize_t n = 0;
    do {
      n = ::read(output_, pending_.data() + filled_, pending_.size() - filled_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    filled_ += static_cast<std::size_t>(n);
    return static_cast<std::size_t>(n);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
  std::string pending_;       // its first filled_ bytes are output not yet taken
  std::size_t filled_ = 0;
  std::size_t scanned_ = 0;  // those hold no line feed before this
};

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Runs `program` with `args` and an empty standard input to its end; empty when it cannot be
// started.
inline std::optional<ProgramRun> run_program(const std::string& program, const std::vector<std::string>& args) {
  auto child = ChildProcess::start(program, args);
  if (!child) return std::nullopt;
  child->close_input();
  ProgramRun run;
  std::string line;
  while (child->read_line(line)) run.output += line + '\n';
  run.output += line;
  run.status = child->wait();
  return run;
}

// The running executable, for a benchmark that measures in a fresh process of its own.
inline constexpr const char* self_executable = "/proc/self/exe";

}  // namespace mv::test
