/*
 * Runs an HTTP or HTTPS rule-pack service on a background thread for development and tests. All
 * mutable state lives in one shared State. The route handlers read the current signed pack and the
 * scripted Faults under one mutex and append each request they record, while set_rules, set_faults
 * and the query methods take the same mutex from the calling thread. The constructor signs the
 * first pack, picks TLS when both the certificate and the key are given, registers the routes,
 * binds, and waits until the server runs. The destructor wakes any held request, stops the server
 * and joins its thread.
 */
#include "service.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "pack.hpp"
#include "signer.hpp"

namespace mv::rulepack {
namespace {

// rules_url and jwks_url add these paths to base_url; report_path serves both the POST and the GET
// summary.
constexpr const char* rules_path = "/api/v1/rules";
constexpr const char* jwks_path = "/.well-known/jwks.json";
constexpr const char* report_path = "/api/client/sync";
// A request held by the never-answer fault is let go after this at the latest.
constexpr auto longest_hold = std::chrono::minutes(5);

// UTF-8 text as windows-1252 bytes; characters it has no byte for become '?'.
std::string to_windows_1252(const std::string& text) {
  // Index k holds the code point that is written as byte 0x80 + k.
  static const char32_t high[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                    0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length and the bits it contributes: C3 A9 is two bytes, giving (0x03
    // << 6) | 0x29 = 0xE9.
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    // The i + k bound stops at the end of the text when a sequence is cut short.
    for (int k = 1; k < length && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
    i += length;
    char byte = '?';
    // ASCII and 0xA0 to 0xFF keep their value as the byte; other code points are looked up in the
    // table, and any that are not found stay '?'.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      byte = static_cast<char>(cp);
    } else {
      for (int k = 0; k < 32; ++k)
        if (high[k] == cp) byte = static_cast<char>(0x80 + k);
    }
    out += byte;
  }
  return out;
}

std::string strip_weak(std::string_view tag) {
  // Stripping W/ on both sides makes the comparison weak, so W/"x" matches "x".
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return std::string(tag);
}

// If-None-Match by weak comparison: "*" or any listed tag.
bool none_match_hits(const std::string& header, const std::string& etag) {
  std::size_t start = 0;
  // The header is split on commas and each item is trimmed of spaces and tabs: ' W/"a" , "b"'
  // gives W/"a" and "b". An empty header yields one empty item and no match.
  while (start <= header.size()) {
    auto end = header.find(',', start);
    std::string item = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
    auto first = item.find_first_not_of(" \t");
    auto last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
    if (item == "*" || (!item.empty() && strip_weak(item) == strip_weak(etag))) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool RecordedRequest::has_header(const std::string& name) const { return headers.find(name) != headers.end(); }

// A missing name answers an empty string, so has_header is what tells a missing header from an
// empty one.
std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

struct RulePackService::State {
  ServiceOptions options;
  SigningKey key = SigningKey::generate_rsa(2048);
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Set when listen_after_bind returns, so the constructor can tell a server that will never run
  // from one that has not started yet.
  std::atomic<bool> listen_returned = false;
  int port = 0;

  // mutex guards stopping, faults, pack and requests; options, key, port and server are set before
  // the server thread starts.
  mutable std::mutex mutex;
  std::condition_variable stopping_cv;
  bool stopping = false;
  Faults faults;
  SignedPack pack;
  std::vector<RecordedRequest> requests;

  explicit State(ServiceOptions o) : options(std::move(o)) {}

  void record(const httplib::Request& request) {
    RecordedRequest r{request.method, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) r.headers.emplace(name, value);
    std::lock_guard lock(mutex);
    requests.push_back(std::move(r));
  }

  json::Value jwks() const { return {{"keys", json::Value::array({key.jwk(options.kid)})}}; }

  void serve_rules(const httplib::Request& request, httplib::Response& response) {
    record(request);
    std::unique_lock lock(mutex);
    // Copying faults and pack under the lock gives each request one consistent pair, even if a
    // test changes them meanwhile.
    const Faults f = faults;
    const SignedPack current = pack;
    if (f.never_answer) {
      // The request is held until the destructor sets stopping or longest_hold passes, and then it
      // gets 503; wait_for releases the mutex while it waits.
      stopping_cv.wait_for(lock, longest_hold, [this] { return stopping; });
      response.status = 503;
      return;
    }
    lock.unlock();
    // A redirect fault is checked before authorization, so it applies even to requests without a
    // token.
    if (!f.redirect_to.empty()) {
      response.set_redirect(f.redirect_to, 302);
      return;
    }
    if (options.bearer_token && request.get_header_value("Authorization") != "Bearer " + *options.bearer_token) {
      response.status = 401;
      response.set_content("{\"error\":\"unauthorized\"}", "application/json");
      return;
    }
    // A status outside 200 to 299 sends the error body instead: 500 answers the JSON error, while
    // 203 falls through and serves the pack with status 203.
    if (f.rules_status != 0 && (f.rules_status < 200 || f.rules_status > 299)) {
      response.status = f.rules_status;
      response.set_content("{\"error\":\"scripted status\"}", "application/json");
      return;
    }
    if (f.rules_status != 0) response.status = f.rules_status;
    // The later setting wins: the pack's tag, then its weak form, then a raw override, then no tag
    // at all when no_etag is set.
    std::optional<std::string> etag = current.etag;
    if (f.weak_etag) etag = "W/" + current.etag;
    if (f.raw_etag) etag = f.raw_etag;
    if (f.no_etag) etag.reset();
    if (etag) {
      response.set_header("ETag", *etag);
      // A matching If-None-Match gets 304 with the ETag header and no body; without a tag, the
      // answer is never 304.
      if (request.has_header("If-None-Match") && none_match_hits(request.get_header_value("If-None-Match"), *etag)) {
        response.status = 304;
        return;
      }
    }
    // trailing_text is appended after either the raw body or the signed document.
    std::string body = f.raw_body ? *f.raw_body : current.document.dump();
    body += f.trailing_text;
    if (f.latin1) {
      response.set_content(to_windows_1252(body), "application/json; charset=iso-8859-1");
    } else {
      response.set_content(body, "application/json");
    }
  }

  void serve_jwks(const httplib::Request& request, httplib::Response& response) {
    record(request);
    // Only faults are copied here; the key set comes from jwks(), which needs no lock.
    Faults f;
    {
      std::lock_guard lock(mutex);
      f = faults;
    }
    if (f.jwks_html) {
      response.status = 404;
      response.set_content("<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>", "text/html");
      return;
    }
    // jwks_status changes only the status; the body is still the key set.
    if (f.jwks_status != 0) response.status = f.jwks_status;
    response.set_content(jwks().dump(), "application/json");
  }

  void serve_report(const httplib::Request& request, httplib::Response& response) {
    record(request);
    // Unlike serve_rules, a report without an Authorization header is accepted; only a wrong one
    // gets 401.
    if (options.bearer_token && request.has_header("Authorization") &&
        request.get_header_value("Authorization") != "Bearer " + *options.bearer_token) {
      response.status = 401;
      return;
    }
    response.set_content("{\"ok\":true}", "application/json");
  }
};

RulePackService::RulePackService(ServiceOptions options) : state_(std::make_shared<State>(std::move(options))) {
  auto& s = *state_;
  // Signing happens before the server exists, so a bad rules source throws from the constructor
  // while nothing has started.
  s.pack = sign_pack(pack_from_source(s.options.rules_source, s.options.version), s.key, s.options.kid);
  if (!s.options.tls_cert_file.empty() && !s.options.tls_key_file.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(s.options.tls_cert_file.c_str(), s.options.tls_key_file.c_str());
    if (!tls->is_valid()) throw std::runtime_error("rule-pack service: the TLS certificate or key cannot be used");
    s.server = std::move(tls);
  } else {
    s.server = std::make_unique<httplib::Server>();
  }
  // The routes capture this raw pointer; it stays valid because the destructor joins the server
  // thread before state_ is released.
  auto* state = state_.get();
  // The page posts its usage report from another origin.
  s.server->set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  // The preflight for the report path answers 204 with the allowed method and headers, which,
  // together with the default origin header, lets a cross-origin POST through.
  s.server->Options(report_path, [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", "POST");
    response.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  });
  s.server->Get(rules_path, [state](const httplib::Request& q, httplib::Response& r) { state->serve_rules(q, r); });
  s.server->Get(jwks_path, [state](const httplib::Request& q, httplib::Response& r) { state->serve_jwks(q, r); });
  s.server->Post(report_path, [state](const httplib::Request& q, httplib::Response& r) { state->serve_report(q, r); });
  // What the reports posted so far held, for tests that drive the service from outside.
  s.server->Get(report_path, [this](const httplib::Request&, httplib::Response& r) {
    // This handler does not call record, so reading the summary adds no request to the log.
    r.set_content(json::Value{{"reports", reports()}}.dump(), "application/json");
  });
  s.server->Get("/redirect", [state](const httplib::Request& q, httplib::Response& r) {
    // /redirect?n=N answers N redirects in a row and then the pack; /redirect?to=URL one redirect there.
    state->record(q);
    if (q.has_param("to")) {
      r.set_redirect(q.get_param_value("to"), 302);
      return;
    }
    // "to" takes precedence; otherwise n counts down one per hop, so /redirect?n=2 goes to n=1,
    // then n=0, then rules_path.
    int n = q.has_param("n") ? std::stoi(q.get_param_value("n")) : 0;
    r.set_redirect(n > 0 ? "/redirect?n=" + std::to_string(n - 1) : std::string(rules_path), 302);
  });

  // Port 0 lets httplib pick a free port and return it; a fixed port that fails becomes -1, so the
  // check below catches both cases.
  if (s.options.port == 0) {
    s.port = s.server->bind_to_any_port(s.options.host);
  } else {
    s.port = s.server->bind_to_port(s.options.host, s.options.port) ? s.options.port : -1;
  }
  if (s.port <= 0) throw std::runtime_error("rule-pack service: cannot listen on " + s.options.host);
  s.thread = std::thread([state] {
    state->server->listen_after_bind();
    state->listen_returned = true;
  });
  // stop() does nothing until the server runs, so return only once it does.
  while (!s.server->is_running() && !s.listen_returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // If the thread returned without ever running, it is joined before the throw, so no thread
  // outlives the failed construction.
  if (!s.server->is_running()) {
    s.thread.join();
    throw std::runtime_error("rule-pack service: cannot serve on " + s.options.host);
  }
}

RulePackService::~RulePackService() {
  {
    // stopping is set under the mutex before the notify, so a held request cannot miss the wake-up
    // between its check and its wait.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stopping_cv.notify_all();
  // Held requests are released first, so stopping the server is not kept waiting for up to
  // longest_hold.
  state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int RulePackService::port() const { return state_->port; }

std::string RulePackService::base_url() const {
  bool tls = !state_->options.tls_cert_file.empty();
  return std::string(tls ? "https://" : "http://") + state_->options.host + ":" + std::to_string(state_->port);
}
std::string RulePackService::rules_url() const { return base_url() + rules_path; }
std::string RulePackService::jwks_url() const { return base_url() + jwks_path; }

void RulePackService::set_faults(Faults faults) {
  std::lock_guard lock(state_->mutex);
  state_->faults = std::move(faults);
}

void RulePackService::set_rules(const json::Value& rules_source, const std::string& version) {
  // The new pack is signed outside the lock, so requests keep getting the old pack until the swap
  // below.
  auto signed_pack = sign_pack(pack_from_source(rules_source, version), state_->key, state_->options.kid);
  std::lock_guard lock(state_->mutex);
  state_->pack = std::move(signed_pack);
}

json::Value RulePackService::pack() const {
  std::lock_guard lock(state_->mutex);
  return state_->pack.document;
}

std::string RulePackService::etag() const {
  std::lock_guard lock(state_->mutex);
  return state_->pack.etag;
}

json::Value RulePackService::jwks() const { return state_->jwks(); }

std::vector<RecordedRequest> RulePackService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<RecordedRequest> RulePackService::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> out;
  // Filtering works on the copy that requests() returned, so the lock is not held meanwhile.
  for (auto& r : requests())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

std::vector<json::Value> RulePackService::reports() const {
  std::vector<json::Value> out;
  for (const auto& r : requests_to(report_path)) {
    if (r.method != "POST") continue;
    auto parsed = json::Value::parse(r.body, nullptr, false);
    // A body that does not parse gives a null value rather than being skipped, so there is one
    // entry per recorded POST.
    out.push_back(parsed.is_discarded() ? json::Value() : parsed);
  }
  return out;
}

void RulePackService::clear_requests() {
  std::lock_guard lock(state_->mutex);
  // reports() reads the same log, so clearing it also drops the reports.
  state_->requests.clear();
}

}  // namespace mv::rulepack
