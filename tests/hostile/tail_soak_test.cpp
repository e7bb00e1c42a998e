// Soak test of the file tail: 8 files, each written by separate writer processes at 1,000 lines a
// second, with writer stops and restarts, truncations and stream restarts in between, all
// followed at once. Every line written while its stream is following the file arrives exactly
// once, in order and redacted; lines written while no stream follows the file never arrive; the
// process's memory stays flat; every worker ends after its stop.
//
// Short mode (about 25 s) runs with the unit tests. Long mode by hand:
//   MV_SOAK_SECONDS=300 build/tests/hostile_tail_soak_test
// The writer is this executable started again as "hostile_tail_soak_test --writer ...".

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/redact.hpp"
#include "shell/tail.hpp"

extern char** environ;

namespace mv::hostile {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int file_count = 8;
constexpr int lines_per_second = 1000;
// How long a new stream is given to open its file, and a worker to notice a truncation, before
// lines are written again: lines written before are legitimately not sent.
constexpr auto settle = 700ms;
constexpr auto drain_deadline = 20s;

// One line of file `file`, number `seq`; `tag` 'F' while a stream follows the file, 'G' while
// none does. The secrets are a keyword pair and an access key id; the number sits between
// letters so that no rule takes it for a phone number.
std::string soak_line(int file, char tag, std::uint64_t seq) {
  return std::string(1, tag) + std::to_string(file) + " s" + std::to_string(seq) + "x token=tok" + std::to_string(seq) +
         "q AKIAIOSFODNN7EXAMPLE end\n";
}
std::string redacted_line(int file, std::uint64_t seq) {
  return "F" + std::to_string(file) + " s" + std::to_string(seq) + "x token=<SECRET> <SECRET> end\n";
}

// The writer process: appends lines [first, first + count) at `rate` lines a second, one write
// per line, then exits.
int run_writer(int argc, char** argv) {
  if (argc != 8) return 2;
  const char* path = argv[2];
  const int file = std::atoi(argv[3]);
  const char tag = argv[4][0];
  const std::uint64_t first = std::strtoull(argv[5], nullptr, 10);
  const std::uint64_t count = std::strtoull(argv[6], nullptr, 10);
  const double rate = std::atof(argv[7]);
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 3;
  const auto start = Clock::now();
  for (std::uint64_t i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(i / rate)));
    const std::string line = soak_line(file, tag, first + i);
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 4;
  }
  ::close(fd);
  return 0;
}

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Starts the writer and waits for it; true when it wrote everything.
bool write_lines(const std::string& path, int file, char tag, std::uint64_t first, std::uint64_t count) {
  const std::string self = self_path();
  std::vector<std::string> args = {self, "--writer", path, std::to_string(file), std::string(1, tag),
                                   std::to_string(first), std::to_string(count), std::to_string(lines_per_second)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// What one file's streams delivered, checked line by line as the events come.
struct FileTally {
  std::uint64_t received = 0;
  std::uint64_t next_expected_min = 0;  // every later line must have a higher number
  std::uint64_t duplicated_or_reordered = 0;
  std::uint64_t unexpected = 0;  // 'G' lines, or lines of another file under this file's stream
  std::uint64_t garbled = 0;     // not the redacted form of a line
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;  // received numbers as [begin, end) runs
  std::string first_bad;

  void add(std::uint64_t seq) {
    ++received;
    if (received > 1 && seq < next_expected_min) {
      ++duplicated_or_reordered;
      return;
    }
    next_expected_min = seq + 1;
    if (!runs.empty() && runs.back().second == seq) {
      runs.back().second = seq + 1;
    } else {
      runs.push_back({seq, seq + 1});
    }
  }
  bool has(std::uint64_t seq) const {
    auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(seq, UINT64_MAX));
    return it != runs.begin() && std::prev(it)->second > seq;
  }
};

class SoakApp : public shell::AppHandle {
 public:
  void emit(std::string_view event, const json::Value& payload) override {
    const std::string id = payload["id"].get<std::string>();
    std::lock_guard<std::mutex> lock(mutex_);
    if (event == "stream:ended") {
      ++ended_[id];
      return;
    }
    if (ended_.contains(id)) ++lines_after_end_[id];
    const std::string line = payload["line"].get<std::string>();
    auto owner = stream_file_.find(id);
    int file = -1;
    std::uint64_t seq = 0;
    if (line.size() > 4 && (line[0] == 'F' || line[0] == 'G')) {
      file = line[1] - '0';
      seq = std::strtoull(line.c_str() + 4, nullptr, 10);
    }
    if (file < 0 || file >= file_count) {
      ++stray_;
      return;
    }
    FileTally& tally = files_[file];
    if (line[0] == 'G' || owner == stream_file_.end() || owner->second != file) {
      ++tally.unexpected;
      if (tally.first_bad.empty()) tally.first_bad = line;
      return;
    }
    if (line != redacted_line(file, seq)) {
      ++tally.garbled;
      if (tally.first_bad.empty()) tally.first_bad = line;
      return;
    }
    tally.add(seq);
  }

  void follows(const std::string& id, int file) {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_file_[id] = file;
  }

  // Waits until line `last` of `file` came (or the deadline passed).
  bool drained(int file, std::uint64_t last) {
    const auto deadline = Clock::now() + drain_deadline;
    while (Clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (files_[file].has(last)) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::size_t ended_streams() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_.size();
  }

  std::mutex mutex_;
  FileTally files_[file_count];
  std::map<std::string, int> stream_file_;
  std::map<std::string, int> ended_;
  std::map<std::string, int> lines_after_end_;
  std::uint64_t stray_ = 0;
};

struct FileRun {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;  // written while followed
  std::uint64_t written = 0;
  std::uint64_t unfollowed_written = 0;
  int truncations = 0, stream_restarts = 0, writer_pauses = 0, writer_failures = 0, drain_timeouts = 0;
  int stop_refused = 0;
};

// One file's life: segments of lines from fresh writer processes, and between them a pause, a
// truncation or a stream restart.
void run_file(int file, const std::string& path, SoakApp& app, std::shared_ptr<shell::AppHandle> handle,
              Clock::time_point end, FileRun& run, std::vector<std::string>& ids, std::mutex& ids_mutex) {
  std::mt19937 rng(1234 + file);
  auto start_stream = [&] {
    auto id = shell::start_tail(handle, path);
    if (!id) return std::string();
    app.follows(*id, file);
    {
      std::lock_guard<std::mutex> lock(ids_mutex);
      ids.push_back(*id);
    }
    std::this_thread::sleep_for(settle);
    return *id;
  };
  auto drain = [&] {
    if (run.written > 0 && !run.expected.empty() && !app.drained(file, run.expected.back().second - 1)) {
      ++run.drain_timeouts;
    }
  };
  std::uint64_t seq = 0;
  std::string id = start_stream();
  while (Clock::now() < end) {
    const std::uint64_t count = std::uniform_int_distribution<std::uint64_t>(500, 2000)(rng);
    if (!write_lines(path, file, 'F', seq, count)) ++run.writer_failures;
    run.expected.push_back({seq, seq + count});
    seq += count;
    run.written += count;
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:  // the writer stops for a while; the next segment is its restart
        ++run.writer_pauses;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 400)(rng)));
        break;
      case 1: {  // truncation to nothing or to half
        drain();
        ++run.truncations;
        const auto size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, std::uniform_int_distribution<int>(0, 1)(rng) ? 0 : size / 2);
        std::this_thread::sleep_for(settle);
        break;
      }
      case 2: {  // the stream stops; lines written meanwhile are never sent; a new stream starts
        drain();
        ++run.stream_restarts;
        if (!shell::stop_tail(id)) ++run.stop_refused;
        if (!write_lines(path, file, 'G', seq, 200)) ++run.writer_failures;
        run.unfollowed_written += 200;
        seq += 200;
        id = start_stream();
        break;
      }
      default: break;  // the next writer starts at once
    }
  }
  drain();
  if (!shell::stop_tail(id)) ++run.stop_refused;
}

