/*
 * Turns a page-suggested download name into a plain file name, then creates a brand-new file under
 * it. Sanitising replaces separators and control bytes, trims the ends and caps the length.
 * Creation tries the name, then numbered variants, each opened exclusively so no existing file is
 * ever reused.
 */
#include "platform/window/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unicode/utf8.hpp"

namespace mv::window {
namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr int kMaxVariants = 10000;
constexpr std::string_view kFallbackName = "download";

bool is_trimmed(char c) { return c == '.' || c == ' ' || c == '\t'; }

bool is_unsafe(unsigned char c) { return c == '/' || c == '\\' || c < 0x20 || c == 0x7f; }

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back while the byte at the cut is a UTF-8 continuation byte, so the cut falls before a
  // lead byte. With limit 3 and a two-byte character at bytes 2–3, the prefix is the first 2
  // bytes.
  std::size_t end = limit;
  while (end > 0 && unicode::is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

// "stem.ext" -> {"stem", ".ext"}; a name without a dot, or with only a leading one, has no extension.
std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  auto dot = name.rfind('.');
  // ".bashrc" has its dot at 0, so it is all stem with no extension.
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

// `stem` + `suffix` + `ext` within the byte limit, shortening the stem first.
std::string fit(std::string_view stem, std::string_view suffix, std::string_view ext) {
  // When suffix and extension alone would fill the 255 bytes, the extension is dropped so that the
  // stem and suffix still fit.
  if (suffix.size() + ext.size() >= kMaxNameBytes) ext = {};
  auto room = kMaxNameBytes - suffix.size() - ext.size();
  std::string out(utf8_prefix(stem, room));
  out += suffix;
  out += ext;
  return out;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  // Each unsafe byte is replaced one for one, so the length does not change before trimming.
  for (char c : suggested) name += is_unsafe(static_cast<unsigned char>(c)) ? '_' : c;
  auto begin = name.find_first_not_of(". \t");
  // A name made only of dots, spaces and tabs, such as "..", trims to nothing and becomes
  // "download".
  if (begin == std::string::npos) return std::string(kFallbackName);
  auto end = name.size();
  while (end > begin && is_trimmed(name[end - 1])) --end;
  name = name.substr(begin, end - begin);
  if (name.size() <= kMaxNameBytes) return name;
  auto [stem, ext] = split_extension(name);
  return fit(stem, "", ext);
}

Result<std::string> create_download_file(const std::string& folder, std::string_view name) {
  auto [stem, ext] = split_extension(name);
  std::string base = folder.ends_with('/') ? folder : folder + "/";
  for (int n = 0; n <= kMaxVariants; ++n) {
    // n = 0 tries the name unchanged; later tries produce "stem (n).ext", shortened by fit so the
    // number always survives.
    std::string candidate = n == 0 ? std::string(name) : fit(stem, " (" + std::to_string(n) + ")", ext);
    std::string path = base + candidate;
    // O_EXCL fails with EEXIST on any existing entry, and O_NOFOLLOW refuses a symlink in the last
    // component. The file is closed right away and only its path is returned.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Any failure other than a name clash, such as a missing folder or no permission, ends the
    // search at once.
    if (errno != EEXIST) return make_error("cannot create " + path + ": " + std::strerror(errno));
  }
  return make_error("no free file name for " + std::string(name) + " in " + folder);
}

}  // namespace mv::window
