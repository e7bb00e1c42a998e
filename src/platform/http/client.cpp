/*
 * Runs HTTP GETs through one libcurl easy handle per client, which has its own share handle for
 * connections and DNS. start_get checks the URL and the header values, then builds a Request that
 * owns the header list, the URL, the error buffer and the Transfer. It resets and configures the
 * handle and hands it to the transfer thread, where on_header and on_body fill the Transfer's
 * Response as data arrives. The completion clears the handle's pointers into the Request, turns
 * the libcurl result into an error or a Response with its status, and calls done. get wraps
 * start_get and waits on a condition variable; because the handle is reset for each request, a
 * client serves one request at a time.
 */
#include "platform/http/client.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <curl/curl.h>

#include "platform/http/transfer_loop.hpp"
#include "platform/text/ascii.hpp"

namespace mv::http {
namespace {

using text::equals_ignoring_ascii_case;

constexpr long max_redirects = 10;

// curl_global_init may not run alongside other libcurl calls; call_once makes the first create do
// it exactly once, even when several threads create clients together.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Bytes below 0x20 other than tab are refused, and so is 0x7F; CR and LF among them would end the
// header line early. Bytes from 0x80 pass.
bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

bool is_header_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_header_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_header_space(s.back())) s.remove_suffix(1);
  return s;
}

// The state that the callbacks share through HEADERDATA and WRITEDATA. body_started makes on_body
// check the status only on its first chunk, and stopped_before_body lets the completion tell a
// deliberate stop from a failed transfer.
struct Transfer {
  CURL* curl = nullptr;
  Response response;
  BodyPolicy policy = BodyPolicy::always;
  bool body_started = false;
  bool stopped_before_body = false;
};

// One line of a response head. Each status line starts a new head (redirects, interim answers,
// a proxy's CONNECT answer), so only the final response's headers remain.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->response.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0 && !is_header_space(line[0])) {
    transfer->response.headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  }
  // Returning less than size * count would make libcurl abort the transfer.
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->body_started) {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Example: a 404 under only_on_success returns CURL_WRITEFUNC_ERROR on its first chunk, so
    // libcurl ends with CURLE_WRITE_ERROR. The completion in start_get turns that into a Response
    // with status 404 and an empty body.
    if (transfer->policy == BodyPolicy::only_on_success && (status < 200 || status > 299)) {
      transfer->stopped_before_body = true;
      return CURL_WRITEFUNC_ERROR;
    }
    transfer->body_started = true;
  }
  transfer->response.body.append(data, size * count);
  return size * count;
}

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one request's options point to, kept alive until the transfer has finished.
struct Request {
  std::unique_ptr<curl_slist, SlistFree> headers;
  std::string url;
  char error_text[CURL_ERROR_SIZE] = {};
  Transfer transfer;
};

}  // namespace

Result<void> check_url(std::string_view url) {
  // The URL reaches libcurl through c_str(), so a NUL would end it there.
  if (url.find('\0') != std::string_view::npos) return make_error("the URL holds a NUL byte");
  return {};
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  // A linear scan in received order, so a repeated header yields its first value.
  for (const auto& h : headers)
    if (equals_ignoring_ascii_case(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

struct Client::Impl {
  CURL* curl = nullptr;
  // The client's own connection and name caches: the transfer thread's handle would share them
  // between clients.
  CURLSH* share = nullptr;
  ClientOptions options;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
    if (share) curl_share_cleanup(share);
  }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

Result<Client> Client::create(ClientOptions options) {
  init_curl_once();
  auto impl = std::make_unique<Impl>();
  impl->curl = curl_easy_init();
  impl->share = curl_share_init();
  // On any failure the Impl is destroyed here, and its destructor cleans up whichever handles were
  // made.
  if (!impl->curl || !impl->share || curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
      curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)
    return make_error("HTTP client could not be created");
  impl->options = std::move(options);
  return Client(std::move(impl));
}

Result<Response> Client::get(std::string_view url, const std::vector<Header>& headers, BodyPolicy policy) {
  // When the request is refused, done runs at once on this thread, before wait; the predicate then
  // finds outcome set and wait returns without blocking. Waiting here from the transfer thread
  // would stall the very loop that must call done.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Result<Response>> outcome;
  start_get(url, headers, policy, [&](Result<Response> response) {
    std::lock_guard lock(mutex);
    outcome.emplace(std::move(response));
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return outcome.has_value(); });
  return std::move(*outcome);
}

void Client::start_get(std::string_view url, const std::vector<Header>& headers, BodyPolicy policy,
                       std::function<void(Result<Response>)> done) {
  if (auto usable = check_url(url); !usable) return done(make_error(usable.error()));
  auto request = std::make_shared<Request>();
  // Every early return below frees the list through the Request, which is still owned only here.
  std::unique_ptr<curl_slist, SlistFree>& list = request->headers;
  list.reset(curl_slist_append(nullptr, "Accept: */*"));
  for (const auto& h : headers) {
    // Never name the value: it may be a secret.
    if (!is_valid_header_value(h.value)) return done(make_error("invalid value for the HTTP header " + h.name));
    // libcurl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    // reset frees the pointer it replaces, and append returns the same head it was given, so the
    // list is released first. When append fails it returns null, and the list stays owned and
    // intact.
    curl_slist* more = curl_slist_append(list.get(), line.c_str());
    if (!more) return done(make_error("HTTP request could not be prepared"));
    list.release();
    list.reset(more);
  }
  CURL* curl = impl_->curl;
  // Clears the options left by the previous request on this shared handle, including pointers into
  // that request's Request.
  curl_easy_reset(curl);
  Transfer& transfer = request->transfer;
  transfer.curl = curl;
  transfer.policy = policy;
  request->url = std::string(url);
  // The same bound is used for the whole transfer and for connecting.
  const auto timeout_ms = static_cast<long>(impl_->options.timeout.count());
  curl_easy_setopt(curl, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, request->error_text);
  curl_easy_setopt(curl, CURLOPT_URL, request->url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  // Keeps libcurl from using signals for its time-outs, since transfers run on the transfer
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!impl_->options.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, impl_->options.ca_file.c_str());
    // With a CA file given, the default certificate directory is cleared, so the authorities come
    // from that file.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  // The lambda's copy of the shared Request keeps the URL, header list, error buffer and Transfer
  // alive until the transfer thread has finished with the handle, as run_transfer requires.
  detail::run_transfer(curl, [request, done = std::move(done)](CURLcode rc) {
    CURL* curl = request->transfer.curl;
    // The handle keeps no pointer into this request.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    Transfer& transfer = request->transfer;
    // A write error caused by on_body's deliberate stop still yields a Response. Any other failure
    // becomes an error, using libcurl's detailed buffer text when it was filled and the generic
    // text of the code otherwise.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stopped_before_body)) {
      const char* error_text = request->error_text;
      return done(make_error(error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(rc))));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Read once the transfer has ended, so after redirects it is the status of the final response.
    transfer.response.status = static_cast<int>(status);
    done(std::move(transfer.response));
  });
}

}  // namespace mv::http