double seconds_setting() {
  const char* s = std::getenv("MV_SOAK_SECONDS");
  return s ? std::atof(s) : 25.0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool memory_is_instrumented = true;  // the sanitizers hold freed memory back
#else
constexpr bool memory_is_instrumented = false;
#endif

TEST(TailSoak, EveryLineArrivesOnceInOrderRedactedWhileMemoryStaysFlat) {
  const double seconds = seconds_setting();
  // The form of a redacted line that the checks rely on.
  ASSERT_EQ(engine::redact_text(soak_line(3, 'F', 42)).redacted, redacted_line(3, 42));

  const auto dir = std::filesystem::temp_directory_path() / ("mv-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < file_count; ++i) {
    paths.push_back((dir / ("stream" + std::to_string(i) + ".log")).string());
    std::ofstream(paths.back()) << "held before the stream started\n";
  }
  const std::size_t threads_before = thread_count();
  auto app = std::make_shared<SoakApp>();
  std::vector<FileRun> runs(file_count);
  std::vector<std::string> ids;
  std::mutex ids_mutex;

  const auto started = Clock::now();
  const auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> controllers;
  for (int i = 0; i < file_count; ++i) {
    controllers.emplace_back(
        [&, i] { run_file(i, paths[i], *app, app, end, runs[i], ids, ids_mutex); });
  }
  std::vector<std::size_t> rss;
  std::atomic<int> running{file_count};
  std::thread sampler([&] {
    while (running.load() > 0) {
      rss.push_back(resident_bytes());
      std::this_thread::sleep_for(250ms);
    }
  });
  for (auto& c : controllers) {
    c.join();
    --running;
  }
  sampler.join();

  // Every stream sends "stream:ended", then its thread goes.
  const auto ended_deadline = Clock::now() + 10s;
  while (app->ended_streams() < ids.size() && Clock::now() < ended_deadline) std::this_thread::sleep_for(20ms);
  const auto threads_deadline = Clock::now() + 10s;
  while (thread_count() > threads_before && Clock::now() < threads_deadline) std::this_thread::sleep_for(20ms);
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  std::uint64_t written = 0, unfollowed = 0, received = 0, lost = 0, duplicated = 0, unexpected = 0, garbled = 0;
  int truncations = 0, restarts = 0, pauses = 0;
  std::lock_guard<std::mutex> lock(app->mutex_);
  for (int i = 0; i < file_count; ++i) {
    const FileRun& run = runs[i];
    const FileTally& tally = app->files_[i];
    written += run.written;
    unfollowed += run.unfollowed_written;
    received += tally.received;
    duplicated += tally.duplicated_or_reordered;
    unexpected += tally.unexpected;
    garbled += tally.garbled;
    truncations += run.truncations;
    restarts += run.stream_restarts;
    pauses += run.writer_pauses;
    for (const auto& [begin, stop] : run.expected) {
      for (std::uint64_t s = begin; s < stop; ++s) lost += tally.has(s) ? 0 : 1;
    }
    EXPECT_EQ(run.writer_failures, 0) << "file " << i;
    EXPECT_EQ(run.drain_timeouts, 0) << "file " << i;
    EXPECT_EQ(run.stop_refused, 0) << "file " << i;
    EXPECT_TRUE(tally.first_bad.empty()) << "file " << i << ": " << tally.first_bad;
  }
  const std::size_t peak = rss.empty() ? 0 : *std::max_element(rss.begin(), rss.end());
  // Memory after the first quarter (start-up, first compilations) against the last quarter.
  std::size_t early = 0, late = 0;
  for (std::size_t k = rss.size() / 4; k < rss.size() / 2; ++k) early = std::max(early, rss[k]);
  for (std::size_t k = rss.size() * 3 / 4; k < rss.size(); ++k) late = std::max(late, rss[k]);

  std::cout << "tail soak: " << elapsed << " s, " << file_count << " files, " << ids.size() << " streams, "
            << truncations << " truncations, " << restarts << " stream restarts, " << pauses << " writer pauses\n"
            << "  lines written while followed " << written << ", received " << received << ", lost " << lost
            << ", duplicated or out of order " << duplicated << ", garbled " << garbled << "\n"
            << "  lines written while not followed " << unfollowed << ", of which received (or foreign) "
            << unexpected << "\n"
            << "  resident memory: peak " << peak / 1024 << " KiB, second quarter " << early / 1024
            << " KiB, last quarter " << late / 1024 << " KiB\n"
            << "  streams ended " << app->ended_.size() << " of " << ids.size() << ", threads " << thread_count()
            << " (before " << threads_before << ")\n";

  EXPECT_GT(written, 0u);
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(duplicated, 0u);
  EXPECT_EQ(garbled, 0u);
  EXPECT_EQ(unexpected, 0u);
  EXPECT_EQ(app->stray_, 0u);
  EXPECT_EQ(received, written);
  EXPECT_EQ(app->ended_.size(), ids.size());
  for (const auto& [id, n] : app->ended_) EXPECT_EQ(n, 1) << id;
  for (const auto& [id, n] : app->lines_after_end_) EXPECT_EQ(n, 0) << id;
  EXPECT_LE(thread_count(), threads_before);
  if (!memory_is_instrumented) {
    EXPECT_LE(late, early + early / 4 + (8u << 20)) << "resident memory grew";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mv::hostile

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--writer") == 0) return mv::hostile::run_writer(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
