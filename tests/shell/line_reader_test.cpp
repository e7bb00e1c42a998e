/*
 * Tests LineReader against stream buffers that behave like pipes and like files of known size.
 * ChunkSource hands out text one chunk per refill and counts the chunks served, so a test can tell
 * how much input a line cost. KnownSizeSource reports how many bytes remain and counts the calls
 * that take bytes. read_all drains a reader into owned strings, and the cases cover a missing
 * final line feed, kept carriage returns, NULs, lines split across chunks and lines longer than
 * block_size.
 */
#include "shell/line_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace mv::shell {
namespace {

// Hands out its text in the chunks given, one chunk per refill, as a pipe would.
class ChunkSource : public std::streambuf {
 public:
  explicit ChunkSource(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  std::size_t chunks_served() const { return next_; }

 protected:
  int_type underflow() override {
    // A character still in the get area is answered without being consumed, so a refill happens
    // only once the current chunk is used up.
    if (gptr() != egptr()) return traits_type::to_int_type(*gptr());
    if (next_ == chunks_.size()) return traits_type::eof();
    std::string& chunk = chunks_[next_++];
    setg(chunk.data(), chunk.data(), chunk.data() + chunk.size());
    // An empty chunk serves nothing, so the next chunk is tried: chunks {"", "a"} answer 'a' with
    // two chunks served.
    return chunk.empty() ? underflow() : traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

// An unbuffered source that tells how much it holds, like a file, and counts the calls that take
// bytes from it.
class KnownSizeSource : public std::streambuf {
 public:
  explicit KnownSizeSource(std::string text) : text_(std::move(text)) {}
  std::size_t calls() const { return calls_; }

 protected:
  // Tells the reader how many bytes are left, so it can size one read to cover the whole
  // remainder.
  std::streamsize showmanyc() override { return static_cast<std::streamsize>(text_.size() - at_); }
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    ++calls_;
    auto k = std::min(static_cast<std::size_t>(n), text_.size() - at_);
    std::memcpy(s, text_.data() + at_, k);
    at_ += k;
    return static_cast<std::streamsize>(k);
  }
  int_type underflow() override {
    ++calls_;
    return at_ == text_.size() ? traits_type::eof() : traits_type::to_int_type(text_[at_]);
  }
  int_type uflow() override {
    ++calls_;
    return at_ == text_.size() ? traits_type::eof() : traits_type::to_int_type(text_[at_++]);
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
  std::size_t calls_ = 0;
};

std::vector<std::string> read_all(std::istream& in) {
  LineReader reader(in);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, Lines) {
  // Twice block_size plus 5 makes the line span more than two blocks.
  const std::string long_line(2 * LineReader::block_size + 5, 'x');
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a\nb\n"}, {"a", "b"}},
      {{"a\nlast"}, {"a", "last"}},
      {{"crlf\r\n", "\r\n"}, {"crlf\r", "\r"}},
      {{"\n\n"}, {"", ""}},
      {{std::string("n\0l\n", 4)}, {std::string("n\0l", 3)}},
      {{"spl", "it ac", "ross\nreads\n"}, {"split across", "reads"}},
      {{"one\ntw", "o\nthr", "ee"}, {"one", "two", "three"}},
      {{"a\n" + long_line + "\nb"}, {"a", long_line, "b"}},
      {{long_line.substr(0, 1000), long_line.substr(1000) + "\n", "after\n"}, {long_line, "after"}},
  };
  for (const auto& c : cases) {
    ChunkSource source(c.chunks);
    std::istream in(&source);
    EXPECT_EQ(read_all(in), c.lines) << c.chunks.size() << " chunks";
    // Reading every line must run the reader into the end of input, which sets eofbit.
    EXPECT_TRUE(in.eof());
  }
}

TEST(LineReader, ALineIsAnsweredBeforeMoreInputIsAsked) {
  ChunkSource source({"first\nsec", "ond\n", "third\n"});
  std::istream in(&source);
  LineReader reader(in);
  std::string_view line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "first");
  // "first" came out of the first chunk alone, so the reader must answer it without asking for the
  // second chunk.
  EXPECT_EQ(source.chunks_served(), 1u);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "second");
  EXPECT_EQ(source.chunks_served(), 2u);
}

TEST(LineReader, ALineOfKnownSizeIsReadInOnePiece) {
  const std::string request(1 << 20, 'r');
  KnownSizeSource source(request + "\n");
  std::istream in(&source);
  EXPECT_EQ(read_all(in), std::vector<std::string>{request});
  // Knowing the size lets the 1 MiB line be taken in very few calls instead of many small refills.
  EXPECT_LE(source.calls(), 3u);
}

TEST(LineReader, AStreamThatHasFailedGivesNoLines) {
  std::istringstream in("a\nb\n");
  // The stream has already failed before reading starts, so next must answer false at once.
  in.setstate(std::ios::failbit);
  EXPECT_TRUE(read_all(in).empty());
}

}  // namespace
}  // namespace mv::shell
