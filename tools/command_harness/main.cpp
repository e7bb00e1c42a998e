// command_harness: drives the back end without a window, one JSON request per line on standard
// input, one JSON line per answer and event on standard output (see shell/command_lines.hpp).

#include <cstdlib>
#include <iostream>

#include "shell/command_lines.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  // Every output line is written under the server's lock, so nothing else may flush std::cout:
  // std::cerr, tied to it by default, is written by other threads (the server unties its input).
  std::cerr.tie(nullptr);
  mv::shell::serve_command_lines(std::cin, std::cout);
  std::cout.flush();
  std::_Exit(0);  // tail workers may still run; nothing is torn down under them
}
