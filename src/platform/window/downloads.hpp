#pragma once
// Where a download from the page is saved: a plain file name made from the page's suggestion, and
// a new file under that name, or a numbered variant of it, in the downloads folder.

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace mv::window {

// A file name that stays inside its folder: path separators and control characters become '_',
// white space and dots at either end are dropped, the result is cut to 255 bytes on a character
// boundary keeping the extension, and "download" stands in when nothing is left.
std::string safe_download_name(std::string_view suggested);

// Creates a new empty file in `folder` named `name`, or "stem (1).ext", "stem (2).ext", ... when
// that exists: never one that was there before. Answers its path. `name` must be a safe name.
Result<std::string> create_download_file(const std::string& folder, std::string_view name);

}  // namespace mv::window
