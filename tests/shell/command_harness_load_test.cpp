// The command harness executable under load: thousands of answers given later on worker threads,
// tens of thousands given at once, and a fast stream, all on one standard output. Every request
// gets exactly one whole answer line and every streamed line arrives once, whole. Named for the
// ThreadSanitizer build too (ctest -R Concurrency), where the harness itself is instrumented.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/json.hpp"

extern char** environ;

namespace mv::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::Value;

constexpr int sync_calls = 2000;
constexpr int stops_per_sync = 20;
constexpr int stream_lines = 20000;
constexpr int lines_per_write = 20;  // one write a millisecond at most: about 20,000 lines a second
constexpr auto deadline = 120s;      // only a fault waits this long

// The harness as a child process, its standard input and output on pipes, its standard error in
// a file. A reader thread collects the output lines.
class HarnessProcess {
 public:
  explicit HarnessProcess(const fs::path& error_file) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(MV_COMMAND_HARNESS), nullptr};
    if (::posix_spawn(&pid_, MV_COMMAND_HARNESS, &actions, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start " MV_COMMAND_HARNESS);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read_lines(fd); });
  }

  ~HarnessProcess() {
    close_input();
    if (pid_ > 0) exit_status();
    if (reader_.joinable()) reader_.join();
  }

  void send(const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
      ssize_t n = ::write(input_, text.data() + sent, text.size() - sent);
      if (n <= 0) throw std::runtime_error("the harness stopped reading");
      sent += static_cast<std::size_t>(n);
    }
  }

  void close_input() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Waits for the process to end; its exit status, or -1 when it did not exit normally.
  int exit_status() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return done(lines_); });
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void read_lines(int fd) {
    std::string pending;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t start = 0;
      std::lock_guard lock(mutex_);
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        lines_.push_back(pending.substr(start, end - start));
      pending.erase(0, start);
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    if (!pending.empty()) lines_.push_back(pending);  // a cut last line
    ::close(fd);
  }

  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// A loopback port that refuses every connection: bound, never listening.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot bind a loopback port");
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string request(const std::string& cmd, const Value& args, std::optional<int> id = std::nullopt) {
  Value line = {{"cmd", cmd}, {"args", args}};
  if (id) line["id"] = *id;
  return json::write(line) + "\n";
}

std::string stream_line(int n) { return "n" + std::to_string(n) + "x end"; }

bool has_event_line(const std::vector<std::string>& lines, const std::string& text) {
  const std::string needle = "\"line\":" + json::write(Value(text + "\n"));
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->find(needle) != std::string::npos) return true;
  return false;
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(CommandHarnessConcurrency, EveryRequestGetsOneWholeAnswerLineAndEveryStreamedLineArrivesOnce) {
  const fs::path folder = fs::temp_directory_path() / ("mv-harness-load-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path followed = folder / "stream.log";
  std::ofstream(followed).close();
  ClosedPort refused;
  HarnessProcess harness(folder / "stderr.txt");

  harness.send(request("start_tail", {{"path", followed.string()}}));
  ASSERT_TRUE(harness.wait_until([](const auto& lines) { return !lines.empty(); }));
  auto started = json::parse(harness.lines()[0]);
  ASSERT_TRUE(started.ok() && started->contains("ok") && (*started)["ok"].is_string()) << harness.lines()[0];
  const std::string stream = (*started)["ok"];

  const int writer = ::open(followed.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  auto append = [writer](const std::string& text) { ASSERT_EQ(::write(writer, text.data(), text.size()), ssize_t(text.size())); };
  // Lines written before the worker opens the file are not sent: write a first line until it comes.
  for (int tries = 0; !has_event_line(harness.lines(), "warm"); ++tries) {
    ASSERT_LT(tries, 300) << "the stream sent nothing";
    append("warm\n");
    std::this_thread::sleep_for(100ms);
  }

  std::thread lines_writer([&] {
    for (int n = 0; n < stream_lines; n += lines_per_write) {
      std::string chunk;
      for (int k = n; k < n + lines_per_write; ++k) chunk += stream_line(k) + "\n";
      append(chunk);
      std::this_thread::sleep_for(1ms);
    }
    append("last\n");
  });
  const Value sync_args = {{"rulesUrl", refused.url("/api/v1/rules")}, {"jwksUrl", refused.url("/.well-known/jwks.json")}};
  for (int id = 0; id < sync_calls; ++id) {
    std::string batch = request("sync_rules", sync_args, id);
    for (int k = 0; k < stops_per_sync; ++k) batch += request("stop_tail", {{"id", "not-a-stream"}});
    harness.send(batch);
  }
  lines_writer.join();
  ::close(writer);
  EXPECT_TRUE(harness.wait_until([](const auto& lines) { return has_event_line(lines, "last"); }))
      << "the last streamed line did not come";
  harness.send(request("stop_tail", {{"id", stream}}));
  harness.close_input();
  const int status = harness.exit_status();
  std::ifstream error_file(folder / "stderr.txt");
  std::stringstream errors;
  errors << error_file.rdbuf();
  EXPECT_EQ(status, 0) << errors.str();

  std::map<int, int> sync_answers;  // id -> answers
  int stop_answers = 0, stopped_stream = 0, other_answers = 0;
  std::vector<int> streamed;
  std::vector<std::string> broken;
  for (const std::string& text : harness.lines()) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) {
      broken.push_back(text);
      continue;
    }
    const Value& line = *parsed;
    if (line.contains("event")) {
      const auto payload = line.find("payload");
      const bool streamed_line = line["event"] == "stream:line" && line.size() == 2 && payload != line.end() &&
                                 payload->is_object() && payload->value("id", Value()) == stream &&
                                 payload->value("line", Value()).is_string();
      if (!streamed_line) {
        if (line["event"] != "stream:ended") broken.push_back(text);
        continue;
      }
      const std::string body = without_line_end((*payload)["line"]);
      if (body == "warm" || body == "last") continue;
      int n = -1;
      if (std::sscanf(body.c_str(), "n%dx end", &n) != 1 || body != stream_line(n)) {
        broken.push_back(text);
        continue;
      }
      streamed.push_back(n);
    } else if (line.contains("id")) {
      if (line.size() != 2 || !line.contains("err") || !line["id"].is_number_integer()) {
        broken.push_back(text);
        continue;
      }
      ++sync_answers[line["id"].get<int>()];
    } else if (line == Value{{"ok", false}}) {
      ++stop_answers;
    } else if (line == Value{{"ok", true}}) {
      ++stopped_stream;
    } else {
      ++other_answers;  // the start_tail answer
    }
  }
  EXPECT_TRUE(broken.empty()) << broken.size() << " broken lines, the first: " << broken.front();
  EXPECT_EQ(other_answers, 1);
  EXPECT_EQ(stop_answers, sync_calls * stops_per_sync);
  EXPECT_EQ(stopped_stream, 1);
  EXPECT_EQ(sync_answers.size(), std::size_t(sync_calls));
  int repeated = 0;
  for (const auto& [id, count] : sync_answers) repeated += count != 1 || id < 0 || id >= sync_calls;
  EXPECT_EQ(repeated, 0) << "ids answered more than once or unknown";
  int out_of_place = 0;
  for (std::size_t i = 0; i < streamed.size(); ++i) out_of_place += streamed[i] != int(i);
  EXPECT_EQ(streamed.size(), std::size_t(stream_lines));
  EXPECT_EQ(out_of_place, 0) << "streamed lines lost, repeated or out of order";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mv::shell
