#include "platform/http/client.hpp"

#include <mutex>

#include <curl/curl.h>

namespace mv::http {
namespace {

constexpr long max_redirects = 10;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool is_header_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_header_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_header_space(s.back())) s.remove_suffix(1);
  return s;
}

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
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (!transfer->body_started) {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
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

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equals_ignoring_ascii_case(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

struct Client::Impl {
  CURL* curl = nullptr;
  ClientOptions options;
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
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
  if (!impl->curl) return make_error("HTTP client could not be created");
  impl->options = std::move(options);
  return Client(std::move(impl));
}

Result<Response> Client::get(std::string_view url, const std::vector<Header>& headers, BodyPolicy policy) {
  std::unique_ptr<curl_slist, SlistFree> list(curl_slist_append(nullptr, "Accept: */*"));
  for (const auto& h : headers) {
    // Never name the value: it may be a secret.
    if (!is_valid_header_value(h.value)) return make_error("invalid value for the HTTP header " + h.name);
    // libcurl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    curl_slist* more = curl_slist_append(list.get(), line.c_str());
    if (!more) return make_error("HTTP request could not be prepared");
    list.release();
    list.reset(more);
  }
  CURL* curl = impl_->curl;
  curl_easy_reset(curl);
  Transfer transfer;
  transfer.curl = curl;
  transfer.policy = policy;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  const auto timeout_ms = static_cast<long>(impl_->options.timeout.count());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!impl_->options.ca_file.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, impl_->options.ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  CURLcode rc = curl_easy_perform(curl);
  // The handle keeps no pointer into this call.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && transfer.stopped_before_body))
    return make_error(error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace mv::http
