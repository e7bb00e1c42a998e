#pragma once
// An HTTP(S) client on libcurl with fixed defaults: redirects followed up to 10 (http and https
// only), the proxy settings of the environment, server certificates checked against the system
// trust store, the request header Accept "*/*", no User-Agent, no compressed transfer asked for,
// and every request bounded by a time-out.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace mv::http {

struct ClientOptions {
  // The bound on one request, connection and transfer together.
  std::chrono::milliseconds timeout{30000};
  // Certificate authorities to trust instead of the system trust store; for tests only.
  std::string ca_file;
};

struct Header {
  std::string name;
  std::string value;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // of the final response, in the order received
  std::string body;             // the raw bytes; empty when the policy left the body unread

  // The first header of that name (letter case does not matter), its value without the white
  // space around it.
  std::optional<std::string_view> header(std::string_view name) const;
};

enum class BodyPolicy {
  always,           // read the body whatever the status
  only_on_success,  // read it only for a status from 200 to 299
};

// Refuses a URL that cannot be sent as it is given: one holding a NUL byte, which would cut it
// short.
Result<void> check_url(std::string_view url);

class Client {
 public:
  static Result<Client> create(ClientOptions options = {});

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // A GET with the given request headers. A URL that check_url refuses, or a header value holding
  // the byte 0x7F or a control character other than tab, is refused before anything is sent.
  // Waits for the response; never called from a `done` of start_get.
  Result<Response> get(std::string_view url, const std::vector<Header>& headers, BodyPolicy policy);

  // The same GET without waiting: returns once the request is handed to the transfer thread, which
  // waits for it together with every other running request. `done` is called once with the
  // response, on the transfer thread (so it hands longer work on), or at once on this thread
  // when the request is refused before it is sent. One request at a time per client; the client
  // stays alive until `done` has been called.
  void start_get(std::string_view url, const std::vector<Header>& headers, BodyPolicy policy,
                 std::function<void(Result<Response>)> done);

  struct Impl;

 private:
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv::http
