#include "shell/tail.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/redact.hpp"
#include "rules/rule_store.hpp"
#include "support/command_harness.hpp"

namespace mv::shell {
namespace {

namespace fs = std::filesystem;
using json::Value;
using test::FakeApp;
using namespace std::chrono_literals;

void append(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Creates `path` holding `bytes` in one step, so that no reader sees it half written.
void create(const fs::path& path, std::string_view bytes) {
  fs::path temp = path.string() + ".new";
  append(temp, bytes);
  fs::rename(temp, path);
}

// Whether this process holds `path` open at offset `position` (the tail worker's read position).
bool held_open_at(const fs::path& path, std::uint64_t position) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(entry.path(), link_ec) != path) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::uint64_t pos;
    if (info >> key >> pos && key == "pos:" && pos == position) return true;
  }
  return false;
}

// Waits until the worker has read `path` up to its current end. The worker then has every byte
// written so far, and a following pause lets it reach the end of the file and look again.
void wait_until_read_to_end(const fs::path& path, bool then_let_it_look_again = false) {
  const auto deadline = std::chrono::steady_clock::now() + test::default_deadline;
  while (!held_open_at(path, fs::file_size(path))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker never read " << path;
    std::this_thread::sleep_for(10ms);
  }
  if (then_let_it_look_again) std::this_thread::sleep_for(tail_end_of_file_pause + 150ms);
}

std::vector<std::string> lines_of(const std::vector<test::RecordedEvent>& events, const std::string& id) {
  std::vector<std::string> lines;
  for (const auto& e : events) {
    if (e.name == "stream:line" && e.payload.at("id") == id) lines.push_back(e.payload.at("line"));
  }
  return lines;
}

class Tail : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Rules of our own, so that what a redacted line looks like does not depend on the catalogue.
    ASSERT_TRUE(rules::set_rules({{engine::Rule{"token", "tok_[a-z0-9]{12}", "<TOKEN>", false, 1}}}).ok());
  }

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mv-tail-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    for (const StreamId& id : std::vector<StreamId>(running_)) stop_and_wait(id);
    fs::remove_all(dir_);
  }

  StreamId start(const fs::path& path) {
    auto id = start_tail(app_, path.string());
    EXPECT_TRUE(id.ok()) << id.error();
    running_.push_back(*id);
    return *id;
  }

  void stop_and_wait(StreamId id) {
    std::erase(running_, id);
    EXPECT_TRUE(stop_tail(id)) << id;
    EXPECT_TRUE(app_->wait_for_event("stream:ended", [&](const Value& p) { return p.at("id") == id; })) << id;
  }

  // Waits until `count` lines of stream `id` have arrived, and answers all of them.
  std::vector<std::string> wait_for_lines(const StreamId& id, std::size_t count) {
    app_->wait_until([&](const auto& events) { return lines_of(events, id).size() >= count; });
    return lines_of(app_->events(), id);
  }

  fs::path dir_;
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  std::vector<StreamId> running_;
};

TEST_F(Tail, SendsLinesWrittenAfterStartRedactedAndNeverEarlierOnes) {
  fs::path log = dir_ / "app.log";
  create(log, "before tok_aaaaaaaaaaaa\nbefore two\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "first tok_abcdef123456 line\nsecond\r\n");
  append(log, "third\n");
  EXPECT_EQ(wait_for_lines(id, 3), (std::vector<std::string>{"first <TOKEN> line\n", "second\r\n", "third\n"}));
  stop_and_wait(id);
  for (const auto& e : app_->events()) {
    EXPECT_EQ(e.name == "stream:line" ? e.payload.at("line").get<std::string>().find("before") : std::string::npos,
              std::string::npos);
  }
}

TEST_F(Tail, SendsWhatTheRedactionReturnsUnchanged) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  const std::vector<std::string> written = {"\xEF\xAC\x81le\xE2\x80\x8B\r\n", "tok_000000000000tok_111111111111\n"};
  for (const auto& line : written) append(log, line);
  auto lines = wait_for_lines(id, 2);
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(lines[i], engine::redact_text(written[i]).redacted);
}

