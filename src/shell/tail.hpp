#pragma once
// Live file tail: one detached worker thread per followed file sends every new line, redacted,
// as the event "stream:line" {id, line}, and "stream:ended" {id} once it is stopped.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/result.hpp"
#include "platform/sync/rw_lock.hpp"
#include "shell/command_call.hpp"

namespace mv::shell {

// "tail-{pid}-{secs}"; a stream started in a second that already named one gets "-{n}" added
// (n = 2, 3, ...), so no two streams of a process share an id.
using StreamId = std::string;

// Raised once by stop_tail, never lowered; read by the worker before every open and every read.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct TailContext {
  std::shared_ptr<AppHandle> app;  // emits the events
  std::string path;                // as start_tail received it, untrimmed
  StreamId id;
  StopFlag stop;
};

using TailRegistry = std::unordered_map<StreamId, StopFlag>;

inline constexpr std::size_t tail_buffer_size = 8192;
inline constexpr std::chrono::milliseconds tail_open_retry_pause{500};
inline constexpr std::chrono::milliseconds tail_end_of_file_pause{200};
inline constexpr std::chrono::milliseconds tail_error_pause{250};
// Bytes of an unfinished line held back, waiting for its line feed, before they are sent as a
// piece: at the end of a file, or from a pipe or a device. A line whose line feed is already in a
// file is held whole, whatever its length.
inline constexpr std::size_t tail_held_line_limit = std::size_t{1} << 20;

// The running streams' stop flags by id; created on first use.
sync::RwLock<TailRegistry>& tail_registry();

// Starts a worker for `path` and answers its id; "missing path" when `path` is blank, "path
// contains a NUL character" when it holds one. The file need not exist yet.
Result<StreamId> start_tail(std::shared_ptr<AppHandle> app, std::string path);

// Raises the stream's stop flag; false when `id` is not a running stream.
bool stop_tail(std::string_view id);

// The worker's body: follows the file from its end until the stop flag is raised.
void tail_worker(TailContext context);

}  // namespace mv::shell
