#include "rules/sync_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/http/charset.hpp"
#include "platform/http/status.hpp"
#include "rules/data_dir.hpp"
#include "rules/rule_pack_documents.hpp"
#include "rules/rule_pack_merge.hpp"
#include "rules/rule_pack_signature.hpp"

namespace mv::rules {
namespace {

constexpr const char* pack_file = "rules_pack.json";
constexpr const char* etag_file = "rules_pack.etag";

std::mutex settings_mutex;
SyncSettings& settings() {
  static SyncSettings current;
  return current;
}

SyncSettings current_settings() {
  std::lock_guard lock(settings_mutex);
  return settings();
}

// Storing and installing a pack is one step at a time, so that of overlapping calls the one that
// installs last also leaves its files.
std::mutex& install_mutex() {
  static std::mutex m;
  return m;
}

// The first ETag of the response, kept only when every byte is a tab or printable ASCII.
std::optional<std::string> response_etag(const http::Response& response) {
  auto value = response.header("ETag");
  if (!value) return std::nullopt;
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  return std::string(*value);
}

std::string body_text(const http::Response& response) { return http::decode_body(response.body, response.header("Content-Type")); }

std::string os_error(const std::string& what, int error) {
  return "failed to write " + what + ": " + std::generic_category().message(error) + " (os error " +
         std::to_string(error) + ")";
}

// Writes the whole file or nothing: a temporary file in the same folder, renamed over the old one.
Result<void> write_whole_file(const std::filesystem::path& folder, const char* name, const std::string& contents) {
  std::string temp = (folder / (std::string(name) + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return make_error(os_error(name, errno));
  std::size_t written = 0;
  int error = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), (folder / name).c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return make_error(os_error(name, error));
  }
  return {};
}

json::Value not_modified() { return {{"applied", false}, {"notModified", true}}; }

json::Value installed(const std::optional<std::string>& etag, const std::string& version) {
  return {{"applied", true}, {"etag", etag ? json::Value(*etag) : json::Value()}, {"version", version}};
}

}  // namespace

void set_sync_settings(SyncSettings new_settings) {
  std::lock_guard lock(settings_mutex);
  settings() = std::move(new_settings);
}

namespace {

// The end of one part of a call: its answer, or none while it waits for a response.
using Step = std::optional<Result<json::Value>>;

// One call across its two waits. Each part runs on a worker thread and ends in the answer or in
// a request whose response the next part takes on.
class SyncCall : public std::enable_shared_from_this<SyncCall> {
 public:
  SyncCall(std::string jwks_url, SyncContinuation continuation)
      : jwks_url_(std::move(jwks_url)), continuation_(std::move(continuation)) {}

  // Runs one part; a part that throws is answered with the exception's text.
  void run(const std::function<Step()>& part) {
    Step answer;
    try {
      answer = part();
    } catch (const std::exception& e) {
      answer = make_error(e.what());
    }
    if (answer) continuation_.answer(std::move(*answer));
  }

  Step send_pack_request(const std::string& rules_url, const std::optional<std::string>& etag) {
    const SyncSettings config = current_settings();
    auto client = http::Client::create(config.client);
    if (!client) return make_error(client.error());
    client_.emplace(std::move(client).value());
    // Neither URL may be cut short, and the key-set URL is only used after the pack request.
    for (std::string_view url : {std::string_view(rules_url), std::string_view(jwks_url_)})
      if (auto usable = http::check_url(url); !usable) return make_error(usable.error());

    std::vector<http::Header> headers;
    // Only the ETag of the pack in force here may spare the download; one kept from another run may not.
    if (etag && is_installed_pack_etag(*etag)) headers.push_back({"If-None-Match", *etag});
    if (config.bearer_token) {
      if (auto token = config.bearer_token()) headers.push_back({"Authorization", "Bearer " + *token});
    }
    fetch(rules_url, headers, http::BodyPolicy::only_on_success, &SyncCall::on_pack);
    return std::nullopt;
  }

 private:
  Step on_pack(Result<http::Response> response) {
    if (!response) return make_error(response.error());
    if (response->status == 304) return not_modified();
    if (response->status < 200 || response->status > 299)
      return make_error("rules fetch failed: " + http::status_text(response->status));

    response_tag_ = response_etag(*response);
    text_ = body_text(*response);
    auto document = json::parse(text_);
    if (!document) return make_error(document.error());
    document_ = std::move(document).value();
    auto pack = read_rule_pack(document_);
    if (!pack) return make_error(pack.error());
    pack_ = std::move(pack).value();
    auto header = decode_token_header(pack_.signature);
    if (!header) return make_error(header.error());
    kid_ = header->kid;

    fetch(jwks_url_, {}, http::BodyPolicy::always, &SyncCall::on_key_set);
    return std::nullopt;
  }

  Step on_key_set(Result<http::Response> key_response) {
    if (!key_response) return make_error(key_response.error());
    auto key_set = read_jwks(body_text(*key_response));
    if (!key_set) return make_error(key_set.error());
    if (auto verified = verify_rule_pack(kid_, *key_set, pack_.signature, document_); !verified)
      return make_error(verified.error());

    auto folder = data_dir();
    if (!folder) return make_error("no data dir");
    std::lock_guard install(install_mutex());
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    if (auto stored = write_whole_file(*folder, pack_file, text_); !stored) return make_error(stored.error());
    if (response_tag_) (void)write_whole_file(*folder, etag_file, *response_tag_);
    apply_rule_pack(std::move(pack_.rules), response_tag_);
    return installed(response_tag_, pack_.version);
  }

  // Sends a GET; its response is taken on by `next` on a worker thread. The call stays alive
  // until then.
  void fetch(const std::string& url, const std::vector<http::Header>& headers, http::BodyPolicy policy,
             Step (SyncCall::*next)(Result<http::Response>)) {
    client_->start_get(url, headers, policy, [self = shared_from_this(), next](Result<http::Response> response) {
      self->continuation_.resume([self, next, response = std::move(response)]() mutable {
        self->run([&] { return (self.get()->*next)(std::move(response)); });
      });
    });
  }

  std::string jwks_url_;
  SyncContinuation continuation_;
  std::optional<http::Client> client_;  // created anew for each call; serves both requests
  std::optional<std::string> response_tag_;
  std::string text_;
  json::Value document_;
  RulePack pack_;
  std::optional<std::string> kid_;
};

}  // namespace

void sync_rules(const std::string& rules_url, const std::string& jwks_url, const std::optional<std::string>& etag,
                SyncContinuation continuation) {
  auto call = std::make_shared<SyncCall>(jwks_url, std::move(continuation));
  call->run([&] { return call->send_pack_request(rules_url, etag); });
}

}  // namespace mv::rules
