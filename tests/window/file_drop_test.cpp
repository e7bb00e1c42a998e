/*
 * Tests read_dropped_file and file_drop_script. read_dropped_file returns a file's whole contents,
 * or an error made of the path, a colon and a reason. file_drop_script builds a script that
 * carries a dropped file's bytes in base64url, along with its name and drop coordinates. The
 * fixture gives each test a fresh per-process folder under the temp directory and removes it
 * afterwards.
 */
#include "platform/window/file_drop.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/jws/base64url.hpp"

namespace mv::window {
namespace {

namespace fs = std::filesystem;

class DroppedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs from sharing a folder, and remove_all first clears
    // anything left by an aborted run.
    folder = fs::temp_directory_path() / ("mv-drop-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path write(const char* name, const std::string& contents) {
    fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  fs::path folder;
};

TEST_F(DroppedFileTest, ReadsRegularFilesWholeUpToTheLimit) {
  std::string binary;
  // Every byte value from 0 to 255 appears once, so the read must not stop at NUL or alter line
  // endings.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  struct Case {
    const char* name;
    std::string contents;
    std::size_t limit;
  };
  const Case cases[] = {
      {"text.log", "password=hunter2\nline two\n", 100},
      {"empty.txt", "", 100},
      {"binary.bin", binary, 256},
      {"exactly.txt", std::string(70000, 'x'), 70000},
  };
  for (const auto& c : cases) {
    auto read = read_dropped_file(write(c.name, c.contents).string(), c.limit);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    EXPECT_EQ(*read, c.contents) << c.name;
  }
}

TEST_F(DroppedFileTest, RefusesWhatIsNoSmallRegularFile) {
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_directories(folder / "folder");
  struct Case {
    fs::path path;
    std::string error;
  };
  // A missing file reports the system's error text. The fifo, the directory and the device are
  // refused by file type rather than read.
  const Case cases[] = {
      {write("large.txt", std::string(101, 'x')), "larger than 100 bytes"},
      {folder / "pipe", "not a regular file"},  // and no wait for a writer
      {folder / "folder", "not a regular file"},
      {folder / "missing.txt", "No such file or directory"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto read = read_dropped_file(c.path.string(), 100);
    ASSERT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.error(), c.path.string() + ": " + c.error);
  }
}

// The script carries the bytes and the name intact, whatever they hold.
TEST(FileDropScript, CarriesTheBytesAndTheNameIntact) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  std::string script = file_drop_script("a \"quoted\"\n</script> name.txt", bytes, 120.5, 300);
  const std::string start = "const encoded = \"";
  auto from = script.find(start);
  ASSERT_NE(from, std::string::npos);
  from += start.size();
  auto to = script.find('"', from);
  // The encoded text runs from just after the opening quote to the next quote, which works because
  // base64url output contains no quote characters.
  auto decoded = jws::decode_base64url(script.substr(from, to - from));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, bytes);
  // The name appears as an escaped string literal, so its quotes and newline stay inside the
  // string.
  EXPECT_NE(script.find(R"(const name = "a \"quoted\"\n</script> name.txt";)"), std::string::npos) << script;
  EXPECT_NE(script.find("const x = 120.5, y = 300"), std::string::npos) << script.substr(0, 80);
}

}  // namespace
}  // namespace mv::window
