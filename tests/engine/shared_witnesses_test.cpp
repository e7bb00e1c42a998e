#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/active_rules.hpp"
#include "engine/normalizers.hpp"
#include "engine/rule_stage.hpp"
#include "engine/shared_witnesses.hpp"

namespace mv::engine {
namespace {

TEST(SharedWitnesses, OneSetPerListOfExpressions) {
  const RuleList first = init_active_rules();
  const RuleList second = init_active_rules();  // the same patterns, compiled again
  const auto a = rule_expressions(first);
  const auto b = rule_expressions(second);
  const auto set = shared_witnesses(a);
  EXPECT_EQ(shared_witnesses(a), set);
  EXPECT_TRUE(set->built_for(a));
  EXPECT_FALSE(set->built_for(b));
  EXPECT_NE(shared_witnesses(b), set);
  EXPECT_EQ(shared_witnesses(a), set);
  EXPECT_NE(shared_witnesses(normalizer_expressions()), set);
}

TEST(SharedWitnesses, ThreadsAskingForSeveralListsEachGetTheirs) {
  std::vector<RuleList> lists;
  for (int i = 0; i < 3; ++i) lists.push_back(init_active_rules());
  std::vector<std::vector<const regex::Regex*>> members;
  for (const auto& list : lists) members.push_back(rule_expressions(list));
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < 60; ++i) {
        const auto& list = members[(t + i) % members.size()];
        if (!shared_witnesses(list)->built_for(list)) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
}  // namespace mv::engine
