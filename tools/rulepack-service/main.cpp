// mv-rulepack-service: the local rule-pack service for development and tests.
//
//   mv-rulepack-service [--port N] [--rules FILE] [--version TEXT] [--token TEXT]
//
// Listens on 127.0.0.1 (port 3000 unless given; 0 picks a free one), prints the address it
// listens on, and serves until interrupted. The pack is signed at start with a key generated
// for this run. GET /api/client/sync answers the usage reports posted so far.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "service.hpp"

namespace {

int usage() {
  std::cerr << "usage: mv-rulepack-service [--port N] [--rules FILE] [--version TEXT] [--token TEXT]\n";
  return 2;
}

bool read_rules_file(const std::string& path, mv::json::Value& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot open " << path << "\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = mv::json::parse(text.str());
  if (!parsed) {
    std::cerr << path << ": " << parsed.error() << "\n";
    return false;
  }
  out = std::move(*parsed);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  mv::rulepack::ServiceOptions options;
  options.port = 3000;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--port") {
      try {
        options.port = std::stoi(value);
      } catch (const std::exception&) {
        return usage();
      }
      if (options.port < 0 || options.port > 65535) return usage();
    } else if (arg == "--rules") {
      if (!read_rules_file(value, options.rules_source)) return 1;
    } else if (arg == "--version") {
      options.version = value;
    } else if (arg == "--token") {
      options.bearer_token = value;
    } else {
      return usage();
    }
  }

  // Block the stop signals before any thread starts, then wait for one of them here.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    mv::rulepack::RulePackService service(options);
    std::cout << "listening on " << service.base_url() << " (pack " << service.etag() << ")" << std::endl;
    int signal = 0;
    sigwait(&stop_signals, &signal);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
