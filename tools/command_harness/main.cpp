// command_harness: drives the back end without a window, one JSON request per line on standard
// input, one JSON line per answer and event on standard output (see shell/command_lines.hpp).

#include <cstdlib>
#include <iostream>

#include "shell/command_lines.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  mv::shell::serve_command_lines(std::cin, std::cout);
  std::cout.flush();
  std::_Exit(0);  // tail workers may still run; nothing is torn down under them
}
