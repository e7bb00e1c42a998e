#pragma once
// Process start-up: configure the window shell, build the application context on a thread with
// a large stack, build the application and hand the main thread to the event loop.

#include <pthread.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/result.hpp"
#include "platform/window/builder.hpp"
#include "platform/window/context.hpp"

namespace mv::shell {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "gen-app-context";
inline constexpr int kStartupFailureExit = 101;

// A fatal start-up error: its message is already on standard error; process_entry turns it into
// exit code 101.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The program's entry: runs app_main and answers 101 when it ends by a fatal error.
int process_entry(int argc, char** argv);
// Calls run and nothing else.
void app_main();
// The start-up sequence. Never returns.
[[noreturn]] void run();

// What the context thread leaves for the thread that waits on it.
struct ContextHandoff {
  std::function<window::AppContext()> build;
  std::optional<window::AppContext> context;  // empty when building failed
};

// The context thread's body: takes its name, builds the record, leaves it in the handoff. A
// failure is reported on standard error and leaves the handoff empty.
void context_thread_main(ContextHandoff& handoff);

// The operations start-up relies on, replaceable so tests can provoke each failure.
struct StartupOps {
  std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)> create_thread;
  std::function<window::AppContext()> build_context;
  std::function<Result<std::unique_ptr<window::App>>(window::Builder&, window::AppContext)> build_app;
  window::CommandHandler handler;
};

// pthread_create, build_app_context, Builder::build and dispatch_command.
StartupOps default_startup_ops();
[[noreturn]] void run_with(const StartupOps& ops);

}  // namespace mv::shell
