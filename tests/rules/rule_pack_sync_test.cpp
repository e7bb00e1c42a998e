/*
 * Drives the sync_rules command end to end against a local RulePackService that serves a signed
 * rule pack and its key set. Each case checks the answer, the requests the service recorded, the
 * pack and ETag files written under the XDG config folder, and the rule counts from rule_info.
 * Every test gets its own temporary home, defaults for the shared sync settings and in-force
 * rules, and a fresh service whose answers Faults can bend. Failures are checked to leave the
 * state set by install_marker untouched. The central rule is that If-None-Match goes out only with
 * the ETag of the pack this process installed and still has in force.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "capture_server.hpp"
#include "rules/rule_pack_merge.hpp"
#include "rules/rule_store.hpp"
#include "rules/sync_rules.hpp"
#include "service.hpp"
#include "support/command_harness.hpp"
#include "test_tls.hpp"

namespace mv::rules {
namespace {

namespace fs = std::filesystem;
using json::Value;
using rulepack::Faults;
using rulepack::RulePackService;
using rulepack::ServiceOptions;

// Paths used to filter the service's recorded requests; the full URLs handed to sync_rules come
// from the service itself.
const char* const rules_path = "/api/v1/rules";
const char* const jwks_path = "/.well-known/jwks.json";

// One rule that matches text like TKT-123456 and replaces it with <TICKET>; the redact checks rely
// on it, and a different id lets a second service serve a different pack.
Value one_rule_source(const std::string& id = "ticket_token") {
  return Value::array({{{"id", id}, {"pattern", "TKT-[0-9]{6}"}, {"replacement", "<TICKET>"}, {"tags", {"t"}}}});
}

// Reads in binary mode so bytes, non-ASCII ones included, are compared exactly as written.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces any earlier contents; used to seed an ETag file and to plant a regular file where a
// folder is expected.
void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

class SyncRulesTest : public ::testing::Test {
 protected:
  // Keeps requests to the local test servers from going through a proxy named in the environment,
  // for clients that honour no_proxy.
  static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }

  void SetUp() override {
    // The folder name joins the process id and the test name so runs and tests do not share a
    // home; XDG_CONFIG_HOME then points the code under test at it.
    home = fs::temp_directory_path() / ("mv-sync-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    folder = home / "morvellan";
    // Sync settings and the in-force pack are set through free functions and outlive a test, so
    // each test starts from defaults and an empty custom pack.
    set_sync_settings({});
    quiet_apply({});
    start_service(ServiceOptions{});
  }

  void TearDown() override {
    // The service goes first, before the shared state is reset and its home removed.
    service.reset();
    set_sync_settings({});
    quiet_apply({});
    fs::remove_all(home);
  }

  void start_service(ServiceOptions options) {
    // An empty rules_source, which the tests pass by default, becomes the single ticket rule, and
    // the version "dev" becomes "v1", the version the answers are checked against.
    if (options.rules_source == Value::array()) options.rules_source = one_rule_source();
    options.version = options.version == "dev" ? "v1" : options.version;
    service = std::make_unique<RulePackService>(std::move(options));
  }

  // Installs rules the way a fresh process would have them, dropping whatever apply_rule_pack
  // prints to stderr so test output stays readable.
  static void quiet_apply(std::vector<ServerRule> rules) {
    ::testing::internal::CaptureStderr();
    apply_rule_pack(std::move(rules));
    ::testing::internal::GetCapturedStderr();
  }

  // The etag, when given, stands for the page's stored ETag and may be any JSON value, including
  // null or an empty string.
  Value args(std::optional<Value> etag = std::nullopt) const {
    Value a = {{"rulesUrl", service->rules_url()}, {"jwksUrl", service->jwks_url()}};
    if (etag) a["etag"] = *etag;
    return a;
  }

  // The expectations are non-fatal, so a missing answer becomes a placeholder answer and the
  // caller's own assertions then report it.
  test::Answer sync(const Value& arguments) {
    auto dispatched = test::run_command("sync_rules", arguments);
    EXPECT_TRUE(dispatched.known);
    EXPECT_TRUE(dispatched.answer.has_value()) << "sync_rules was not answered";
    return dispatched.answer.value_or(test::Answer{std::string("<no answer>"), {}});
  }

  // The ASSERT returns only from this helper: a success answer skips the error comparison but the
  // test carries on.
  void expect_error(const Value& arguments, const std::string& error) {
    auto answer = sync(arguments);
    ASSERT_FALSE(answer.ok()) << answer;
    EXPECT_EQ(answer.error(), error);
  }

  // A fresh state reads custom 0, total 31; in the cases below each custom rule adds one to both.
  static std::string info() { return json::write(*rule_info()); }

  // Starts from default Faults each time, so faults set by an earlier call do not carry over.
  void set_faults(const std::function<void(Faults&)>& change) {
    Faults f;
    change(f);
    service->set_faults(f);
  }

  // A state that differs from a fresh start, to see that failures leave it alone.
  void install_marker() {
    ServerRule marker;
    marker.id = "marker";
    marker.pattern = "MARK";
    quiet_apply({marker});
  }
  // One custom rule, 32 in all; a failed sync must leave exactly this.
  static constexpr const char* marker_info = R"({"custom":1,"total":32})";

  // home is the per-test XDG config root; folder is where sync_rules stores rules_pack.json and
  // rules_pack.etag.
  fs::path home, folder;
  std::unique_ptr<RulePackService> service;
};

// A plain sync fetches pack and key set once each, with no conditional, credential or agent
// header, stores the pack exactly as the service dumps it with the service's ETag beside it, and
// the new rule redacts at once.
TEST_F(SyncRulesTest, InstallsAVerifiedPackAndStoresItWithItsEtag) {
  auto answer = sync(args());
  ASSERT_TRUE(answer.ok()) << answer;
  EXPECT_EQ(json::write(answer.value()), R"({"applied":true,"etag":)" + Value(service->etag()).dump() + R"(,"version":"v1"})");
  EXPECT_EQ(read_file(folder / "rules_pack.json"), service->pack().dump());
  EXPECT_EQ(read_file(folder / "rules_pack.etag"), service->etag());
  EXPECT_EQ(info(), R"({"custom":1,"total":32})");

  auto packs = service->requests_to(rules_path);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_FALSE(packs[0].has_header("If-None-Match"));
  EXPECT_FALSE(packs[0].has_header("Authorization"));
  EXPECT_FALSE(packs[0].has_header("User-Agent"));
  EXPECT_EQ(packs[0].header("Accept"), "*/*");
  auto keys = service->requests_to(jwks_path);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_FALSE(keys[0].has_header("If-None-Match"));
  EXPECT_FALSE(keys[0].has_header("Authorization"));

  // The installed rule redacts.
  auto redacted = test::run_command("redact", {{"input", "see TKT-123456"}});
  ASSERT_TRUE(redacted.answer && redacted.answer->ok());
  EXPECT_EQ(redacted.answer->value()["redacted"], "see <TICKET>");
}

