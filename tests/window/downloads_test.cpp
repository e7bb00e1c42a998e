/*
 * Checks that suggested download names are turned into a plain file name inside the downloads
 * folder, and that create_download_file picks a free numbered name and creates an empty file. Each
 * fixture test gets its own temporary folder, which is created fresh and removed afterwards.
 */
#include "platform/window/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mv::window {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  std::string suggested;
  std::string expected;
};

class SafeDownloadNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SafeDownloadNameTest, StaysInsideTheFolder) {
  EXPECT_EQ(safe_download_name(GetParam().suggested), GetParam().expected) << GetParam().suggested;
}

// The rows require that "/" and "\\" become "_", that leading dots are dropped, and that trailing
// dots and spaces are dropped. For example, "../../.bashrc" becomes ".._.._.bashrc" and then
// "_.._.bashrc". Control bytes such as newline, tab and 0x7f become "_". A name left empty, or one
// that is only dots, becomes "download", and UTF-8 letters are kept.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeDownloadNameTest,
    testing::Values(NameCase{"redacted.txt", "redacted.txt"}, NameCase{"stream-redacted.txt", "stream-redacted.txt"},
                    NameCase{"../../.bashrc", "_.._.bashrc"}, NameCase{"/etc/passwd", "_etc_passwd"},
                    NameCase{"..\\..\\win.ini", "_.._win.ini"}, NameCase{"..", "download"},
                    NameCase{".", "download"}, NameCase{"", "download"}, NameCase{" . ", "download"},
                    NameCase{".hidden", "hidden"}, NameCase{"name. ", "name"},
                    NameCase{"a\nb\tc\x7f", "a_b_c_"}, NameCase{"r\xc3\xa9sum\xc3\xa9.txt", "r\xc3\xa9sum\xc3\xa9.txt"}));

// 400 bytes of "é" plus ".txt" must shrink to at most 255 bytes. The extension stays, and the cut
// falls between characters, so the name still ends with a whole "é".
TEST(SafeDownloadNameTest, LongNamesKeepTheirExtensionAndWholeCharacters) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "\xc3\xa9";  // 400 bytes of two-byte characters
  auto name = safe_download_name(stem + ".txt");
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with("\xc3\xa9.txt")) << name;
}

class CreateDownloadFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name make the folder unique, so parallel runs and different tests
    // never share files.
    folder_ = fs::temp_directory_path() /
              ("mv-downloads-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier crashed run left behind.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

// The two existing files must keep their content and are counted as taken names.
TEST_F(CreateDownloadFileTest, NumbersTheNameAndLeavesExistingFilesAlone) {
  std::ofstream(folder_ / "redacted.txt") << "keep me";
  std::ofstream(folder_ / "redacted (1).txt") << "and me";
  struct Step {
    const char* name;
    const char* expected;
  };
  // Each call creates the file, so a repeated name sees its earlier result as taken. The number
  // goes before the last extension ("archive.tar (1).gz") or at the end when there is none
  // ("README (1)"). Numbering starts at 1 and skips taken numbers, so "redacted.txt" gets (2) and
  // then (3).
  for (auto step : {Step{"redacted.txt", "redacted (2).txt"}, Step{"redacted.txt", "redacted (3).txt"},
                    Step{"new.txt", "new.txt"}, Step{"new.txt", "new (1).txt"}, Step{"README", "README"},
                    Step{"README", "README (1)"}, Step{"archive.tar.gz", "archive.tar.gz"},
                    Step{"archive.tar.gz", "archive.tar (1).gz"}}) {
    auto path = create_download_file(folder_.string(), step.name);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(fs::path(*path), folder_ / step.expected);
    EXPECT_TRUE(fs::is_regular_file(*path));
    EXPECT_EQ(fs::file_size(*path), 0u);
  }
  EXPECT_EQ(read(folder_ / "redacted.txt"), "keep me");
  EXPECT_EQ(read(folder_ / "redacted (1).txt"), "and me");
}

// The result must be a new name, and nothing may appear outside the folder.
TEST_F(CreateDownloadFileTest, NeverFollowsALinkOutOfTheFolder) {
  auto outside = folder_ / "outside";
  fs::create_directories(outside);
  // The link points to a file that does not exist, so writing through it would create the file
  // outside the folder. The link's own name must count as taken, giving "report (1).txt".
  fs::create_symlink(outside / "target.txt", folder_ / "report.txt");  // dangling link
  auto path = create_download_file(folder_.string(), "report.txt");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::path(*path), folder_ / "report (1).txt");
  EXPECT_FALSE(fs::exists(outside / "target.txt"));
}

// A missing folder is not created. The error text must contain "cannot create".
TEST_F(CreateDownloadFileTest, AMissingFolderIsAnError) {
  auto path = create_download_file((folder_ / "missing").string(), "x.txt");
  ASSERT_FALSE(path);
  EXPECT_NE(path.error().find("cannot create"), std::string::npos) << path.error();
}

}  // namespace
}  // namespace mv::window
