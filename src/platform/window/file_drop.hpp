#pragma once
// A file dropped onto the web view from another application: read in the shell and handed to the
// page as a drop event carrying that one file, at the point of the drop.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace mv::window {

// Dropped files larger than this are not read.
inline constexpr std::size_t kDroppedFileLimit = std::size_t{64} << 20;

// The whole content of a regular file of at most `limit` bytes; anything else (a folder, a device,
// a pipe, a larger file, a file that cannot be opened) is an error. Never waits for a writer.
Result<std::string> read_dropped_file(const std::string& path, std::size_t limit = kDroppedFileLimit);

// A script that builds a File of `bytes` named `name` and sends "dragover" to the element at the
// viewport point (x, y); only when the page cancels that (it accepts drops there) does a "drop"
// with the file follow. A drop that no element accepts does nothing.
std::string file_drop_script(std::string_view name, std::string_view bytes, double x, double y);

}  // namespace mv::window