// The ETag form decides the answered etag and whether rules_pack.etag is rewritten: a missing
// ETag, or one with a byte above 0x7E, answers null and keeps the seeded "earlier" file, while
// weak ETags and ones with tabs and spaces are kept byte for byte. The pack installs in every
// case.
TEST_F(SyncRulesTest, EtagFormsAnsweredAndStored) {
  struct Case {
    const char* name;
    std::function<void(Faults&)> faults;
    std::optional<std::string> etag;  // nullopt: the service's strong ETag
    bool stored;
  };
  const std::string weak = "W/" + service->etag();
  const Case cases[] = {
      {"strong", [](Faults&) {}, std::nullopt, true},
      {"weak, byte for byte", [](Faults& f) { f.weak_etag = true; }, weak, true},
      {"tab and spaces inside", [](Faults& f) { f.raw_etag = "\"a\tb c\""; }, "\"a\tb c\"", true},
      {"none", [](Faults& f) { f.no_etag = true; }, "", false},
      {"a byte above 0x7E", [](Faults& f) { f.raw_etag = "\"caf\xC3\xA9\""; }, "", false},
  };
  for (const auto& c : cases) {
    // Each case starts from a folder holding only the "earlier" ETag file, so the check sees this
    // case's write alone.
    fs::remove_all(folder);
    fs::create_directories(folder);
    write_file(folder / "rules_pack.etag", "earlier");
    set_faults(c.faults);
    auto answer = sync(args());
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer;
    std::string expected = c.etag ? *c.etag : service->etag();
    if (c.stored) {
      EXPECT_EQ(answer.value()["etag"], expected) << c.name;
      EXPECT_EQ(read_file(folder / "rules_pack.etag"), expected) << c.name;
    } else {
      EXPECT_TRUE(answer.value()["etag"].is_null()) << c.name;
      EXPECT_EQ(read_file(folder / "rules_pack.etag"), "earlier") << c.name;
    }
    EXPECT_EQ(info(), R"({"custom":1,"total":32})") << c.name;
  }
}

