#include "rules/sync_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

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

Result<json::Value> sync_rules(const std::string& rules_url, const std::string& jwks_url,
                               const std::optional<std::string>& etag) {
  const SyncSettings config = current_settings();
  auto client = http::Client::create(config.client);
  if (!client) return make_error(client.error());

  std::vector<http::Header> headers;
  // Only the ETag of the pack in force here may spare the download; one kept from another run may not.
  if (etag && is_installed_pack_etag(*etag)) headers.push_back({"If-None-Match", *etag});
  if (config.bearer_token) {
    if (auto token = config.bearer_token()) headers.push_back({"Authorization", "Bearer " + *token});
  }
  auto response = client->get(rules_url, headers, http::BodyPolicy::only_on_success);
  if (!response) return make_error(response.error());
  if (response->status == 304) return not_modified();
  if (response->status < 200 || response->status > 299)
    return make_error("rules fetch failed: " + http::status_text(response->status));

  const std::optional<std::string> response_tag = response_etag(*response);
  const std::string text = body_text(*response);
  auto document = json::parse(text);
  if (!document) return make_error(document.error());
  auto pack = read_rule_pack(*document);
  if (!pack) return make_error(pack.error());
  auto header = decode_token_header(pack->signature);
  if (!header) return make_error(header.error());

  auto key_response = client->get(jwks_url, {}, http::BodyPolicy::always);
  if (!key_response) return make_error(key_response.error());
  auto key_set = read_jwks(body_text(*key_response));
  if (!key_set) return make_error(key_set.error());
  if (auto verified = verify_rule_pack(header->kid, *key_set, pack->signature, *document); !verified)
    return make_error(verified.error());

  auto folder = data_dir();
  if (!folder) return make_error("no data dir");
  std::lock_guard install(install_mutex());
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  if (auto stored = write_whole_file(*folder, pack_file, text); !stored) return make_error(stored.error());
  if (response_tag) (void)write_whole_file(*folder, etag_file, *response_tag);
  apply_rule_pack(std::move(pack->rules), response_tag);
  return installed(response_tag, pack->version);
}

}  // namespace mv::rules
