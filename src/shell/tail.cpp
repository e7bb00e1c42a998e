#include "shell/tail.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <unistd.h>

#include "engine/redact.hpp"
#include "platform/unicode/unicode.hpp"
#include "shell/tail_file.hpp"

namespace mv::shell {
namespace {

std::uint64_t seconds_since_epoch() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// "tail-{pid}-{secs}", with "-{n}" added for the n-th stream named in one second. A clock that
// steps back keeps counting on the latest second, so an id is never given out twice.
StreamId next_stream_id() {
  static std::mutex mutex;
  static std::uint64_t last_secs = 0;
  static std::uint64_t named_in_last_secs = 0;
  std::lock_guard<std::mutex> lock(mutex);
  std::uint64_t secs = seconds_since_epoch();
  if (secs > last_secs || named_in_last_secs == 0) {
    last_secs = secs;
    named_in_last_secs = 0;
  }
  ++named_in_last_secs;
  StreamId id = "tail-" + std::to_string(static_cast<std::uint32_t>(::getpid())) + "-" + std::to_string(last_secs);
  if (named_in_last_secs > 1) id += "-" + std::to_string(named_in_last_secs);
  return id;
}

void emit(AppHandle& app, std::string_view event, const json::Value& payload) {
  try {
    app.emit(event, payload);
  } catch (const std::exception&) {
    // a failed delivery is ignored
  }
}

// The end of the last White_Space character in `bytes`, or 0 when it holds none.
std::size_t after_last_white_space(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0) {
    auto last = static_cast<unsigned char>(bytes[end - 1]);
    if (last < 0x80) {
      if (unicode::is_white_space(last)) return end;
      --end;
      continue;
    }
    const std::size_t start = unicode::last_sequence_start(bytes, end);
    if (unicode::trim_white_space(bytes.substr(start, end - start)).empty()) return end;
    end = start;
  }
  return 0;
}

class Worker {
 public:
  explicit Worker(TailContext& context) : context_(context) {}

  void run() {
    std::uint64_t last_size = 0;
    while (!stopped()) {
      auto file = detail::TailFile::open(context_.path);
      if (!file) {
        std::this_thread::sleep_for(tail_open_retry_pause);
        continue;
      }
      std::uint64_t position = 0;
      auto length = file->length();
      if (length) {
        last_size = *length;
        if (file->seek(*length)) position = *length;
      }
      follow(*file, position, last_size, length.has_value());
    }
    send_held();
    json::Value payload = json::Value::object();
    payload["id"] = context_.id;
    emit(*context_.app, "stream:ended", payload);
  }

 private:
  bool stopped() const { return context_.stop->load(); }

  // Reads lines until the stream is stopped or the file shrinks below what was read. A file with
  // a length holds every byte of a line it is read in, so a line is held whole until its line
  // feed; from a pipe or a device, as at the end of any file, only tail_held_line_limit bytes are.
  void follow(detail::TailFile& file, std::uint64_t position, std::uint64_t& last_size, bool has_length) {
    detail::LineReader reader(file, position);
    std::string bytes;
    while (!stopped()) {
      switch (reader.read_line(bytes)) {
        case detail::LineReader::Status::error:
          held_.clear();
          std::this_thread::sleep_for(tail_error_pause);
          break;
        case detail::LineReader::Status::end:
          if (auto length = file.length()) {
            if (*length < std::max(last_size, reader.position())) {
              send_held();
              return;  // truncated: open it again and follow its new end
            }
            last_size = *length;
          }
          std::this_thread::sleep_for(tail_end_of_file_pause);
          break;
        case detail::LineReader::Status::piece:
          // Held until its line feed arrives, so that the line is redacted whole.
          held_ += bytes;
          send_held_over_limit();
          break;
        case detail::LineReader::Status::stretch:
          held_ += bytes;
          if (!has_length) send_held_over_limit();
          break;
        case detail::LineReader::Status::line:
          held_ += bytes;
          if (!send(held_)) std::this_thread::sleep_for(tail_error_pause);
          held_.clear();
          break;
      }
    }
  }

  // Redacts and sends one line; false when it is not valid UTF-8 and was dropped.
  bool send(std::string_view line) {
    if (!unicode::is_valid_utf8(line)) return false;
    json::Value payload = json::Value::object();
    payload["id"] = context_.id;
    payload["line"] = engine::redact_text(line).redacted;
    emit(*context_.app, "stream:line", payload);
    return true;
  }

  void send_held() {
    if (!held_.empty()) send(held_);
    held_.clear();
  }

  // Sends held bytes until fewer than tail_held_line_limit are left, each time up to the last
  // white space, so that no token is cut, or else up to the last whole UTF-8 sequence.
  void send_held_over_limit() {
    while (held_.size() >= tail_held_line_limit) {
      std::size_t end = after_last_white_space(held_);
      if (end == 0) end = unicode::whole_sequences_prefix(held_);
      if (end == 0) end = held_.size();
      send(std::string_view(held_).substr(0, end));
      held_.erase(0, end);
    }
  }

  TailContext& context_;
  std::string held_;  // bytes of the current line read so far, without its line feed
};

}  // namespace

sync::RwLock<TailRegistry>& tail_registry() {
  static auto* registry = new sync::RwLock<TailRegistry>();
  return *registry;
}

Result<StreamId> start_tail(std::shared_ptr<AppHandle> app, std::string path) {
  if (unicode::trim_white_space(path).empty()) return make_error("missing path");
  if (path.find('\0') != std::string::npos) return make_error("path contains a NUL character");  // names no file
  StreamId id = next_stream_id();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  TailContext context{std::move(app), std::move(path), id, stop};
  try {
    std::thread([context = std::move(context)]() mutable {
      try {
        tail_worker(std::move(context));
      } catch (const std::exception& e) {
        // A fatal redaction error ends this stream's thread without "stream:ended".
        std::cerr << e.what() << '\n';
      }
    }).detach();
  } catch (const std::system_error& e) {
    std::cerr << "failed to spawn thread: " << e.what() << '\n';
    std::abort();
  }
  {
    auto registry = tail_registry().write();
    if (!registry.poisoned()) (*registry)[id] = std::move(stop);
  }
  return id;
}

bool stop_tail(std::string_view id) {
  auto registry = tail_registry().write();
  if (registry.poisoned()) return false;
  auto it = registry->find(std::string(id));
  if (it == registry->end()) return false;
  StopFlag stop = std::move(it->second);
  registry->erase(it);
  stop->store(true);
  return true;
}

void tail_worker(TailContext context) { Worker(context).run(); }

}  // namespace mv::shell