// Sending back the installed pack's own ETag gets a 304: no key set request, no files written, and
// the rules stay in force.
TEST_F(SyncRulesTest, NotModifiedFetchesNoKeySetAndWritesNothing) {
  ASSERT_TRUE(sync(args()).ok());
  // Removing the folder makes any write during the second sync visible.
  fs::remove_all(folder);
  service->clear_requests();
  auto answer = sync(args(Value(service->etag())));
  ASSERT_TRUE(answer.ok()) << answer;
  EXPECT_EQ(json::write(answer.value()), R"({"applied":false,"notModified":true})");
  auto packs = service->requests_to(rules_path);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0].header("If-None-Match"), service->etag());
  EXPECT_TRUE(service->requests_to(jwks_path).empty());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(info(), R"({"custom":1,"total":32})");

  // 304 without an ETag sent.
  set_faults([](Faults& f) { f.rules_status = 304; });
  auto unasked = sync(args());
  ASSERT_TRUE(unasked.ok()) << unasked;
  EXPECT_EQ(json::write(unasked.value()), R"({"applied":false,"notModified":true})");
  EXPECT_TRUE(service->requests_to(jwks_path).empty());
}

// An empty-string etag matching the installed pack's empty ETag goes out as an If-None-Match
// header with no value, while a JSON null sends no header.
TEST_F(SyncRulesTest, EmptyEtagIsSentAsAnEmptyHeaderAndNullAsNone) {
  // The installed pack came with an empty ETag.
  set_faults([](Faults& f) { f.raw_etag = ""; });
  auto installed = sync(args());
  ASSERT_TRUE(installed.ok()) << installed;
  ASSERT_EQ(installed.value()["etag"], "");
  // Answers every request with the same 304 and records each request head, so the exact header
  // bytes can be inspected.
  rulepack::CaptureServer capture("HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n");
  Value empty = {{"rulesUrl", capture.url("/r")}, {"jwksUrl", capture.url("/k")}, {"etag", ""}};
  auto answer = sync(empty);
  ASSERT_TRUE(answer.ok()) << answer;
  Value null_etag = empty;
  null_etag["etag"] = nullptr;
  ASSERT_TRUE(sync(null_etag).ok());
  auto heads = capture.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_NE(heads[0].find("\r\nIf-None-Match:\r\n"), std::string::npos) << heads[0];
  EXPECT_EQ(heads[1].find("If-None-Match"), std::string::npos) << heads[1];
}

