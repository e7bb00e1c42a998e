// Hostile paths for the file tail: whatever a path names, a stopped stream ends.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/tail.hpp"
#include "support/command_harness.hpp"

namespace mv::hostile {
namespace {

using namespace std::chrono_literals;

class TailPaths : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("mv-tail-paths-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Starts a stream on `path`, lets it run, stops it, and tells whether it ended. The deadline is
  // generous: a worker on an endless device may be redacting a large piece when the stop comes,
  // which takes a while under sanitizers on a busy machine.
  bool ends_after_stop(const std::string& path) {
    auto app = std::make_shared<test::FakeApp>();
    auto id = shell::start_tail(app, path);
    if (!id) return false;
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(shell::stop_tail(*id));
    return app
        ->wait_for_event("stream:ended", [&](const json::Value& p) { return p["id"] == *id; }, 60s)
        .has_value();
  }

  std::filesystem::path dir_;
};

TEST_F(TailPaths, AStreamOnAFolderEndsAfterItsStop) { EXPECT_TRUE(ends_after_stop(dir_.string())); }

TEST_F(TailPaths, AStreamOnADeviceThatNeverEndsEndsAfterItsStop) { EXPECT_TRUE(ends_after_stop("/dev/zero")); }

// A named pipe without a writer: opening it for reading waits for a writer, so a worker that
// opens it that way never reads its stop flag again.
TEST_F(TailPaths, AStreamOnANamedPipeWithoutWriterEndsAfterItsStop) {
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(ends_after_stop(fifo));
}

}  // namespace
}  // namespace mv::hostile
