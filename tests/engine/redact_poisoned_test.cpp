#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"

namespace mv::engine {
namespace {

// Poisoning is permanent, so this file holds nothing else.
TEST(RedactPoisoned, StopsWithRulesPoisonedAndReleasesItsReadHold) {
  auto& lock = active_rules();
  try {
    auto guard = lock.write();
    throw std::runtime_error("failure while swapping rules");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(lock.is_poisoned());

  try {
    (void)redact_text("password=hunter22");
    FAIL() << "a poisoned lock must stop the redaction";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "rules poisoned");
  }
  EXPECT_EQ(lock.readers_for_test(), 0u);
  // A writer can still get in afterwards: the read hold did not leak.
  auto guard = lock.write();
  EXPECT_TRUE(guard.poisoned());
}

}  // namespace
}  // namespace mv::engine
