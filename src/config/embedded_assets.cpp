#include "config/embedded_assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

#include "config/embedded_table.hpp"

namespace mv::config {
namespace {

using generated::EmbeddedAsset;

// Binary search over the sorted table: no allocation, no copy.
const EmbeddedAsset* find_asset(std::string_view key) {
  const EmbeddedAsset* begin = generated::kAssets;
  const EmbeddedAsset* end = begin + generated::kAssetCount;
  auto it = std::lower_bound(begin, end, key, [](const EmbeddedAsset& a, std::string_view k) { return a.path < k; });
  return it != end && it->path == key ? it : nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset) {
  // One spare byte, so that a stream longer than recorded fails instead of fitting.
  std::vector<std::uint8_t> out(asset.size + 1);
  size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  out.resize(decoded);
  return out;
}

class EmbeddedAssets final : public window::AssetSource {
 public:
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override {
    const auto* asset = find_asset(key);
    if (!asset) return std::nullopt;
    return decompress(*asset);
  }

  std::vector<std::string> script_hashes(std::string_view) const override {
    return {std::string(generated::kGlobalScriptHash)};
  }
};

}  // namespace

std::unique_ptr<window::AssetSource> embedded_assets() { return std::make_unique<EmbeddedAssets>(); }

std::optional<std::span<const std::uint8_t>> compressed_asset(std::string_view key) {
  const auto* asset = find_asset(key);
  if (!asset) return std::nullopt;
  return std::span<const std::uint8_t>(asset->compressed, asset->compressed_size);
}

std::vector<std::string_view> embedded_paths() {
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < generated::kAssetCount; ++i) paths.push_back(generated::kAssets[i].path);
  return paths;
}

}  // namespace mv::config