TEST_F(Tail, PayloadsHoldTheirKeysInByteOrder) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "hello\n");
  wait_for_lines(id, 1);
  stop_and_wait(id);
  auto events = app_->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "stream:line");
  EXPECT_EQ(json::write(events[0].payload), R"({"id":")" + id + R"(","line":"hello\n"})");
  EXPECT_EQ(events[1].name, "stream:ended");
  EXPECT_EQ(json::write(events[1].payload), R"({"id":")" + id + R"("})");
}

TEST_F(Tail, FollowsAFileCreatedAfterStartFromItsEnd) {
  fs::path log = dir_ / " spaced name.log ";  // the path is used as given, blanks included
  StreamId id = start(log);
  create(log, "there when it was opened\n");
  wait_until_read_to_end(log);
  append(log, "new\n");
  EXPECT_EQ(wait_for_lines(id, 1), std::vector<std::string>{"new\n"});
}

TEST_F(Tail, HoldsAPartialLineUntilItsLineFeedArrives) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "a secret tok_abc");
  wait_until_read_to_end(log, true);
  append(log, "def123456 split\n");
  append(log, "next\n");
  EXPECT_EQ(wait_for_lines(id, 2), (std::vector<std::string>{"a secret <TOKEN> split\n", "next\n"}));
}

TEST_F(Tail, AHeldPieceIsSentWhenTheStreamStops) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "last words tok_abcdef123456");
  wait_until_read_to_end(log, true);
  stop_and_wait(id);
  auto events = app_->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, (Value{{"id", id}, {"line", "last words <TOKEN>"}}));
  EXPECT_EQ(events[1].name, "stream:ended");
}

TEST_F(Tail, ReopensATruncatedFileAndFollowsItsNewEnd) {
  fs::path log = dir_ / "app.log";
  create(log, std::string(4096, '#') + "\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "one\n");
  wait_for_lines(id, 1);
  append(log, "held before truncation");
  wait_until_read_to_end(log, true);

  fs::resize_file(log, 0);
  append(log, "seed\n");
  wait_until_read_to_end(log);  // the reopened file, at its new end
  append(log, "two\n");
  EXPECT_EQ(wait_for_lines(id, 3), (std::vector<std::string>{"one\n", "held before truncation", "two\n"}));
}

// Holds the worker inside its next event delivery until released.
class GatedApp : public FakeApp {
 public:
  void emit(std::string_view event, const json::Value& payload) override {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    lock.unlock();
    FakeApp::emit(event, payload);
  }
  void wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, test::default_deadline, [&] { return held_; }));
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

TEST_F(Tail, NoticesATruncationThatCameBeforeItLookedAtTheEndAgain) {
  auto gated = std::make_shared<GatedApp>();
  app_ = gated;
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "y\n");
  gated->wait_until_held();  // "y" has been read; the end of the file has not been looked at since
  fs::resize_file(log, 3);    // shorter than what was read, longer than the file was at the last look
  gated->release();
  wait_until_read_to_end(log);  // reopened at the new end
  append(log, "after\n");
  EXPECT_EQ(wait_for_lines(id, 2), (std::vector<std::string>{"y\n", "after\n"}));
}

TEST_F(Tail, SkipsLinesThatAreNotValidUtf8) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "good one\nbad \xFF\xFE here\n\xC3\n");
  append(log, "good two\n");
  EXPECT_EQ(wait_for_lines(id, 2), (std::vector<std::string>{"good one\n", "good two\n"}));
}

TEST_F(Tail, SendsALongLineWhole) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  std::string line = std::string(5 * tail_buffer_size + 17, 'z') + " tok_abcdef123456\n";
  append(log, line);
  EXPECT_EQ(wait_for_lines(id, 1), std::vector<std::string>{std::string(5 * tail_buffer_size + 17, 'z') + " <TOKEN>\n"});
}

TEST_F(Tail, AnUnfinishedLineBeyondTheHoldLimitIsSentWithoutWaitingForItsEnd) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  std::string piece = "\xC3\xA9" + std::string(tail_held_line_limit + 1000, 'w');  // no line feed, ever
  append(log, piece);
  auto received = [&](const std::vector<test::RecordedEvent>& events) {
    std::string text;
    for (const auto& line : lines_of(events, id)) text += line;
    return text;
  };
  app_->wait_until([&](const auto& events) { return received(events).size() >= piece.size(); });
  EXPECT_EQ(received(app_->events()), piece);
}

