/*
 * Death tests run the start-up sequence in a child process through start(), which turns a
 * FatalError from run_with into kStartupFailureExit, so each expectation checks both the exit code
 * and the text written to standard error. ops_with starts from default_startup_ops and lets a test
 * replace one operation, such as thread creation, context building or application building. The
 * context-thread tests run in the test process: one records the stack size and name of the thread
 * that builds the context, and the other runs context_thread_main on a plain thread and reads the
 * record it leaves in the handoff.
 */
#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "config/app_context.hpp"

namespace mv::shell {
namespace {

using testing::ExitedWithCode;

// Runs process_entry with replaced start-up operations, as the executable would.
[[noreturn]] void start(StartupOps ops) {
  // Only FatalError is mapped; if run_with returns normally, the child exits with 0.
  int code = 0;
  try {
    run_with(ops);
  } catch (const FatalError&) {
    code = kStartupFailureExit;
  }
  std::exit(code);
}

StartupOps ops_with(std::function<void(StartupOps&)> change) {
  StartupOps ops = default_startup_ops();
  change(ops);
  return ops;
}

TEST(StartupDeathTest, AThreadThatCannotBeCreatedEndsWith101) {
  // The variadic lambda accepts any arguments and answers EAGAIN as an error code, whose strerror
  // text ends the expected message.
  auto ops = ops_with([](StartupOps& o) { o.create_thread = [](auto...) { return EAGAIN; }; });
  EXPECT_EXIT(start(ops), ExitedWithCode(101),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable");
}

TEST(StartupDeathTest, AFailedContextEndsWith101AfterTheThreadsReport) {
  auto ops = ops_with([](StartupOps& o) {
    o.build_context = []() -> window::AppContext { throw std::logic_error("the version does not parse"); };
  });
  // The thread's own report is expected before the start-up failure line.
  EXPECT_EXIT(start(ops), ExitedWithCode(101),
              "thread 'gen-app-context' failed: the version does not parse\n"
              "failed to create the generated application context\n");
}

TEST(StartupDeathTest, AnApplicationThatCannotBeBuiltEndsWith101) {
  auto ops = ops_with([](StartupOps& o) {
    o.build_app = [](window::Builder&, window::AppContext) -> Result<std::unique_ptr<window::App>> {
      return make_error("no window for you");
    };
  });
  EXPECT_EXIT(start(ops), ExitedWithCode(101), "error while running the application: no window for you");
}

// With neither display variable set, the default build_app fails in GTK set-up, and that failure
// is reported as an application error.
TEST(StartupDeathTest, NoDisplayIsABuildFailure) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        start(default_startup_ops());
      },
      ExitedWithCode(101), "error while running the application: failed to initialize GTK: cannot open display");
}

TEST(StartupDeathTest, ProcessEntryAnswers101ForAFatalError) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(process_entry(0, nullptr));
      },
      ExitedWithCode(101), "error while running the application: ");
}

TEST(ContextThreadTest, RunsOnANamedThreadWith8MiBStack) {
  std::size_t stack = 0;
  // A Linux thread name fits in 16 bytes including its terminator, so 32 is ample.
  char name[32] = {};
  auto ops = ops_with([&](StartupOps& o) {
    o.build_context = [&] {
      pthread_attr_t attr;
      pthread_getattr_np(pthread_self(), &attr);
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
      pthread_getname_np(pthread_self(), name, sizeof name);
      return config::build_app_context();
    };
    o.build_app = [](window::Builder&, window::AppContext) -> Result<std::unique_ptr<window::App>> {
      return make_error("stop here");
    };
  });
  // The failing build_app turns into FatalError only after the context thread has recorded its
  // stack size and name.
  EXPECT_THROW(run_with(ops), FatalError);
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_STREQ(name, "gen-app-context");
}

TEST(ContextThreadTest, HandsTheRecordOver) {
  // The handoff starts with the builder and an empty context, which context_thread_main fills.
  ContextHandoff handoff{config::build_app_context, std::nullopt};
  std::thread([&] { context_thread_main(handoff); }).join();
  ASSERT_TRUE(handoff.context);
  EXPECT_EQ(handoff.context->config.product_name, "morvellan-client");
}

}  // namespace
}  // namespace mv::shell
