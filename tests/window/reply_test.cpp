/*
 * Tests ReplySlot, which sends exactly one answer for a command to a ReplySink. The Harness
 * supplies a MainThread whose post step queues tasks and whose check compares the calling thread
 * with the thread that built the harness. Answers given on that thread are sent at once; answers
 * from other threads wait until run_queue. A slot released without an answer sends a rejection by
 * itself.
 */
#include "platform/window/reply.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace mv::window {
namespace {

// Records answers; tasks posted to the "main thread" wait in a queue until run.
struct Harness {
  // Each sink shares this vector, so answers survive the slot's destruction, including the
  // rejection sent when an unanswered slot is released.
  std::shared_ptr<std::vector<std::string>> answers = std::make_shared<std::vector<std::string>>();
  std::vector<std::function<void()>> queue;
  std::mutex mutex;
  std::thread::id main = std::this_thread::get_id();

  MainThread main_thread() {
    return {[this](std::function<void()> task) {
              std::lock_guard lock(mutex);
              queue.push_back(std::move(task));
            },
            [this] { return std::this_thread::get_id() == main; }};
  }
  std::shared_ptr<ReplySlot> slot() {
    struct Sink : ReplySink {
      std::shared_ptr<std::vector<std::string>> out;
      std::thread::id main;
      void send(std::string text) override {
        EXPECT_EQ(std::this_thread::get_id(), main);
        out->push_back(std::move(text));
      }
    };
    auto sink = std::make_unique<Sink>();
    sink->out = answers;
    sink->main = main;
    return std::make_shared<ReplySlot>(std::move(sink), main_thread());
  }
  void run_queue() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex);
      // Swapping under the lock lets the tasks run without holding it, so a task that posts again
      // does not deadlock.
      tasks.swap(queue);
    }
    for (auto& t : tasks) t();
  }
};

TEST(ReplySlotTest, AnswersOnceOnTheMainThreadRightAway) {
  Harness h;
  auto slot = h.slot();
  EXPECT_TRUE(slot->resolve(json::Value{{"total", 1}}));
  EXPECT_FALSE(slot->reject("late"));
  EXPECT_FALSE(slot->resolve(2));
  // Releasing a slot that was already answered must not add the default rejection.
  slot.reset();
  EXPECT_EQ(*h.answers, std::vector<std::string>{R"({"ok":true,"value":{"total":1}})"});
}

TEST(ReplySlotTest, AnswerFromAWorkerIsDeliveredOnTheMainThread) {
  Harness h;
  auto slot = h.slot();
  std::thread([slot] { slot->reject("no matching jwk"); }).join();
  EXPECT_TRUE(h.answers->empty());
  h.run_queue();
  EXPECT_EQ(*h.answers, std::vector<std::string>{R"({"ok":false,"error":"no matching jwk"})"});
}

TEST(ReplySlotTest, RacingAnswersGiveExactlyOne) {
  Harness h;
  auto slot = h.slot();
  std::vector<std::thread> threads;
  // Eight threads race to resolve; only one answer is sent, and the other calls return false.
  for (int i = 0; i < 8; ++i) threads.emplace_back([slot, i] { slot->resolve(i); });
  for (auto& t : threads) t.join();
  slot.reset();
  h.run_queue();
  EXPECT_EQ(h.answers->size(), 1u);
}

TEST(ReplySlotTest, ACallNobodyAnswersIsRejectedWhenReleased) {
  Harness h;
  h.slot().reset();
  ASSERT_EQ(h.answers->size(), 1u);
  EXPECT_EQ(h.answers->front(), R"({"ok":false,"error":"the command ended without an answer"})");
}

TEST(ReplySlotTest, ResponderSettlesTheSlot) {
  Harness h;
  auto slot = h.slot();
  auto responder = make_responder(slot);
  responder->reject("missing path");
  responder.reset();
  EXPECT_TRUE(slot->answered());
  EXPECT_EQ(*h.answers, std::vector<std::string>{R"({"ok":false,"error":"missing path"})"});
}

}  // namespace
}  // namespace mv::window
