/*
 * Delivers one page call's answer at most once through a ReplySink. resolve and reject encode
 * their value and hand it to send, which takes the sink out under the mutex so that only the first
 * answer goes out. The destructor sends the unanswered rejection, and send drops it if an answer
 * already left. Delivery runs inline on the main thread and is posted there from any other thread.
 */
#include "platform/window/reply.hpp"

#include "platform/window/bridge_message.hpp"

namespace mv::window {
namespace {

constexpr std::string_view kUnanswered = "the command ended without an answer";

class SlotResponder final : public Responder {
 public:
  explicit SlotResponder(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
  void resolve(json::Value value) override { slot_->resolve(value); }
  void reject(std::string error) override { slot_->reject(error); }

 private:
  std::shared_ptr<ReplySlot> slot_;
};

}  // namespace

ReplySlot::ReplySlot(std::unique_ptr<ReplySink> sink, MainThread main) : sink_(std::move(sink)), main_(std::move(main)) {}

ReplySlot::~ReplySlot() { send(encode_failure(kUnanswered)); }

bool ReplySlot::resolve(const json::Value& value) {
  if (answered()) return false;
  return send(encode_success(value));
}

bool ReplySlot::reject(std::string_view error) {
  if (answered()) return false;
  return send(encode_failure(error));
}

bool ReplySlot::answered() const {
  std::lock_guard lock(mutex_);
  return sink_ == nullptr;
}

bool ReplySlot::send(std::string text) {
  std::shared_ptr<ReplySink> sink;
  {
    std::lock_guard lock(mutex_);
    // The swap leaves sink_ null under the lock, so two racing answers that both passed answered()
    // still send once, and the loser gets false.
    sink.swap(sink_);
  }
  if (!sink) return false;
  if (main_.is_current()) {
    sink->send(std::move(text));
  } else {
    // The posted task owns the sink through its shared_ptr, so delivery still works if the slot is
    // destroyed first.
    main_.post([sink, text = std::move(text)]() mutable { sink->send(std::move(text)); });
  }
  return true;
}

std::unique_ptr<Responder> make_responder(std::shared_ptr<ReplySlot> slot) {
  return std::make_unique<SlotResponder>(std::move(slot));
}

}  // namespace mv::window
