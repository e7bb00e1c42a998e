// A child process on pipes: its output line by line and drained, its exit status, a program that
// cannot be started.

#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mv::test {
namespace {

// cat echoes the input back. "end" has no line feed after it, so the third read_line returns false
// and still leaves "end" in line.
TEST(ChildProcess, ReadsWhatTheChildWritesBackLineByLine) {
  auto child = ChildProcess::start("cat", {});
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write_all("one\ntwo\nend"));
  child->close_input();
  std::string line;
  ASSERT_TRUE(child->read_line(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(child->read_line(line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(child->read_line(line));
  EXPECT_EQ(line, "end");
  EXPECT_EQ(child->wait(), 0);
}

// The 3,000,000 x's are longer than the 1 MiB that one read asks for, so read_line must grow the
// buffer across several reads. "b" has no line feed before the y's, so it joins them in one line.
// The final line feed leaves nothing after it.
TEST(ChildProcess, ReadsLinesLongerThanOneReadAndTheShortOnesAfterThem) {
  auto child = ChildProcess::start("sh", {"-c", "head -c 3000000 /dev/zero | tr '\\0' x; printf '\\na\\n\\nb'; "
                                                "head -c 2500000 /dev/zero | tr '\\0' y; printf '\\n'"});
  ASSERT_TRUE(child);
  child->close_input();
  std::string line;
  ASSERT_TRUE(child->read_line(line));
  EXPECT_EQ(line, std::string(3'000'000, 'x'));
  ASSERT_TRUE(child->read_line(line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(child->read_line(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(child->read_line(line));
  EXPECT_EQ(line, "b" + std::string(2'500'000, 'y'));
  EXPECT_FALSE(child->read_line(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(child->wait(), 0);
}

// Counts bytes across several reads; head caps the output at exactly 3,000,000 bytes.
TEST(ChildProcess, DrainsAnOutputLargerThanOneRead) {
  auto child = ChildProcess::start("sh", {"-c", "yes 0123456789abcde | head -c 3000000"});
  ASSERT_TRUE(child);
  child->close_input();
  EXPECT_EQ(child->drain(), 3'000'000u);
  EXPECT_EQ(child->wait(), 0);
}

TEST(ChildProcess, RunGivesTheOutputAndTheExitStatus) {
  // The output has no line feed after "b", so run_program keeps the "b" that the last read_line
  // leaves behind.
  const auto run = run_program("sh", {"-c", "printf 'a\\nb'; exit 3"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->output, "a\nb");
  EXPECT_EQ(run->status, 3);
  // A program that cannot be found is expected to give an empty optional.
  EXPECT_FALSE(run_program("mv-no-such-program", {}));
}

}  // namespace
}  // namespace mv::test
