// Downloads that wait for a silent service hold no worker thread: with more of them pending than
// the asynchronous runtime has threads, a call to a healthy service is still answered. Named for
// the ThreadSanitizer build too (ctest -R Concurrency).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

Value sync_args(const RulePackService& service) {
  return {{"rulesUrl", service.rules_url()}, {"jwksUrl", service.jwks_url()}};
}

TEST(SyncRulesConcurrency, AHealthyServiceIsAnsweredWhileMoreCallsThanWorkersWaitForASilentOne) {
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  const fs::path home = fs::temp_directory_path() / ("mv-sync-waiting-" + std::to_string(::getpid()));
  fs::create_directories(home);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // Far longer than the healthy call takes: the silent calls are still waiting when it is answered.
  SyncSettings patient;
  patient.client.timeout = std::chrono::seconds(20);
  set_sync_settings(patient);

  auto silent = std::make_unique<RulePackService>(rulepack::ServiceOptions{});
  rulepack::Faults never;
  never.never_answer = true;
  silent->set_faults(never);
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
    shell::CommandCall call{"sync_rules", sync_args(*silent), std::make_shared<test::FakeApp>(),
                            std::make_unique<test::CapturingResponder>(slot)};
    ASSERT_TRUE(shell::dispatch_command(std::move(call)));
  }

  auto answered = test::run_command("sync_rules", sync_args(healthy));
  ASSERT_TRUE(answered.answer.has_value()) << "the healthy service's call was not answered";
  ASSERT_TRUE(answered.answer->ok()) << *answered.answer;
  EXPECT_EQ(answered.answer->value()["version"], "healthy");
  std::size_t settled = 0;
  for (const auto& slot : silent_answers) settled += slot->get().has_value();
  EXPECT_EQ(settled, 0u) << "calls to the silent service ended before the healthy one";

  silent.reset();  // lets the held requests go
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