// If-None-Match goes out only with the ETag of the pack that this process installed and still has
// in force. Any other ETag, such as the one the page kept from an earlier run, is left out: the
// pack comes, is verified, stored and installed.
TEST_F(SyncRulesTest, IfNoneMatchCarriesOnlyTheInstalledPacksEtag) {
  const std::string etag = service->etag();
  const std::string weak = "W/" + etag;
  // Returns a step that installs the service's pack under the given faults and then clears them,
  // so the sync under test gets the normal strong-ETag answer.
  auto install = [this](std::function<void(Faults&)> faults) {
    return [this, faults] {
      set_faults(faults);
      ASSERT_TRUE(sync(args()).ok());
      set_faults([](Faults&) {});
    };
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    std::string sent;  // the page's ETag
    bool spared;       // If-None-Match sent and 304 answered
  };
  // spared holds only where the page's ETag equals, byte for byte, the ETag stored with the pack
  // still in force: a weak ETag does not match its strong form, a pack installed without an ETag
  // matches nothing, not even the empty string, and set_rules or another service's pack takes the
  // pack out of force.
  const Case cases[] = {
      {"a fresh process, the ETag of an earlier run", [] {}, etag, false},
      {"the installed pack's ETag", install([](Faults&) {}), etag, true},
      {"another ETag than the installed pack's", install([](Faults&) {}), "\"other\"", false},
      {"the installed weak ETag, byte for byte", install([](Faults& f) { f.weak_etag = true; }), weak, true},
      {"the strong form of an installed weak ETag", install([](Faults& f) { f.weak_etag = true; }), etag, false},
      {"a pack installed without an ETag", install([](Faults& f) { f.no_etag = true; }), etag, false},
      {"a pack installed without an ETag, the empty ETag", install([](Faults& f) { f.no_etag = true; }), "", false},
      {"after set_rules",
       [&] {
         install([](Faults&) {})();
         ASSERT_TRUE(test::run_command("set_rules", {{"payload", {{"rules", Value::array()}}}}).answer->ok());
       },
       etag, false},
      {"after a pack of another service",
       [&] {
         install([](Faults&) {})();
         ServiceOptions options;
         options.rules_source = one_rule_source("other_rule");
         RulePackService other(options);
         ASSERT_TRUE(test::run_command("sync_rules", {{"rulesUrl", other.rules_url()}, {"jwksUrl", other.jwks_url()}}).answer->ok());
       },
       etag, false},
  };
  for (const auto& c : cases) {
    // Clears the in-force pack so each case's before step alone decides what is installed.
    quiet_apply({});
    c.before();
    // Removing the folder lets the spared cases show that nothing was written.
    fs::remove_all(folder);
    service->clear_requests();
    auto answer = sync(args(Value(c.sent)));
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer;
    auto packs = service->requests_to(rules_path);
    ASSERT_EQ(packs.size(), 1u) << c.name;
    if (c.spared) {
      EXPECT_EQ(packs[0].header("If-None-Match"), c.sent) << c.name;
      EXPECT_EQ(json::write(answer.value()), R"({"applied":false,"notModified":true})") << c.name;
      EXPECT_FALSE(fs::exists(folder)) << c.name;
    } else {
      EXPECT_FALSE(packs[0].has_header("If-None-Match")) << c.name;
      EXPECT_EQ(answer.value()["applied"], true) << c.name;
      EXPECT_EQ(read_file(folder / "rules_pack.json"), service->pack().dump()) << c.name;
    }
    // Spared or refetched, the service's pack ends in force and redacts.
    EXPECT_EQ(info(), R"({"custom":1,"total":32})") << c.name;
    auto redacted = test::run_command("redact", {{"input", "see TKT-123456"}});
    EXPECT_EQ(redacted.answer->value()["redacted"], "see <TICKET>") << c.name;
  }
}

// The next start of the application: a new process, the page's stored ETag, the same service.
TEST_F(SyncRulesTest, AfterARestartThePageEtagBringsThePackAgainAndThenSparesIt) {
  ASSERT_TRUE(sync(args()).ok());
  const std::string stored = read_file(folder / "rules_pack.etag");
  // The stored ETag file survives on disk, as it would across a restart.
  quiet_apply({});  // what a fresh process has in force
  ASSERT_EQ(info(), R"({"custom":0,"total":31})");
  auto first = sync(args(Value(stored)));
  ASSERT_TRUE(first.ok()) << first;
  EXPECT_EQ(json::write(first.value()), R"({"applied":true,"etag":)" + Value(stored).dump() + R"(,"version":"v1"})");
  EXPECT_EQ(info(), R"({"custom":1,"total":32})");
  auto second = sync(args(Value(stored)));
  ASSERT_TRUE(second.ok()) << second;
  EXPECT_EQ(json::write(second.value()), R"({"applied":false,"notModified":true})");
  EXPECT_EQ(info(), R"({"custom":1,"total":32})");
  auto packs = service->requests_to(rules_path);
  // The first install, the refetch after the restart without If-None-Match, and the 304; the key
  // set was fetched only for the two installs.
  ASSERT_EQ(packs.size(), 3u);
  EXPECT_FALSE(packs[1].has_header("If-None-Match"));
  EXPECT_EQ(packs[2].header("If-None-Match"), stored);
  EXPECT_EQ(service->requests_to(jwks_path).size(), 2u);
}

