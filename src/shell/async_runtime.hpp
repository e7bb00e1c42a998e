#pragma once
// The shared pool of worker threads on which asynchronous commands run.

#include <functional>

namespace mv::shell {

// Runs `task` on one of the pool's worker threads and returns at once; nobody waits for it. The
// pool is created on first use and lives until the process ends. A task that throws is reported
// on standard error; the pool goes on.
void spawn_detached(std::function<void()> task);

}  // namespace mv::shell
