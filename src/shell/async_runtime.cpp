#include "shell/async_runtime.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <thread>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace mv::shell {
namespace {

asio::thread_pool& pool() {
  // Never destroyed: worker threads may still run tasks while the process exits.
  static auto* pool = new asio::thread_pool(std::max(2u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

void spawn_detached(std::function<void()> task) {
  asio::post(pool(), [task = std::move(task)] {
    try {
      task();
    } catch (const std::exception& e) {
      std::cerr << "async task failed: " << e.what() << '\n';
    } catch (...) {
      std::cerr << "async task failed\n";
    }
  });
}

}  // namespace mv::shell
