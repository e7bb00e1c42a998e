/*
 * Serves command requests line by line: each line becomes a CommandCall for dispatch_command, and
 * a LineResponder per call writes its answer through one shared Output. Output serializes writes
 * from any thread and counts the answers still owed. Each responder owes one answer when it is
 * built and settles it exactly once, either when it answers or when it is destroyed unanswered.
 * When input ends, serve_command_lines waits for that count to reach zero and then closes the
 * Output, so nothing is written afterwards.
 */
#include "shell/command_lines.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "shell/command_call.hpp"
#include "shell/line_reader.hpp"

namespace mv::shell {
namespace {

// Where every line goes, from any thread; closed once serving ends. Also counts the answers
// still owed.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}

  void write(const json::Value& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once closed, lines are dropped silently, including events emitted after serving ended.
    if (closed_) return;
    json::write_to(out_, line);
    out_ << '\n';
    // Flushing every line lets the reader of `out` see each answer as soon as it is written.
    out_.flush();
  }

  void owe() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++owed_;
  }
  void settle() {
    std::lock_guard<std::mutex> lock(mutex_);
    --owed_;
    // Wakes wait_and_close, which rechecks owed_ under the same mutex.
    settled_.notify_all();
  }

  void wait_and_close() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting rather than closing at once lets answers of asynchronous calls still pending at the
    // end of input be written.
    settled_.wait(lock, [&] { return owed_ == 0; });
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::ostream& out_;
  std::size_t owed_ = 0;
  bool closed_ = false;
};

class LineApp : public AppHandle {
 public:
  explicit LineApp(std::shared_ptr<Output> output) : output_(std::move(output)) {}
  void emit(std::string_view event, const json::Value& payload) override {
    output_->write(json::Value{{"event", event}, {"payload", payload}});
  }

 private:
  std::shared_ptr<Output> output_;
};

// Writes the one answer of a call. An answer given on another thread than the call's (the
// asynchronous command's task) echoes the request's id.
class LineResponder : public Responder {
 public:
  LineResponder(std::shared_ptr<Output> output, std::optional<json::Value> id)
      : output_(std::move(output)), id_(std::move(id)) {
    // Paired with exactly one settle, in answer or in the destructor. A call that is never
    // answered, such as a command that throws, therefore cannot block wait_and_close forever.
    output_->owe();
  }
  ~LineResponder() override {
    if (!answered_) output_->settle();
  }

  void resolve(json::Value value) override { answer("ok", std::move(value)); }
  void reject(std::string error) override { answer("err", json::Value(std::move(error))); }

 private:
  void answer(const char* key, json::Value value) {
    json::Value line = json::Value::object();
    line[key] = std::move(value);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Checked under the lock, so a second resolve or reject from another thread is ignored.
      if (answered_) return;  // a call is answered once
      answered_ = true;
      // caller_ is the thread that built the responder. An answer on that thread comes in call
      // order and needs no id. One from a worker carries the id, so {"cmd":"sync_rules","id":7}
      // later yields {"ok":...,"id":7}.
      if (std::this_thread::get_id() != caller_ && id_) line["id"] = *id_;
    }
    // Writing before settling keeps wait_and_close from closing the Output before this line is
    // out.
    output_->write(line);
    output_->settle();
  }

  std::shared_ptr<Output> output_;
  std::optional<json::Value> id_;
  std::thread::id caller_ = std::this_thread::get_id();
  std::mutex mutex_;
  bool answered_ = false;
};

// The responder the call owns; the line responder it forwards to is shared with the server.
class ForwardingResponder : public Responder {
 public:
  explicit ForwardingResponder(std::shared_ptr<LineResponder> target) : target_(std::move(target)) {}
  void resolve(json::Value value) override { target_->resolve(std::move(value)); }
  void reject(std::string error) override { target_->reject(std::move(error)); }

 private:
  std::shared_ptr<LineResponder> target_;
};

void serve_line(std::string_view text, const std::shared_ptr<Output>& output,
                const std::shared_ptr<AppHandle>& app) {
  auto parsed = json::parse(text);
  // A line that is not JSON is not a call: it owes nothing and its error carries no id.
  if (!parsed) return output->write(json::Value{{"err", parsed.error()}});
  json::Value& request = *parsed;
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    return output->write(json::Value{{"err", "a request is an object with a string \"cmd\""}});
  }
  std::optional<json::Value> id;
  if (request.contains("id")) id = request["id"];
  std::variant<json::Value, RawBody> args = json::Value::object();
  // Only a literal true selects the bytes form, and any "args" is then ignored.
  if (request.contains("bytes") && request["bytes"] == true) {
    args = RawBody{};
  } else if (request.contains("args")) {
    args = std::move(request["args"]);
  }
  std::string name = request["cmd"];
  // This function keeps a pointer to the line responder, so it can still reject an unknown name
  // after the call has moved into dispatch_command.
  auto responder = std::make_shared<LineResponder>(output, std::move(id));
  CommandCall call{name, std::move(args), app, std::make_unique<ForwardingResponder>(responder)};
  // A false return means the call went unanswered, so this rejection is its single answer.
  if (!dispatch_command(std::move(call))) responder->reject("Command " + name + " not found");
}

}  // namespace

void serve_command_lines(std::istream& in, std::ostream& out) {
  auto output = std::make_shared<Output>(out);
  auto app = std::make_shared<LineApp>(output);
  // A tied stream would flush `out` before each read, outside the writer's lock, while other
  // threads write to it.
  std::ostream* tied = in.tie(nullptr);
  LineReader lines(in);
  std::string_view text;
  while (lines.next(text)) {
    // Lines holding only spaces, tabs or carriage returns get no answer and owe nothing.
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    serve_line(text, output, app);
  }
  output->wait_and_close();
  // The tie is restored only after the Output is closed, when no other thread writes to `out`.
  in.tie(tied);
}

}  // namespace mv::shell
