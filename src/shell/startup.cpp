/*
 * Starts the windowed application: run_with registers the plugins and the command handler, builds
 * the application context on a separate thread with its own stack size, joins that thread, then
 * builds and runs the app. Every step goes through StartupOps, so thread creation, the two builds
 * and the handler can be replaced; default_startup_ops supplies the real ones. Failures are
 * printed to standard error and end in kStartupFailureExit.
 */
#include "shell/startup.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/app_context.hpp"
#include "platform/window/plugin.hpp"
#include "shell/command_call.hpp"

namespace mv::shell {
namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Throwing instead of exiting lets process_entry return the exit code; the message has already
  // been flushed.
  throw FatalError(message);
}

void* context_thread_entry(void* data) {
  // data is the handoff on run_with's stack, which stays alive because run_with joins this thread
  // before reading it.
  context_thread_main(*static_cast<ContextHandoff*>(data));
  return nullptr;
}

}  // namespace

void context_thread_main(ContextHandoff& handoff) {
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    // Exceptions cannot leave the thread, so they are reported here and the context stays empty;
    // run_with checks for that after the join.
    handoff.context = handoff.build();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, e.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed\n", kContextThreadName);
  }
}

StartupOps default_startup_ops() {
  return StartupOps{
      pthread_create,
      config::build_app_context,
      [](window::Builder& builder, window::AppContext context) { return builder.build(std::move(context)); },
      dispatch_command,
  };
}

void run_with(const StartupOps& ops) {
  window::Builder builder;
  builder.plugin(window::opener_plugin())
      .plugin(window::shell_plugin())
      .plugin(window::dialog_plugin())
      .plugin(window::fs_plugin());
  builder.invoke_handler(ops.handler);

  ContextHandoff handoff{ops.build_context, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int rc = ops.create_thread(&thread, &attr, context_thread_entry, &handoff);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));

  // The join must come before handoff.context is read, since this thread writes it.
  pthread_join(thread, nullptr);
  if (!handoff.context) {
    std::fprintf(stderr, "failed to create the generated application context\n");
    std::fflush(stderr);
    // std::exit ends the process here without unwinding to process_entry's handlers.
    std::exit(kStartupFailureExit);
  }

  auto app = ops.build_app(builder, std::move(*handoff.context));
  if (!app) fatal("error while running the application: " + app.error());
  app.value()->run();
}

void run() { run_with(default_startup_ops()); }

void app_main() { run(); }

int process_entry(int, char**) {
  try {
    app_main();
  } catch (const FatalError&) {
    return kStartupFailureExit;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error: %s\n", e.what());
    return kStartupFailureExit;
  }
  return 0;
}

}  // namespace mv::shell
