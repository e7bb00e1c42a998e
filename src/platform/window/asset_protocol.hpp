#pragma once
// How the custom scheme answers a request: the path rules, the fallback to the page document and
// the content types.

#include <string>
#include <string_view>

#include "platform/window/context.hpp"
#include "platform/window/engine.hpp"

namespace mv::window {

// The asset key for a URL path: one trailing "/" dropped, percent escapes decoded, "index.html"
// for an empty path, then exactly one leading "/".
std::string asset_key(std::string_view url_path);

// The content type served for an asset key, by its extension.
std::string_view content_type_for(std::string_view key);

struct ResolvedAsset {
  std::string key;  // the key that was found
  SchemeResponse response;
};

// Looks up the key, then the key with ".html", with "/index.html", and finally "/index.html".
// Nothing only when the source has no "/index.html" either.
std::optional<ResolvedAsset> resolve_asset(std::string_view url_path, const AssetSource& assets);

}  // namespace mv::window
