#pragma once
// The tables the build generates: the page's files, Brotli-compressed, sorted by path; the global
// script hash; and the default window icon as RGBA.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mv::config::generated {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

extern const EmbeddedAsset kAssets[];
extern const std::size_t kAssetCount;
extern const std::string_view kGlobalScriptHash;  // "'sha256-...'"

extern const std::uint8_t kWindowIconRgba[];
extern const std::uint32_t kWindowIconWidth;
extern const std::uint32_t kWindowIconHeight;

}  // namespace mv::config::generated
