// Downloads that wait for a silent service hold no worker thread: with more of them pending than
// the asynchronous runtime has threads, a call to a healthy service is still answered. Named for
// the ThreadSanitizer build too (ctest -R Concurrency).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rules/rule_pack_merge.hpp"
#include "rules/sync_rules.hpp"
#include "service.hpp"
#include "shell/command_call.hpp"
#include "support/command_harness.hpp"

namespace mv::rules {
namespace {

namespace fs = std::filesystem;
using json::Value;
using rulepack::RulePackService;

// A loopback port whose connections are taken in by the system and never answered: it listens
// and never accepts. Closing it resets them.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 256) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on a loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~SilentPort() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(SyncRulesConcurrency, AHealthyServiceIsAnsweredWhileMoreCallsThanWorkersWaitForASilentOne) {
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  const fs::path home = fs::temp_directory_path() / ("mv-sync-waiting-" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // Far longer than the healthy call takes: the silent calls are still waiting when it is answered.
  SyncSettings patient;
  patient.client.timeout = std::chrono::seconds(20);
  set_sync_settings(patient);

  SilentPort silent;
  rulepack::ServiceOptions healthy_options;
  healthy_options.rules_source = Value::array({{{"id", "ticket_token"}, {"pattern", "TKT-[0-9]{6}"}}});
  healthy_options.version = "healthy";
  RulePackService healthy(healthy_options);

  // More than the runtime's worker threads, which number max(2, cores).
  const unsigned waiting = 2 * std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::shared_ptr<test::AnswerSlot>> silent_answers;
  for (unsigned i = 0; i < waiting; ++i) {
    auto slot = std::make_shared<test::AnswerSlot>();
    silent_answers.push_back(slot);
    const Value args = {{"rulesUrl", silent.url("/api/v1/rules")}, {"jwksUrl", silent.url("/.well-known/jwks.json")}};
    shell::CommandCall call{"sync_rules", args, std::make_shared<test::FakeApp>(),
                            std::make_unique<test::CapturingResponder>(slot)};
    ASSERT_TRUE(shell::dispatch_command(std::move(call)));
  }

  auto answered = test::run_command("sync_rules", {{"rulesUrl", healthy.rules_url()}, {"jwksUrl", healthy.jwks_url()}});
  ASSERT_TRUE(answered.answer.has_value()) << "the healthy service's call was not answered";
  ASSERT_TRUE(answered.answer->ok()) << *answered.answer;
  EXPECT_EQ(answered.answer->value()["version"], "healthy");
  std::size_t settled = 0;
  for (const auto& slot : silent_answers) settled += slot->get().has_value();
  EXPECT_EQ(settled, 0u) << "calls to the silent service ended before the healthy one";

  silent.close();  // resets the waiting connections
  for (const auto& slot : silent_answers) {
    auto answer = slot->wait();
    ASSERT_TRUE(answer.has_value()) << "a call to the silent service was never answered";
    EXPECT_FALSE(answer->ok());
  }
  set_sync_settings({});
  ::testing::internal::CaptureStderr();
  apply_rule_pack({});
  ::testing::internal::GetCapturedStderr();
  fs::remove_all(home);
}

}  // namespace
}  // namespace mv::rules