// The whole line is in the file before the worker reads any of it: the worker is held in the
// delivery of the line before, so it cannot see the line half written.
TEST_F(Tail, SendsALineFarLongerThanTheHoldLimitWholeWhenItsLineFeedIsWritten) {
  auto gated = std::make_shared<GatedApp>();
  app_ = gated;
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  append(log, "gate\n");
  gated->wait_until_held();
  // The token straddles the first 4 MiB of the line.
  const std::string filler(4 * tail_held_line_limit - 8, 'z');
  append(log, filler + " tok_abcdef123456\n");
  gated->release();
  wait_for_lines(id, 2);
  stop_and_wait(id);
  EXPECT_EQ(lines_of(app_->events(), id), (std::vector<std::string>{"gate\n", filler + " <TOKEN>\n"}));
}

// An unfinished line that reaches the hold limit with part of a token at its end is cut after its
// last white space, here an em space, so the token is redacted once the line goes on.
TEST_F(Tail, CutsAnUnfinishedLineAtTheHoldLimitAfterItsLastWhiteSpace) {
  fs::path log = dir_ / "app.log";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  const std::string head = std::string(tail_held_line_limit - 12, 'w') + " w\xE2\x80\x83";
  ASSERT_EQ(head.size() + 7, tail_held_line_limit);
  append(log, head + "tok_abc");
  wait_until_read_to_end(log, true);
  append(log, "def123456 end\n");
  EXPECT_EQ(wait_for_lines(id, 2), (std::vector<std::string>{engine::redact_text(head).redacted, "<TOKEN> end\n"}));
}

TEST_F(Tail, KeepsReadingAFileThatWasMovedAway) {
  fs::path log = dir_ / "app.log";
  fs::path moved = dir_ / "app.log.1";
  create(log, "x\n");
  StreamId id = start(log);
  wait_until_read_to_end(log);
  fs::rename(log, moved);
  create(log, "");
  append(log, "in the new file\n");
  append(moved, "in the moved file\n");
  EXPECT_EQ(wait_for_lines(id, 1), std::vector<std::string>{"in the moved file\n"});
}

// The writer pauses inside a line: the pipe is empty for a while, which is no read error, and the
// start of the line is held until its line feed comes.
TEST_F(Tail, HoldsTheStartOfALineFromANamedPipeWhileThePipeIsEmpty) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  StreamId id = start(fifo);
  int writer = -1;  // opens once the worker has opened the reading end
  const auto deadline = std::chrono::steady_clock::now() + test::default_deadline;
  while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    ASSERT_EQ(errno, ENXIO);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker never opened the pipe";
    std::this_thread::sleep_for(10ms);
  }
  auto write_all = [&](std::string_view bytes) {
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  auto unread = [&] {
    int n = 0;
    return ::ioctl(writer, FIONREAD, &n) == 0 ? n : -1;
  };
  write_all("pass");
  while (unread() != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the worker never read the pipe";
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(600ms);  // the worker finds the pipe empty, again and again
  write_all("word=hunter22\n");
  ::close(writer);
  const std::string expected = engine::redact_text("password=hunter22\n").redacted;
  ASSERT_EQ(expected, "password=<SECRET>\n");
  EXPECT_EQ(wait_for_lines(id, 1), std::vector<std::string>{expected});
  stop_and_wait(id);
  EXPECT_EQ(lines_of(app_->events(), id), std::vector<std::string>{expected});
}

// /proc files report a length of 0 whatever they hold: that is no truncation, so what the worker
// reads is sent once and the worker then waits at the end as for any file.
TEST_F(Tail, SendsAFileWhoseLengthReadsZeroOnceAndWaitsAtItsEnd) {
  const fs::path loadavg = "/proc/loadavg";
  if (::access(loadavg.c_str(), R_OK) != 0 || fs::file_size(loadavg) != 0) GTEST_SKIP() << "no /proc/loadavg";
  StreamId id = start(loadavg);
  auto first = wait_for_lines(id, 1);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].back(), '\n');
  std::this_thread::sleep_for(8 * tail_end_of_file_pause);  // many looks at the end of the file
  stop_and_wait(id);
  EXPECT_EQ(lines_of(app_->events(), id).size(), 1u);
}

