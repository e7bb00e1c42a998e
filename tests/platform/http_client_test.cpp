#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "capture_server.hpp"
#include "platform/http/client.hpp"
#include "service.hpp"
#include "test_tls.hpp"

namespace mv::http {
namespace {

using rulepack::Faults;
using rulepack::RulePackService;

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }

  Client client(ClientOptions options = {}) {
    auto c = Client::create(std::move(options));
    EXPECT_TRUE(c.ok());
    return std::move(c).value();
  }

  RulePackService service{{}};
};

TEST_F(HttpClientTest, SendsAcceptAndTheGivenHeadersOnly) {
  rulepack::CaptureServer capture(
      "HTTP/1.1 200 OK\r\nEtag:  W/\"a b\" \r\nETag: \"second\"\r\nContent-Type: text/plain\r\n"
      "Content-Length: 2\r\nConnection: close\r\n\r\nhi");
  auto response = client().get(capture.url("/p?q=1"), {{"If-None-Match", ""}, {"X-Probe", "a\tb"}}, BodyPolicy::always);
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->header("etag"), "W/\"a b\"");
  EXPECT_EQ(response->header("Content-Type"), "text/plain");
  EXPECT_EQ(response->body, "hi");
  auto heads = capture.heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0], "GET /p?q=1 HTTP/1.1\r\nHost: " + capture.url("").substr(7) +
                          "\r\nAccept: */*\r\nIf-None-Match:\r\nX-Probe: a\tb\r\n\r\n");
}

TEST_F(HttpClientTest, HeaderValuesWithControlCharactersAreRefusedBeforeSending) {
  auto c = client();
  for (std::string value : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\0b", 3),
                            std::string("a\x7f"), std::string("\x1f")}) {
    auto response = c.get(service.rules_url(), {{"Authorization", "Bearer " + value}}, BodyPolicy::always);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), "invalid value for the HTTP header Authorization");
    EXPECT_EQ(response.error().find(value), std::string::npos);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(HttpClientTest, AUrlHoldingANulIsRefusedBeforeSending) {
  auto response = client().get(service.rules_url() + std::string("\0@elsewhere/x", 13), {}, BodyPolicy::always);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), "the URL holds a NUL byte");
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(HttpClientTest, BodyOfAFailureIsReadOnlyWhenAsked) {
  Faults html;
  html.jwks_html = true;
  service.set_faults(html);
  auto c = client();
  auto skipped = c.get(service.jwks_url(), {}, BodyPolicy::only_on_success);
  ASSERT_TRUE(skipped.ok()) << skipped.error();
  EXPECT_EQ(skipped->status, 404);
  EXPECT_EQ(skipped->body, "");
  auto read = c.get(service.jwks_url(), {}, BodyPolicy::always);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->status, 404);
  EXPECT_TRUE(read->body.starts_with("<!DOCTYPE html>"));
}

TEST_F(HttpClientTest, FollowsUpToTenRedirects) {
  auto c = client();
  auto ten = c.get(service.base_url() + "/redirect?n=9", {}, BodyPolicy::always);  // 10 redirects
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->status, 200);
  EXPECT_EQ(ten->header("ETag"), service.etag());
  auto eleven = c.get(service.base_url() + "/redirect?n=10", {}, BodyPolicy::always);
  ASSERT_FALSE(eleven.ok());
  EXPECT_NE(eleven.error().find("redirects"), std::string::npos) << eleven.error();
}

TEST_F(HttpClientTest, FollowsOnlyHttpAndHttps) {
  auto c = client();
  for (const char* target : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
    auto response = c.get(service.base_url() + "/redirect?to=" + target, {}, BodyPolicy::always);
    EXPECT_FALSE(response.ok()) << target;
  }
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url"}) {
    auto response = c.get(url, {}, BodyPolicy::always);
    EXPECT_FALSE(response.ok()) << url;
  }
}

TEST_F(HttpClientTest, DoesNotCarryAuthorizationToAnotherHost) {
  std::string elsewhere = "http://localhost:" + std::to_string(service.port()) + "/api/v1/rules";
  auto response = client().get(service.base_url() + "/redirect?to=" + elsewhere, {{"Authorization", "Bearer t"}},
                               BodyPolicy::always);
  ASSERT_TRUE(response.ok()) << response.error();
  auto sent = service.requests_to("/api/v1/rules");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].has_header("Authorization"));
}

TEST_F(HttpClientTest, ASilentServerEndsInTheTimeOut) {
  Faults silent;
  silent.never_answer = true;
  service.set_faults(silent);
  ClientOptions options;
  options.timeout = std::chrono::milliseconds(300);
  auto response = client(options).get(service.rules_url(), {}, BodyPolicy::always);
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("timed out"), std::string::npos) << response.error();
}

TEST_F(HttpClientTest, ConnectionRefusedIsAnError) {
  auto response = client().get("http://127.0.0.1:1/", {}, BodyPolicy::always);
  EXPECT_FALSE(response.ok());
}

class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("mv-https-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder / "other");
    tls = rulepack::make_test_tls(folder, "mv test authority");
    other = rulepack::make_test_tls(folder / "other", "mv other authority");
    rulepack::ServiceOptions options;
    options.tls_cert_file = tls.server_cert;
    options.tls_key_file = tls.server_key;
    service = std::make_unique<RulePackService>(options);
  }
  void TearDown() override {
    service.reset();
    std::filesystem::remove_all(folder);
  }

  Result<Response> fetch(std::string ca_file) {
    ClientOptions options;
    options.ca_file = std::move(ca_file);
    auto c = Client::create(options);
    if (!c) return make_error(c.error());
    return c->get(service->rules_url(), {}, BodyPolicy::always);
  }

  std::filesystem::path folder;
  rulepack::TlsFiles tls, other;
  std::unique_ptr<RulePackService> service;
};

TEST_F(HttpsTest, CertificateOutsideTheTrustStoreIsRefused) {
  auto system_store = fetch("");
  ASSERT_FALSE(system_store.ok());
  EXPECT_NE(system_store.error().find("certificate"), std::string::npos) << system_store.error();
  auto wrong_authority = fetch(other.ca_cert);
  ASSERT_FALSE(wrong_authority.ok());
  EXPECT_NE(wrong_authority.error().find("certificate"), std::string::npos) << wrong_authority.error();
  EXPECT_TRUE(service->requests().empty());
}

TEST_F(HttpsTest, CertificateOfATrustedAuthorityIsAccepted) {
  auto trusted = fetch(tls.ca_cert);
  ASSERT_TRUE(trusted.ok()) << trusted.error();
  EXPECT_EQ(trusted->status, 200);
  EXPECT_EQ(trusted->header("ETag"), service->etag());
}

}  // namespace
}  // namespace mv::http
