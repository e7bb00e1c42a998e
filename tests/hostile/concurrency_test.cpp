// Concurrency under load, meant for the ThreadSanitizer build (ctest -R Concurrency): redactions
// on many threads while the rules are replaced, and file tails started and stopped from one
// thread while their workers read, redact and send.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/redact.hpp"
#include "rules/rule_reader.hpp"
#include "rules/rule_pack_merge.hpp"
#include "rules/rule_store.hpp"
#include "shell/tail.hpp"
#include "support/command_harness.hpp"

namespace mv::hostile {
namespace {

using namespace std::chrono_literals;

constexpr int redacting_threads = 8;

rules::RulesPayload rule_set(const std::string& tag) {
  // Two rules per set: a redaction that mixed two sets would show one marker of each.
  return rules::RulesPayload{{{"alpha_" + tag, "alpha", "<" + tag + "1>", false, 1},
                              {"beta_" + tag, "beta", "<" + tag + "2>", false, 2}}};
}

// A pack whose two rules are new names: merged over the 31 built-in rules.
std::vector<rules::ServerRule> pack_rules() {
  std::vector<rules::ServerRule> out(2);
  out[0].id = "alpha_pack";
  out[0].pattern = "alpha";
  out[0].replacement = "<P1>";
  out[0].priority = 1;
  out[1].id = "beta_pack";
  out[1].pattern = "beta";
  out[1].replacement = "<P2>";
  out[1].priority = 2;
  return out;
}

TEST(Concurrency, RedactionsOnManyThreadsSeeOneWholeRuleSetWhileSetRulesAndPackInstallsReplaceIt) {
  const std::set<std::string> whole = {"<A1> <A2>", "<B1> <B2>", "<P1> <P2>", "alpha beta"};
  std::atomic<bool> done{false};
  std::atomic<long> redactions{0};
  std::vector<std::string> broken[redacting_threads];

  std::vector<std::thread> threads;
  for (int t = 0; t < redacting_threads; ++t) {
    threads.emplace_back([&, t] {
      while (!done.load()) {
        const auto result = engine::redact_text("alpha beta");
        if (!whole.contains(result.redacted) || (result.redacted != "alpha beta" && result.total != 2)) {
          broken[t].push_back(result.redacted + " / " + std::to_string(result.total));
        }
        ++redactions;
      }
    });
  }
  // A reader of the rule commands beside them: the counts always describe one whole set.
  std::vector<std::string> inconsistent;
  threads.emplace_back([&] {
    while (!done.load()) {
      auto info = rules::rule_info();
      auto list = rules::list_rules();
      if (!info || !list) {
        inconsistent.push_back("an error answer");
        continue;
      }
      const auto total = (*info)["total"].get<std::uint64_t>();
      if (total != 2 && total != 31 && total != 33) inconsistent.push_back(json::write(*info));
      const auto listed = (*list)["rules"].size();
      if (listed != 2 && listed != 31 && listed != 33) inconsistent.push_back(json::write(*list));
    }
  });
  // Pack installs beside set_rules: another writer of the same three objects.
  std::atomic<long> installs{0};
  threads.emplace_back([&] {
    while (!done.load()) {
      rules::apply_rule_pack(pack_rules());
      ++installs;
    }
  });

  for (int round = 0; round < 400; ++round) {
    ASSERT_TRUE(rules::set_rules(rule_set(round % 2 ? "B" : "A")).ok());
    if (round % 50 == 0) std::this_thread::sleep_for(1ms);
  }
  done = true;
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < redacting_threads; ++t) {
    EXPECT_TRUE(broken[t].empty()) << "thread " << t << " saw " << broken[t].front();
  }
  EXPECT_TRUE(inconsistent.empty()) << inconsistent.front();
  EXPECT_GT(redactions.load(), 0);
  EXPECT_GT(installs.load(), 0);
  ASSERT_TRUE(rules::set_rules(rule_set("B")).ok());
  EXPECT_EQ(engine::redact_text("alpha beta").redacted, "<B1> <B2>");
}

// Writes lines to each file until told to stop, from one thread.
class Writers {
 public:
  explicit Writers(const std::vector<std::string>& paths) {
    for (const auto& path : paths) files_.emplace_back(path, std::ios::app);
    thread_ = std::thread([this] {
      for (long n = 0; !stop_.load(); ++n) {
        for (auto& file : files_) file << "line " << n << " password=hunter" << n << '\n' << std::flush;
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~Writers() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::vector<std::ofstream> files_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Concurrency, TailsStartAndStopFromOneThreadWhileTheirWorkersRun) {
  const auto dir = std::filesystem::temp_directory_path() / ("mv-concurrency-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    paths.push_back((dir / ("f" + std::to_string(i) + ".log")).string());
    std::ofstream(paths.back()) << "before\n";
  }
  auto app = std::make_shared<test::FakeApp>();
  std::atomic<bool> done{false};
  std::thread redactor([&] {
    while (!done.load()) engine::redact_text("token=abc AKIAIOSFODNN7EXAMPLE");
  });

  std::vector<std::string> started;
  {
    Writers writers(paths);
    for (int round = 0; round < 6; ++round) {
      std::vector<std::string> ids;
      for (const auto& path : paths) {
        auto id = shell::start_tail(app, path);
        ASSERT_TRUE(id.ok());
        ids.push_back(*id);
      }
      std::this_thread::sleep_for(300ms);
      for (const auto& id : ids) EXPECT_TRUE(shell::stop_tail(id)) << id;
      for (const auto& id : ids) EXPECT_FALSE(shell::stop_tail(id)) << id;
      started.insert(started.end(), ids.begin(), ids.end());
    }
  }
  done = true;
  redactor.join();

  // Every stream ends once, and sends nothing after it ended.
  const bool all_ended = app->wait_until([&](const std::vector<test::RecordedEvent>& events) {
    std::size_t ended = 0;
    for (const auto& e : events) ended += e.name == "stream:ended";
    return ended >= started.size();
  });
  ASSERT_TRUE(all_ended);
  std::this_thread::sleep_for(300ms);
  std::map<std::string, int> ended;
  std::size_t lines = 0;
  for (const auto& e : app->events()) {
    const auto id = e.payload["id"].get<std::string>();
    if (e.name == "stream:ended") {
      ++ended[id];
      continue;
    }
    ++lines;
    EXPECT_EQ(ended[id], 0) << "a line after the end of " << id;
    const auto line = e.payload["line"].get<std::string>();
    EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
  }
  for (const auto& id : started) EXPECT_EQ(ended[id], 1) << id;
  EXPECT_GT(lines, 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mv::hostile
