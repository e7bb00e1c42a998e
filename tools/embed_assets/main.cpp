// Build-time generator of the embedded tables.
//
//   embed_assets assets PAGE_DIR OUT.cpp   every file of the page folder, Brotli-compressed, sorted
//                                          by path, and the global script hash of the page script
//   embed_assets icon ICON.png OUT.cpp     the default window icon decoded to RGBA

#include <cstdio>
#include <string>

#include "asset_table.hpp"
#include "window_icon.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_assets assets PAGE_DIR OUT.cpp | embed_assets icon ICON.png OUT.cpp\n");
    return 2;
  }
  std::string mode = argv[1];
  std::string error;
  bool ok = false;
  if (mode == "assets") ok = embed::write_asset_table(argv[2], argv[3], error);
  else if (mode == "icon") ok = embed::write_window_icon(argv[2], argv[3], error);
  else error = "unknown mode " + mode;
  if (!ok) {
    std::fprintf(stderr, "embed_assets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
