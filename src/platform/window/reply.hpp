#pragma once
// One page call's answer: given exactly once, from any thread, and always delivered on the main
// thread. A call nobody answers is rejected when its last holder lets go, so no page promise is
// left hanging.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"
#include "platform/window/command_handler.hpp"
#include "platform/window/engine.hpp"

namespace mv::window {

struct MainThread {
  std::function<void(std::function<void()>)> post;  // runs a task on the main thread later
  std::function<bool()> is_current;
};

class ReplySlot {
 public:
  ReplySlot(std::unique_ptr<ReplySink> sink, MainThread main);
  ReplySlot(const ReplySlot&) = delete;
  ReplySlot& operator=(const ReplySlot&) = delete;
  ~ReplySlot();

  // The first answer wins; later ones return false and are dropped.
  bool resolve(const json::Value& value);
  bool reject(std::string_view error);
  bool answered() const;

 private:
  bool send(std::string text);

  mutable std::mutex mutex_;
  std::shared_ptr<ReplySink> sink_;
  MainThread main_;
};

// The dispatcher's view of a slot.
std::unique_ptr<Responder> make_responder(std::shared_ptr<ReplySlot> slot);

}  // namespace mv::window
