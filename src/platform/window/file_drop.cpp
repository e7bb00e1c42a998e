/*
 * Reads a dropped file, within a size limit, into memory and builds a page script that replays the
 * drop. The script decodes the bytes into a File, finds the element at the drop point and fires
 * dragover there. It fires drop only if a handler cancelled that dragover.
 */
#include "platform/window/file_drop.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/json/json.hpp"
#include "platform/jws/base64url.hpp"

namespace mv::window {
namespace {

std::string system_error(const std::string& path, int error) { return path + ": " + std::strerror(error); }

std::string number(double value) {
  // Coordinates are rounded to two decimals, so 12.3456 becomes 12.35. NaN or infinity becomes 0,
  // which JSON could not carry.
  if (!std::isfinite(value)) return "0";
  return json::write(json::Value(std::round(value * 100) / 100));
}

}  // namespace

Result<std::string> read_dropped_file(const std::string& path, std::size_t limit) {
  // Non-blocking, so that a pipe or a device never holds up the caller; only regular files pass.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return make_error(system_error(path, errno));
  struct ::stat st {};
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    return make_error(system_error(path, error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return make_error(path + ": not a regular file");
  }
  // The size reported by fstat is checked first to avoid reading an oversize file at all. The loop
  // below checks again as bytes arrive.
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return make_error(path + ": larger than " + std::to_string(limit) + " bytes");
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried; any other error closes the descriptor and fails.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return make_error(system_error(path, error));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return make_error(path + ": larger than " + std::to_string(limit) + " bytes");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::string file_drop_script(std::string_view name, std::string_view bytes, double x, double y) {
  std::string script;
  // Base64 takes about 4 bytes for every 3, plus room for the fixed script text.
  script.reserve(bytes.size() / 3 * 4 + 1024);
  script += "(() => {\n  const x = " + number(x) + ", y = " + number(y) + ";\n  const encoded = \"";
  // The script maps the URL-safe alphabet back to standard base64 before atob, because atob
  // expects the standard alphabet.
  script += jws::encode_base64url(bytes);
  // The name is written as a JSON string, which is also a valid JavaScript string literal.
  script += "\";\n  const name = " + json::write(json::Value(std::string(name))) + ";\n";
  script += R"(  const text = atob(encoded.replace(/-/g, "+").replace(/_/g, "/"));
  const data = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) data[i] = text.charCodeAt(i);
  const files = new DataTransfer();
  files.items.add(new File([data], name));
  const target = document.elementFromPoint(x, y);
  if (!target) return;
  const init = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, dataTransfer: files };
  if (target.dispatchEvent(new DragEvent("dragover", init))) return;
  target.dispatchEvent(new DragEvent("drop", init));
})();
)";
  return script;
}

}  // namespace mv::window