// A non-2xx pack status fails with its code and reason phrase, before any key set request and
// before the data folder is created, leaving the marker in force.
TEST_F(SyncRulesTest, StatusFailuresNameTheStatus) {
  install_marker();
  struct Case {
    int status;
    const char* error;
  };
  const Case cases[] = {
      {404, "rules fetch failed: 404 Not Found"},
      {500, "rules fetch failed: 500 Internal Server Error"},
      {401, "rules fetch failed: 401 Unauthorized"},
      {302, "rules fetch failed: 302 Found"},  // a redirect without Location is not followed
      {599, "rules fetch failed: 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    set_faults([&](Faults& f) { f.rules_status = c.status; });
    expect_error(args(), c.error);
    EXPECT_EQ(info(), marker_info);
  }
  EXPECT_TRUE(service->requests_to(jwks_path).empty());
  EXPECT_FALSE(fs::exists(folder));
  // 299 counts as success.
  set_faults([](Faults& f) { f.rules_status = 299; });
  auto answer = sync(args());
  EXPECT_TRUE(answer.ok()) << answer;
}

// Each wrong body or key set fails with the reader's own error text, leaves the marker in force
// and writes no rules_pack.json: a key set that is not JSON, text after the pack, a body of the
// wrong type or with a faulty rule, deep nesting, an unreadable signature token, and rules that no
// longer match the signature.
TEST_F(SyncRulesTest, BodyAndKeySetFaultsAnswerTheReadersTexts) {
  install_marker();
  // A signed pack with one pattern changed, so only the signature check can reject it.
  Value tampered = service->pack();
  tampered["rules"][0]["pattern"] = "anything";
  // 128 opening brackets and 128 closing ones; its case has an empty error, so the loop looks only
  // for a recursion limit in the text.
  std::string nested_128 = std::string(128, '[') + std::string(128, ']');
  struct Case {
    const char* name;
    std::function<void(Faults&)> faults;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"key set answering HTML", [](Faults& f) { f.jwks_html = true; }, "expected value at line 1 column 1"},
      {"trailing text", [](Faults& f) { f.trailing_text = " and more"; },
       "trailing characters at line 1 column " + std::to_string(service->pack().dump().size() + 2)},
      {"not a pack", [](Faults& f) { f.raw_body = "42"; }, "invalid type: integer `42`, expected struct RulePack"},
      {"a faulty rule", [](Faults& f) { f.raw_body = R"({"version":"1","rules":[{"id":"a"}],"signature":"x"})"; },
       "missing field `pattern`"},
      {"nesting 128 deep", [&](Faults& f) { f.raw_body = nested_128; }, ""},
      {"unreadable token header", [](Faults& f) { f.raw_body = R"({"version":"1","rules":[],"signature":"x.y"})"; },
       "invalid token: expected three parts"},
      {"tampered pack", [&](Faults& f) { f.raw_body = tampered.dump(); }, "signature hash mismatch"},
      {"HTML pack", [](Faults& f) { f.raw_body = "<html></html>"; }, "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    set_faults(c.faults);
    auto answer = sync(args());
    ASSERT_FALSE(answer.ok()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(answer.error(), c.error) << c.name;
    } else {
      EXPECT_NE(answer.error().find("recursion limit"), std::string::npos) << c.name << ": " << answer.error();
    }
    EXPECT_EQ(info(), marker_info) << c.name;
    EXPECT_FALSE(fs::exists(folder / "rules_pack.json")) << c.name;
  }
}

// The key set's HTTP status is ignored: a 500 still yields a successful sync.
TEST_F(SyncRulesTest, KeySetStatusIsNotLookedAt) {
  set_faults([](Faults& f) { f.jwks_status = 500; });
  auto answer = sync(args());
  EXPECT_TRUE(answer.ok()) << answer;
}

// A Latin-1 body is decoded as Windows-1252 and stored as UTF-8 equal to the service's own dump,
// and the decoded rule redacts UTF-8 input.
TEST_F(SyncRulesTest, Latin1BodyIsDecodedAsWindows1252AndStoredAsUtf8) {
  service->set_rules(Value::array({{{"id", "euro"}, {"pattern", "caf\xC3\xA9"}, {"replacement", "\xE2\x82\xAC"}}}), "v2");
  set_faults([](Faults& f) { f.latin1 = true; });
  auto answer = sync(args());
  ASSERT_TRUE(answer.ok()) << answer;
  EXPECT_EQ(answer.value()["version"], "v2");
  std::string stored = read_file(folder / "rules_pack.json");
  EXPECT_EQ(stored, service->pack().dump());
  EXPECT_NE(stored.find("caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(stored.find("\xE2\x82\xAC"), std::string::npos);
  auto redacted = test::run_command("redact", {{"input", "un caf\xC3\xA9"}});
  ASSERT_TRUE(redacted.answer && redacted.answer->ok());
  EXPECT_EQ(redacted.answer->value()["redacted"], "un \xE2\x82\xAC");
}

TEST_F(SyncRulesTest, UnwritableDataFolderFailsAndInstallsNothing) {
  install_marker();
  // XDG_CONFIG_HOME names a regular file, so creating the data folder beneath it fails with
  // ENOTDIR, error 20 on Linux, and nothing is installed.
  write_file(home / "file", "a file, not a folder");
  setenv("XDG_CONFIG_HOME", (home / "file").c_str(), 1);
  auto answer = sync(args());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "failed to write rules_pack.json: Not a directory (os error 20)");
  EXPECT_EQ(info(), marker_info);
}

// With neither XDG_CONFIG_HOME nor HOME set, no data folder can be found.
TEST_F(SyncRulesTest, UnknownDataFolderIsNoDataDir) {
  install_marker();
  unsetenv("XDG_CONFIG_HOME");
  const char* saved = std::getenv("HOME");
  std::string home_value = saved ? saved : "";
  unsetenv("HOME");
  auto answer = sync(args());
  // HOME is restored before any assertion, since a failed ASSERT would return and leave it unset
  // for later tests.
  if (!home_value.empty()) setenv("HOME", home_value.c_str(), 1);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "no data dir");
  EXPECT_EQ(info(), marker_info);
}

TEST_F(SyncRulesTest, UnwritableEtagFileStillInstalls) {
  // A non-empty folder occupies the ETag file's name, so writing it fails; the sync still succeeds
  // and answers the ETag.
  fs::create_directories(folder / "rules_pack.etag" / "occupied");
  auto answer = sync(args());
  ASSERT_TRUE(answer.ok()) << answer;
  EXPECT_EQ(answer.value()["etag"], service->etag());
  EXPECT_TRUE(fs::is_directory(folder / "rules_pack.etag"));
  EXPECT_EQ(read_file(folder / "rules_pack.json"), service->pack().dump());
  EXPECT_EQ(info(), R"({"custom":1,"total":32})");
  // No temporary file is left behind.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
  // The pack file and the occupied etag folder.
  EXPECT_EQ(entries, 2u);
}

// Two threads sync from two services at once, three rounds; the pack file must parse, and the
// file, the ETag file and the rules in force must all belong to the same pack.
TEST_F(SyncRulesTest, OverlappingCallsLeaveTheLastInstalledPackInForceAndOnDisk) {
  ServiceOptions other;
  other.rules_source = Value::array({{{"id", "first_rule"}, {"pattern", "A1"}}, {{"id", "second_rule"}, {"pattern", "A2"}}});
  other.version = "v-other";
  RulePackService second(other);
  for (int round = 0; round < 3; ++round) {
    std::optional<test::Answer> a, b;
    std::thread t1([&] { a = test::run_command("sync_rules", args()).answer; });
    std::thread t2([&] {
      b = test::run_command("sync_rules", {{"rulesUrl", second.rules_url()}, {"jwksUrl", second.jwks_url()}}).answer;
    });
    t1.join();
    t2.join();
    ASSERT_TRUE(a && a->ok());
    ASSERT_TRUE(b && b->ok());
    auto stored = json::parse(read_file(folder / "rules_pack.json"));
    ASSERT_TRUE(stored.ok()) << "a torn pack file";
    // rule_info tells the packs apart: v1 has one custom rule, total 32; v-other has two, total
    // 33.
    std::string in_force = info() == R"({"custom":1,"total":32})" ? "v1" : "v-other";
    if (in_force == "v-other") {
      EXPECT_EQ(info(), R"({"custom":2,"total":33})");
    }
    EXPECT_EQ((*stored)["version"], in_force);
    EXPECT_EQ(read_file(folder / "rules_pack.etag"), in_force == "v1" ? service->etag() : second.etag());
  }
}

TEST_F(SyncRulesTest, ASilentServerEndsInTheTimeOut) {
  install_marker();
  SyncSettings quick;
  // Keeps the silent server from stalling the test for long.
  quick.client.timeout = std::chrono::milliseconds(500);
  set_sync_settings(quick);
  set_faults([](Faults& f) { f.never_answer = true; });
  auto answer = sync(args());
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().find("timed out"), std::string::npos) << answer.error();
  EXPECT_EQ(info(), marker_info);
}

