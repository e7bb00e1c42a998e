#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/active_rules.hpp"
#include "engine/redact.hpp"

namespace mv::engine {
namespace {

// The first redaction to take the read lock parks there until the test releases it; later ones
// record when they got in.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int holders = 0;
  bool first_parked = false;
  bool release_first = false;
  bool second_arriving = false;
  std::atomic<int> sequence{0};
  int second_entered_at = -1;
} gate;

void on_before_lock() {
  std::lock_guard<std::mutex> l(gate.mutex);
  if (gate.first_parked) {
    gate.second_arriving = true;
    gate.changed.notify_all();
  }
}

void on_lock_held() {
  std::unique_lock<std::mutex> l(gate.mutex);
  if (++gate.holders == 1) {
    gate.first_parked = true;
    gate.changed.notify_all();
    gate.changed.wait(l, [] { return gate.release_first; });
  } else {
    gate.second_entered_at = gate.sequence++;
  }
}

template <class F>
void wait_for(F condition) {
  while (!condition()) std::this_thread::yield();
}

TEST(RedactLock, ARedactionHoldsOffAWriterAndAWaitingWriterHoldsOffNewRedactions) {
  auto& lock = active_rules();
  detail::set_redact_hooks_for_test(on_before_lock, on_lock_held);

  RedactResult first_result;
  std::thread first([&] { first_result = redact_text("key AKIAIOSFODNN7EXAMPLE beta"); });
  {
    std::unique_lock<std::mutex> l(gate.mutex);
    gate.changed.wait(l, [] { return gate.first_parked; });
  }
  EXPECT_EQ(lock.readers_for_test(), 1u);

  std::atomic<bool> writer_in{false};
  int writer_entered_at = -1;
  std::thread writer([&] {
    auto guard = lock.write();
    writer_in = true;
    writer_entered_at = gate.sequence++;
    testing::internal::CaptureStderr();
    *guard = compile_rules({{"beta", "beta", "<B>", false, 1}});
    testing::internal::GetCapturedStderr();
  });
  wait_for([&] { return lock.writers_waiting_for_test() == 1; });
  // The first redaction still holds the lock, so the writer cannot be in.
  EXPECT_FALSE(writer_in.load());
  EXPECT_EQ(lock.readers_for_test(), 1u);

  RedactResult second_result;
  std::thread second([&] { second_result = redact_text("key AKIAIOSFODNN7EXAMPLE beta"); });
  {
    std::unique_lock<std::mutex> l(gate.mutex);
    gate.changed.wait(l, [] { return gate.second_arriving; });
  }
  EXPECT_FALSE(writer_in.load());

  {
    std::lock_guard<std::mutex> l(gate.mutex);
    gate.release_first = true;
    gate.changed.notify_all();
  }
  first.join();
  writer.join();
  second.join();
  detail::set_redact_hooks_for_test(nullptr, nullptr);

  // The redaction that arrived while the writer waited got in only after the writer.
  ASSERT_GE(writer_entered_at, 0);
  ASSERT_GE(gate.second_entered_at, 0);
  EXPECT_LT(writer_entered_at, gate.second_entered_at);
  // Each redaction worked with one whole list: the first with the catalogue, the second with the new one.
  EXPECT_EQ(first_result.redacted, "key <SECRET> beta");
  EXPECT_EQ(second_result.redacted, "key AKIAIOSFODNN7EXAMPLE <B>");
  EXPECT_EQ(lock.readers_for_test(), 0u);
  EXPECT_FALSE(lock.is_poisoned());
}

}  // namespace
}  // namespace mv::engine
