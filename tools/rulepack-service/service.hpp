#pragma once
// The local rule-pack service: GET /api/v1/rules (ETag, If-None-Match and 304, optional bearer
// check), GET /.well-known/jwks.json and POST /api/client/sync (recorded; GET of the same path
// answers {"reports":[...]} with what was posted). It signs its pack with a key it generates at
// start. Faults can be scripted for tests.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace mv::rulepack {

struct Faults {
  int rules_status = 0;          // answer the pack request with this status (and, unless 2xx, a short body)
  int jwks_status = 0;           // answer the key set with this status (the body stays valid)
  bool jwks_html = false;        // answer the key set with 404 and a page of HTML
  std::string trailing_text;     // appended to the pack body
  bool latin1 = false;           // the pack body in windows-1252 bytes, labelled iso-8859-1
  bool weak_etag = false;        // W/"..." instead of "..."
  bool no_etag = false;          // no ETag header at all
  std::optional<std::string> raw_etag;  // this ETag header value, byte for byte
  bool never_answer = false;     // pack requests get no answer until the service stops
  std::string redirect_to;       // pack requests answer 302 with this Location
  std::optional<std::string> raw_body;  // the pack body itself, in place of the signed pack
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // as the server library keys them
  std::string body;

  bool has_header(const std::string& name) const;
  std::string header(const std::string& name) const;
};

struct ServiceOptions {
  std::string host = "127.0.0.1";
  int port = 0;                        // 0: a free port
  json::Value rules_source = json::Value::array();  // see pack_from_source
  std::string version = "dev";
  std::optional<std::string> bearer_token;  // when set, pack requests must carry it
  std::string kid = "dev-1";
  std::string tls_cert_file;           // both set: HTTPS
  std::string tls_key_file;
};

class RulePackService {
 public:
  // Generates the signing key, signs the pack and starts listening; throws when it cannot.
  explicit RulePackService(ServiceOptions options);
  ~RulePackService();
  RulePackService(const RulePackService&) = delete;
  RulePackService& operator=(const RulePackService&) = delete;

  int port() const;
  // "http://127.0.0.1:PORT" (https with TLS files).
  std::string base_url() const;
  std::string rules_url() const;
  std::string jwks_url() const;

  void set_faults(Faults faults);
  // Signs and serves a new pack from a rules source.
  void set_rules(const json::Value& rules_source, const std::string& version);
  // The signed pack being served and its ETag.
  json::Value pack() const;
  std::string etag() const;
  json::Value jwks() const;

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(const std::string& path) const;
  // The usage reports received, as parsed JSON (null for a body that is not JSON).
  std::vector<json::Value> reports() const;
  void clear_requests();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace mv::rulepack
