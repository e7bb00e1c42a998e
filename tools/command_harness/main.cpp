// command_harness: drives the back end without a window, one JSON request per line on standard
// input, one JSON line per answer and event on standard output (see shell/command_lines.hpp).

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "shell/command_lines.hpp"

namespace {

// Requests and answers can be whole texts of many megabytes. The heap keeps what a request freed
// for the next one instead of handing it back to the system, since fresh pages cost far more than
// used ones; pipes and the input buffer take a megabyte at a time.
void ready_for_large_requests() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);  // pipes only
  static char input_buffer[1 << 20];
  std::cin.rdbuf()->pubsetbuf(input_buffer, sizeof input_buffer);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  ready_for_large_requests();
  // Every output line is written under the server's lock, so nothing else may flush std::cout:
  // std::cerr, tied to it by default, is written by other threads (the server unties its input).
  std::cerr.tie(nullptr);
  mv::shell::serve_command_lines(std::cin, std::cout);
  std::cout.flush();
  std::_Exit(0);  // tail workers may still run; nothing is torn down under them
}