// The service demands Bearer s3cret, so without settings the pack request gets 401; with a token
// callback set, it is called once per sync and the token goes to the pack request only, not the
// key set.
TEST_F(SyncRulesTest, BearerTokenFromTheSettings) {
  service.reset();
  ServiceOptions guarded;
  guarded.bearer_token = "s3cret";
  start_service(guarded);
  expect_error(args(), "rules fetch failed: 401 Unauthorized");

  int asked = 0;
  SyncSettings with_token;
  with_token.bearer_token = [&asked]() -> std::optional<std::string> {
    ++asked;
    return "s3cret";
  };
  set_sync_settings(with_token);
  auto answer = sync(args());
  ASSERT_TRUE(answer.ok()) << answer;
  EXPECT_EQ(asked, 1);
  auto packs = service->requests_to(rules_path);
  // The refused request and the authorised one.
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[1].header("Authorization"), "Bearer s3cret");
  auto keys = service->requests_to(jwks_path);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_FALSE(keys[0].has_header("Authorization"));
}

TEST_F(SyncRulesTest, HeaderValuesWithControlCharactersAreRefusedBeforeSending) {
  // A page's ETag with control characters is no installed pack's ETag: it is never sent.
  for (const char* hostile : {"\"a\"\r\nX-Evil: 1", "a\x7f"}) {
    service->clear_requests();
    auto answer = sync(args(Value(hostile)));
    ASSERT_TRUE(answer.ok()) << answer;
    auto packs = service->requests_to(rules_path);
    ASSERT_EQ(packs.size(), 1u);
    EXPECT_FALSE(packs[0].has_header("If-None-Match"));
    EXPECT_FALSE(packs[0].has_header("X-Evil"));
  }
  service->clear_requests();
  // A bearer token holding a newline fails before any request is made, and the error names the
  // header but not the token.
  SyncSettings bad_token;
  bad_token.bearer_token = []() -> std::optional<std::string> { return std::string("tok\nen"); };
  set_sync_settings(bad_token);
  auto answer = sync(args());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "invalid value for the HTTP header Authorization");
  EXPECT_EQ(answer.error().find("tok"), std::string::npos);
  EXPECT_TRUE(service->requests().empty());
}

