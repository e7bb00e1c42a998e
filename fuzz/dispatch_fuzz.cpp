// dispatch_command with arbitrary names and arguments, through a fake application and a
// responder that counts its answers.
//
// Properties: a call whose name is one of the commands is answered exactly once (the
// asynchronous one within a bound), any other call is declined and not answered at all; the
// answer is a JSON value that the canonical writer can write, or an error text; every stream
// that a call started ends once it is stopped.
//
// Kept on this machine: paths given to start_tail are moved into a scratch folder (so no FIFO,
// device or terminal is followed), and URLs given to sync_rules point at a closed loopback port.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "fuzz_check.hpp"
#include "platform/json/json.hpp"
#include "platform/unicode/unicode.hpp"
#include "shell/command_call.hpp"
#include "shell/tail.hpp"

namespace {

using namespace std::chrono_literals;
using mv::json::Value;

std::atomic<long> streams_started{0};
std::atomic<long> streams_ended{0};

class CountingApp : public mv::shell::AppHandle {
 public:
  void emit(std::string_view event, const Value& payload) override {
    FUZZ_CHECK(payload.is_object() && payload.contains("id") && payload["id"].is_string(), mv::json::write(payload));
    if (event == "stream:ended") ++streams_ended;
  }
};

struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::string last_error;
  Value last_value;
  bool last_ok = false;
};

class CountingResponder : public mv::shell::Responder {
 public:
  explicit CountingResponder(std::shared_ptr<Answers> answers) : answers_(std::move(answers)) {}
  void resolve(Value value) override {
    mv::json::write(value);
    std::lock_guard<std::mutex> lock(answers_->mutex);
    ++answers_->count;
    answers_->last_ok = true;
    answers_->last_value = std::move(value);
    answers_->changed.notify_all();
  }
  void reject(std::string error) override {
    std::lock_guard<std::mutex> lock(answers_->mutex);
    ++answers_->count;
    answers_->last_ok = false;
    answers_->last_error = std::move(error);
    answers_->changed.notify_all();
  }

 private:
  std::shared_ptr<Answers> answers_;
};

const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mv-dispatch-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

// Blank paths stay as they are; any other path becomes a plain name inside the scratch folder.
void confine_path(Value& args) {
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) return;
  std::string path = args["path"].get<std::string>();
  if (mv::unicode::is_valid_utf8(path) && mv::unicode::trim_white_space(path).empty()) return;
  for (char& c : path) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (path == "." || path == "..") path = "_";
  args["path"] = scratch_dir() + "/" + path.substr(0, 200);
}

void confine_urls(Value& args) {
  if (!args.is_object()) return;
  for (const char* key : {"rulesUrl", "jwksUrl"}) {
    if (args.contains(key) && args[key].is_string()) args[key] = "http://127.0.0.1:9/closed";
  }
}

// One call: the name up to the first line feed, then the arguments: JSON text, or raw bytes
// after a first line "#bytes". Text that is not JSON becomes a JSON string.
std::variant<Value, mv::shell::RawBody> read_args(std::string_view text) {
  if (text.starts_with("#bytes\n")) {
    text.remove_prefix(7);
    return mv::shell::RawBody(text.begin(), text.end());
  }
  auto parsed = mv::json::parse(text);
  if (parsed) return std::move(parsed).value();
  return Value(mv::unicode::is_valid_utf8(text) ? std::string(text) : std::string());
}

void wait_for_streams_to_end(long at_most_running) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (streams_started.load() - streams_ended.load() > at_most_running) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline, "stopped streams did not end");
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

// Calls are separated by the byte 0x1E; at most four per input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto app = std::make_shared<CountingApp>();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int calls = 0; calls < 4 && !rest.empty(); ++calls) {
    const std::size_t separator = std::min(rest.find('\x1e'), rest.size());
    const std::string_view one = rest.substr(0, separator);
    rest.remove_prefix(std::min(separator + 1, rest.size()));
    const std::size_t lf = std::min(one.find('\n'), one.size());
    std::string name(one.substr(0, lf));
    auto args = read_args(one.substr(std::min(lf + 1, one.size())));
    if (auto* value = std::get_if<Value>(&args)) {
      confine_path(*value);
      confine_urls(*value);
    }
    auto answers = std::make_shared<Answers>();
    mv::shell::CommandCall call{name, std::move(args), app, std::make_unique<CountingResponder>(answers)};
    const bool known = mv::shell::dispatch_command(std::move(call));

    std::unique_lock<std::mutex> lock(answers->mutex);
    if (known) {
      answers->changed.wait_for(lock, 10s, [&] { return answers->count > 0; });
      FUZZ_CHECK(answers->count == 1, "a known command was not answered: " + name);
    }
    lock.unlock();
    if (known && name == "sync_rules") std::this_thread::sleep_for(1ms);  // room for a second answer
    lock.lock();
    FUZZ_CHECK(answers->count == (known ? 1 : 0), "answered " + std::to_string(answers->count) + " times: " + name);
    if (known && name == "start_tail" && answers->last_ok) {
      FUZZ_CHECK(answers->last_value.is_string(), mv::json::write(answers->last_value));
      ++streams_started;
      FUZZ_CHECK(mv::shell::stop_tail(answers->last_value.get<std::string>()), "a new stream could not be stopped");
    }
  }
  // Stopped streams end within one pause; keep only a few in flight.
  if (streams_started.load() - streams_ended.load() > 32) wait_for_streams_to_end(8);
  return 0;
}