TEST_F(Tail, APathThatIsAFolderOrMissingSendsNothingUntilStopped) {
  for (const fs::path& path : {dir_, dir_ / "missing" / "file.log"}) {
    StreamId id = start(path);
    stop_and_wait(id);
    EXPECT_TRUE(lines_of(app_->events(), id).empty());
  }
}

TEST_F(Tail, StopAnswersTrueOnceThenFalse) {
  StreamId id = start(dir_ / "a.log");
  stop_and_wait(id);
  EXPECT_FALSE(stop_tail(id));
  EXPECT_FALSE(stop_tail("tail-0-0"));
}

TEST_F(Tail, IdsNameTheProcessAndTheSecondAndAreNeverShared) {
  const std::regex form("tail-" + std::to_string(::getpid()) + "-[0-9]+(-[0-9]+)?");
  StreamId first = start(dir_ / "a.log");
  stop_and_wait(first);
  StreamId again = start(dir_ / "a.log");  // within the same second, most likely
  StreamId other = start(dir_ / "b.log");
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::regex_match(again, form)) << again;
  EXPECT_NE(first, again);
  EXPECT_NE(again, other);
  EXPECT_EQ(first.substr(0, first.find('-', 5) + 1), "tail-" + std::to_string(::getpid()) + "-");
  // The stopped stream ended under its own id; the new one still runs.
  EXPECT_TRUE(stop_tail(again));
  EXPECT_TRUE(stop_tail(other));
  running_.clear();
  for (const auto& id : {again, other}) {
    EXPECT_TRUE(app_->wait_for_event("stream:ended", [&](const Value& p) { return p.at("id") == id; }));
  }
}

TEST_F(Tail, StartTailRefusesABlankPath) {
  for (const char* path : {"", " ", "\t \r\n", "\u00A0\u2003"}) {
    auto id = start_tail(app_, path);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), "missing path");
  }
}

TEST_F(Tail, StartTailRefusesAPathHoldingANul) {
  for (std::string path : {std::string("a.log\0.other", 12), std::string("\0", 1), std::string(" \0 ", 3)}) {
    auto id = start_tail(app_, path);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), "path contains a NUL character");
  }
}

// Many workers at once, each with its own file; run under ThreadSanitizer in CI.
TEST_F(Tail, Concurrency_ManyStreamsEachSendOnlyTheirOwnLines) {
  constexpr int streams = 24;
  constexpr int lines = 40;
  std::vector<fs::path> logs;
  std::vector<StreamId> ids;
  for (int s = 0; s < streams; ++s) {
    logs.push_back(dir_ / ("s" + std::to_string(s) + ".log"));
    create(logs.back(), "old\n");
    ids.push_back(start(logs.back()));
  }
  for (const auto& log : logs) wait_until_read_to_end(log);
  std::vector<std::thread> writers;
  for (int s = 0; s < streams; ++s) {
    writers.emplace_back([&, s] {
      for (int l = 0; l < lines; ++l) append(logs[s], "s" + std::to_string(s) + " l" + std::to_string(l) + " tok_abcdef123456\n");
    });
  }
  std::thread rule_changes([] {
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(rules::set_rules({{engine::Rule{"token", "tok_[a-z0-9]{12}", "<TOKEN>", false, 1}}}).ok());
    }
  });
  for (auto& w : writers) w.join();
  rule_changes.join();
  for (int s = 0; s < streams; ++s) {
    std::vector<std::string> expected;
    for (int l = 0; l < lines; ++l) expected.push_back("s" + std::to_string(s) + " l" + std::to_string(l) + " <TOKEN>\n");
    EXPECT_EQ(wait_for_lines(ids[s], lines), expected) << ids[s];
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

// A poisoned registry is for good, so it is poisoned in a child process.
TEST(TailDeathTest, APoisonedRegistryStillStartsStreamsThatCanNeverBeStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          auto registry = tail_registry().write();
          throw std::runtime_error("failure while writing");
        } catch (const std::runtime_error&) {
        }
        auto id = start_tail(std::make_shared<FakeApp>(), "no such file");
        std::fprintf(stderr, "[%s %s]", id.ok() ? "started" : id.error().c_str(), stop_tail(*id) ? "stopped" : "false");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[started false\\]");
}

}  // namespace
}  // namespace mv::shell
