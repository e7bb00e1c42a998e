#pragma once
// A bare loopback HTTP server for tests that must see a request byte for byte: it answers every
// connection with one fixed response and keeps the raw request heads.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv::rulepack {

class CaptureServer {
 public:
  // Listens on 127.0.0.1 on a free port; throws when it cannot.
  explicit CaptureServer(std::string response);
  ~CaptureServer();
  CaptureServer(const CaptureServer&) = delete;
  CaptureServer& operator=(const CaptureServer&) = delete;

  std::string url(const std::string& path = "/") const;
  // The request heads received so far, each up to and including its blank line.
  std::vector<std::string> heads() const;

 private:
  void serve();

  std::string response_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace mv::rulepack