// A NUL in either URL is refused before any request, whatever follows it.
TEST_F(SyncRulesTest, UrlsHoldingANulAreRefusedBeforeAnyRequest) {
  install_marker();
  for (const char* key : {"rulesUrl", "jwksUrl"}) {
    Value arguments = args();
    // The length constructor keeps the NUL that a C string would end at: 13 is the NUL plus the 12
    // bytes of "@elsewhere/x".
    arguments[key] = arguments[key].get<std::string>() + std::string("\0@elsewhere/x", 13);
    expect_error(arguments, "the URL holds a NUL byte");
    EXPECT_TRUE(service->requests().empty()) << key;
    EXPECT_EQ(info(), marker_info) << key;
  }
}

// Redirects to non-HTTP schemes fail and keep the marker, while redirects on the service's own URL
// are followed.
TEST_F(SyncRulesTest, RedirectsToOtherSchemesAreNotFollowed) {
  install_marker();
  for (const char* target : {"file:///etc/passwd", "ftp://127.0.0.1/pack"}) {
    set_faults([&](Faults& f) { f.redirect_to = target; });
    auto answer = sync(args());
    EXPECT_FALSE(answer.ok()) << target;
    EXPECT_EQ(info(), marker_info);
  }
  set_faults([](Faults&) {});
  Value redirected = args();
  redirected["rulesUrl"] = service->base_url() + "/redirect?n=3";
  auto answer = sync(redirected);
  EXPECT_TRUE(answer.ok()) << answer;
}

// A certificate signed by a test authority is refused until that authority's certificate is given
// as ca_file; then the same pack installs.
TEST_F(SyncRulesTest, HttpsNeedsACertificateTheTrustStoreVouchesFor) {
  install_marker();
  fs::create_directories(home / "tls");
  // Writes a test authority and a server certificate and key under the given folder.
  auto tls = rulepack::make_test_tls(home / "tls", "mv sync test authority");
  service.reset();
  ServiceOptions secure;
  secure.tls_cert_file = tls.server_cert;
  secure.tls_key_file = tls.server_key;
  start_service(secure);
  ASSERT_TRUE(service->rules_url().starts_with("https://"));

  auto refused = sync(args());
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
  EXPECT_EQ(info(), marker_info);

  SyncSettings trusting;
  trusting.client.ca_file = tls.ca_cert;
  set_sync_settings(trusting);
  auto accepted = sync(args());
  ASSERT_TRUE(accepted.ok()) << accepted;
  EXPECT_EQ(accepted.value()["version"], "v1");
}

}  // namespace
}  // namespace mv::rules
