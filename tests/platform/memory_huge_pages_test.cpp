/*
 * Tests advise_huge_pages on Linux where MADV_HUGEPAGE exists. Each test maps 16 huge pages of
 * anonymous memory, advises parts of it, and reads the kernel's per-mapping flags back from
 * /proc/self/smaps. Advising part of a mapping splits it, so the flag found for an address shows
 * which huge pages the advice covered. Tests are skipped when transparent huge pages are set to
 * never.
 */
#include "platform/memory/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool huge_pages_offered() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  // The active mode is the bracketed one; a file that cannot be read also counts as not offered.
  return std::getline(in, modes) && modes.find("[never]") == std::string::npos;
}

// Whether the mapping that holds `address` carries the huge-page advice, from /proc/self/smaps.
bool advised(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long begin = 0, end = 0;
    // A header line starts with an address range and has its first colon after its first space,
    // unlike "Name: value" field lines. Each header decides whether the fields that follow belong
    // to the mapping holding `address`.
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
      inside = begin <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      for (std::string flag; flags >> flag;) {
        // "hg" marks a range advised with MADV_HUGEPAGE.
        if (flag == "hg") return true;
      }
      return false;
    }
  }
  return false;
}

class HugePages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!huge_pages_offered()) GTEST_SKIP() << "the system offers no huge pages";
    mapped_ = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped_, MAP_FAILED);
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped_);
    // Rounds up to the next 2 MiB boundary, e.g. 0x7f0000101000 becomes 0x7f0000200000. Sixteen
    // huge pages leave room past that boundary for the six that the tests reach into.
    aligned_ = reinterpret_cast<char*>((begin + kHugePage - 1) & ~(kHugePage - 1));
  }
  void TearDown() override {
    if (mapped_ != nullptr && mapped_ != MAP_FAILED) munmap(mapped_, kMapped);
  }

  static constexpr std::size_t kMapped = 16 * kHugePage;
  void* mapped_ = nullptr;
  char* aligned_ = nullptr;
};

TEST_F(HugePages, ALargeBufferIsAdvisedOnlyOnTheWholeHugePagesInsideIt) {
  // Starts a page past a huge page and ends a page into one: the advice covers the four between.
  char* data = aligned_ + 4096;
  const std::size_t size = 5 * kHugePage;
  mv::memory::advise_huge_pages(data, size);
  EXPECT_FALSE(advised(data));
  EXPECT_TRUE(advised(aligned_ + kHugePage));
  EXPECT_TRUE(advised(aligned_ + 5 * kHugePage - 1));
  EXPECT_FALSE(advised(aligned_ + 5 * kHugePage));
}

TEST_F(HugePages, BuffersUnderTwoHugePagesAreLeftAlone) {
  // Just under two huge pages from a boundary still hold one whole huge page, yet they get no
  // advice, so the size alone rules them out. The call with a null pointer only has to return.
  mv::memory::advise_huge_pages(aligned_, 2 * kHugePage - 1);
  EXPECT_FALSE(advised(aligned_));
  mv::memory::advise_huge_pages(nullptr, 8 * kHugePage);
}

#endif

}  // namespace
