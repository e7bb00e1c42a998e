/*
 * Writes the page folder's asset table to out_path; on false, error says why.
 */
#pragma once

#include <string>

namespace embed {

bool write_asset_table(const std::string& page_dir, const std::string& out_path, std::string& error);

}  // namespace embed
