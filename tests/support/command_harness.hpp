#pragma once
// Test support for driving commands headless: a fake application handle that records every
// event, a responder that captures the one answer of a call, and run_command, which dispatches a
// call and waits for its answer, synchronous and asynchronous commands alike.
//
// Seams the back end offers to tests:
// - rules::detail::{set_rules, rule_info, list_rules} run the rule commands over locks the test
//   owns (rules::detail::RuleStore), so a lock can be poisoned the real way, by an operation that
//   throws while it holds the write lock, without poisoning the process's own locks. Poisoning a
//   process-wide lock (active_rules, tail_registry) is done in a death test's child process.
// - The tail's pauses are fixed constants; tests do not shorten them but wait for events with
//   generous deadlines, and learn how far a worker has read from the read position of its open
//   file (/proc/self/fdinfo), see tests/shell/tail_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/json.hpp"
#include "shell/command_call.hpp"

namespace mv::test {

using namespace std::chrono_literals;

// Long enough for any command or tail event on a loaded machine; only a fault waits this long.
inline constexpr std::chrono::seconds default_deadline{30};

struct RecordedEvent {
  std::string name;
  json::Value payload;
};

// Records events from any thread.
class FakeApp : public shell::AppHandle {
 public:
  void emit(std::string_view event, const json::Value& payload) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back({std::string(event), payload});
    }
    changed_.notify_all();
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  // Waits until `done` holds for the events recorded so far; false when the deadline passes.
  bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                  std::chrono::milliseconds deadline = default_deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return done(events_); });
  }

  // Waits for an event `name` whose payload satisfies `match`; returns it when it came.
  std::optional<RecordedEvent> wait_for_event(std::string_view name,
                                              const std::function<bool(const json::Value&)>& match,
                                              std::chrono::milliseconds deadline = default_deadline) const {
    std::optional<RecordedEvent> found;
    wait_until(
        [&](const std::vector<RecordedEvent>& events) {
          for (const auto& event : events) {
            if (event.name == name && match(event.payload)) {
              found = event;
              return true;
            }
          }
          return false;
        },
        deadline);
    return found;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

// The answer of one call: a JSON value, or an error text.
struct Answer {
  std::variant<json::Value, std::string> result;
  std::thread::id thread;  // the thread that answered

  bool ok() const { return result.index() == 0; }
  const json::Value& value() const { return std::get<0>(result); }
  const std::string& error() const { return std::get<1>(result); }
};

inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return answer.ok() ? out << "ok " << json::write(answer.value()) : out << "error \"" << answer.error() << '"';
}

// Where a responder puts its answer; shared with the test so it outlives the call.
class AnswerSlot {
 public:
  void put(std::variant<json::Value, std::string> result) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (answer_) {
        ADD_FAILURE() << "a call was answered twice; first " << *answer_;
        return;
      }
      answer_ = Answer{std::move(result), std::this_thread::get_id()};
    }
    changed_.notify_all();
  }

  std::optional<Answer> wait(std::chrono::milliseconds deadline = default_deadline) const {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, deadline, [&] { return answer_.has_value(); });
    return answer_;
  }

  std::optional<Answer> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answer_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::optional<Answer> answer_;
};

class CapturingResponder : public shell::Responder {
 public:
  explicit CapturingResponder(std::shared_ptr<AnswerSlot> slot) : slot_(std::move(slot)) {}
  void resolve(json::Value value) override { slot_->put(std::move(value)); }
  void reject(std::string error) override { slot_->put(std::move(error)); }

 private:
  std::shared_ptr<AnswerSlot> slot_;
};

struct Dispatched {
  bool known = false;              // what dispatch_command returned
  std::optional<Answer> answer;    // empty when the call was not answered before the deadline
};

inline Dispatched run_call(std::string name, std::variant<json::Value, shell::RawBody> args,
                           std::shared_ptr<shell::AppHandle> app,
                           std::chrono::milliseconds deadline = default_deadline) {
  auto slot = std::make_shared<AnswerSlot>();
  shell::CommandCall call{std::move(name), std::move(args), std::move(app),
                          std::make_unique<CapturingResponder>(slot)};
  Dispatched out;
  out.known = shell::dispatch_command(std::move(call));
  out.answer = out.known ? slot->wait(deadline) : slot->get();
  return out;
}

// Dispatches `name` with JSON `args` and waits for its answer. A fresh FakeApp serves as the
// calling web view's handle unless one is given.
inline Dispatched run_command(std::string name, json::Value args = json::Value::object(),
                              std::shared_ptr<shell::AppHandle> app = nullptr,
                              std::chrono::milliseconds deadline = default_deadline) {
  if (!app) app = std::make_shared<FakeApp>();
  return run_call(std::move(name), std::move(args), std::move(app), deadline);
}

// The same with a raw byte body in place of JSON arguments.
inline Dispatched run_command_bytes(std::string name, shell::RawBody body,
                                    std::shared_ptr<shell::AppHandle> app = nullptr,
                                    std::chrono::milliseconds deadline = default_deadline) {
  if (!app) app = std::make_shared<FakeApp>();
  return run_call(std::move(name), std::move(body), std::move(app), deadline);
}

}  // namespace mv::test
