/*
 * Keeps one detached thread that owns a libcurl multi handle for the life of the process. add
 * queues an easy handle and its callback under mutex_ and wakes the thread. Each pass of the loop
 * moves the queue into the multi handle, drives the transfers, reports the finished ones and then
 * polls. Only the loop thread touches running_.
 */
#include "platform/http/transfer_loop.hpp"

#include <exception>
#include <stdexcept>
#include <iostream>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mv::http::detail {
namespace {

class TransferLoop {
 public:
  TransferLoop() : multi_(curl_multi_init()) {
    if (!multi_) throw std::runtime_error("HTTP transfers cannot be started");
    // Started in the constructor body, after every member exists; `this` stays valid because
    // loop() never destroys the object.
    std::thread([this] { run(); }).detach();
  }

  void add(CURL* easy, std::function<void(CURLcode)> finished) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back({easy, std::move(finished)});
    }
    curl_multi_wakeup(multi_);
  }

 private:
  struct Pending {
    CURL* easy;
    std::function<void(CURLcode)> finished;
  };

  // An exception escaping the detached thread would end the process, so a failing callback is
  // logged and the loop goes on.
  static void notify(std::function<void(CURLcode)>& finished, CURLcode result) {
    try {
      finished(result);
    } catch (const std::exception& e) {
      std::cerr << "HTTP completion failed: " << e.what() << '\n';
    }
  }

  void take_incoming() {
    std::vector<Pending> added;
    {
      std::lock_guard lock(mutex_);
      // Swapping takes the whole queue in one step, so add never waits while handles are added or
      // callbacks run.
      added.swap(incoming_);
    }
    for (Pending& pending : added) {
      if (curl_multi_add_handle(multi_, pending.easy) != CURLM_OK) {
        notify(pending.finished, CURLE_FAILED_INIT);
        continue;
      }
      running_.emplace(pending.easy, std::move(pending.finished));
    }
  }

  void finish_done() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode result = message->data.result;  // the message ends with the removal
      // The handle leaves the multi handle before its callback runs, so the callback may reset and
      // reuse it.
      curl_multi_remove_handle(multi_, easy);
      auto node = running_.extract(easy);
      if (!node.empty()) notify(node.mapped(), result);
    }
  }

  [[noreturn]] void run() {
    for (;;) {
      take_incoming();
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      finish_done();
      // Returns early on activity, on the next transfer time-out and on a wake-up from add().
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_;
  std::mutex mutex_;
  std::vector<Pending> incoming_;                                       // guarded by mutex_
  std::unordered_map<CURL*, std::function<void(CURLcode)>> running_;  // the loop thread's own
};

TransferLoop& loop() {
  // Never destroyed: transfers may still run while the process exits.
  static auto* loop = new TransferLoop();
  return *loop;
}

}  // namespace

void run_transfer(CURL* easy, std::function<void(CURLcode)> finished) { loop().add(easy, std::move(finished)); }

}  // namespace mv::http::detail
