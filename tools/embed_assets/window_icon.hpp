/*
 * Writes the icon taken from png_path as C++ source; on false, error says why.
 */
#pragma once

#include <string>

namespace embed {

bool write_window_icon(const std::string& png_path, const std::string& out_path, std::string& error);

}  // namespace embed
