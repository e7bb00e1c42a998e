/*
 * Tests for EventHub and the app handle built on it. Recorder gives each hub a sink that appends
 * every generated script to a vector, so tests can assert on the exact script text. Listeners
 * register per event name with a page handler id, and deliver produces one script per matching
 * listener. An app handle's emit passes delivery to the MainThread post function instead of
 * running it at once.
 */
#include "platform/window/events.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace mv::window {
namespace {

struct Recorder {
  std::vector<std::string> scripts;
  // The hub is declared after scripts, so scripts is constructed first; the lambda captures this
  // and appends into that vector.
  EventHub hub{[this](std::string s) { scripts.push_back(std::move(s)); }};
};

TEST(EventHubTest, DeliversOncePerListenerWithItsHandler) {
  Recorder r;
  auto a = r.hub.listen("stream:line", 7);
  auto b = r.hub.listen("stream:line", 9);
  auto c = r.hub.listen("stream:ended", 7);
  ASSERT_TRUE(a && b && c);
  // Two listeners on the same event get different ids, and unlisten needs that id to remove
  // exactly one of them.
  EXPECT_NE(*a, *b);
  r.hub.deliver("stream:line", R"({"id":"tail-1-2","line":"x"})");
  EXPECT_EQ(r.scripts, (std::vector<std::string>{
                           R"(window.__MORVELLAN_IPC__ && window.__MORVELLAN_IPC__.deliver({"event":"stream:line","handler":7,"payload":{"id":"tail-1-2","line":"x"}}))",
                           R"(window.__MORVELLAN_IPC__ && window.__MORVELLAN_IPC__.deliver({"event":"stream:line","handler":9,"payload":{"id":"tail-1-2","line":"x"}}))"}));
}

TEST(EventHubTest, UnlistenStopsOnlyThatListener) {
  Recorder r;
  auto a = r.hub.listen("stream:line", 1);
  ASSERT_TRUE(r.hub.listen("stream:line", 2));
  r.hub.unlisten("stream:line", *a);
  // An unknown id or an unknown event name is ignored without error, so only the first unlisten
  // removes anything.
  r.hub.unlisten("stream:line", 999);
  r.hub.unlisten("unknown", *a);
  r.hub.deliver("stream:line", "null");
  ASSERT_EQ(r.scripts.size(), 1u);
  EXPECT_NE(r.scripts[0].find("\"handler\":2"), std::string::npos);
}

TEST(EventHubTest, EventsWithoutListenersGoNowhere) {
  Recorder r;
  r.hub.deliver("stream:line", "{}");
  EXPECT_TRUE(r.scripts.empty());
}

TEST(EventHubTest, RefusesNamesOutsideTheEventAlphabet) {
  Recorder r;
  for (const char* name : {"", "a b", "x\");alert(1);//", "stream.line", "\xc3\xa9"}) {
    EXPECT_FALSE(r.hub.listen(name, 1)) << name;
  }
  EXPECT_TRUE(r.hub.listen("a-Z_0/9:x", 1));
}

TEST(AppHandleTest, EmitFromAnyThreadIsDeliveredOnTheMainThread) {
  Recorder r;
  // This shared_ptr does not own the hub: the no-op deleter keeps the Recorder's member from being
  // deleted when the handle releases it.
  auto hub = std::shared_ptr<EventHub>(&r.hub, [](EventHub*) {});
  ASSERT_TRUE(r.hub.listen("stream:line", 3));
  std::vector<std::function<void()>> queue;
  std::mutex mutex;
  auto app = make_app_handle(hub, MainThread{[&](std::function<void()> f) {
                                               std::lock_guard lock(mutex);
                                               queue.push_back(std::move(f));
                                             },
                                             [] { return false; }});
  // emit runs on another thread and only queues a task, so nothing is delivered until the queued
  // tasks run on this thread below.
  std::thread([&] { app->emit("stream:line", json::Value{{"id", "tail-1"}, {"line", "<SECRET>"}}); }).join();
  EXPECT_TRUE(r.scripts.empty());
  for (auto& f : queue) f();
  ASSERT_EQ(r.scripts.size(), 1u);
  EXPECT_NE(r.scripts[0].find(R"("payload":{"id":"tail-1","line":"<SECRET>"})"), std::string::npos);
}

TEST(AppHandleTest, APayloadIsDeliveredAsValidUtf8) {
  Recorder r;
  auto hub = std::shared_ptr<EventHub>(&r.hub, [](EventHub*) {});
  ASSERT_TRUE(r.hub.listen("stream:line", 3));
  auto app = make_app_handle(hub, MainThread{[](std::function<void()> f) { f(); }, [] { return true; }});
  app->emit("stream:line", json::Value{{"line", "\xff"}});
  ASSERT_EQ(r.scripts.size(), 1u);
  // The lone 0xFF byte is not valid UTF-8, so it comes out as U+FFFD, which is encoded as EF BF
  // BD.
  EXPECT_NE(r.scripts[0].find("\"payload\":{\"line\":\"\xEF\xBF\xBD\"}"), std::string::npos);
}

}  // namespace
}  // namespace mv::window
