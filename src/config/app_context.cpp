#include "config/app_context.hpp"

#include <stdexcept>

#include "config/capability.hpp"
#include "config/embedded_assets.hpp"
#include "config/embedded_table.hpp"

namespace mv::config {
namespace {

// Only a development build loads the page from the development server; a release build never does.
#if defined(MV_DEV_SERVER) && MV_DEV_SERVER
constexpr std::string_view kDevServer = "http://localhost:1420/";
#else
constexpr std::string_view kDevServer = {};
#endif

constexpr std::string_view kBundleIcons[] = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                             "icons/icon.icns", "icons/icon.ico"};

window::WindowConfig main_window() {
  window::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.inner_size = {800.0, 600.0};
  // Every other option keeps its default: created, not centred, resizable, decorated, visible,
  // focused, native file drops on, developer tools by kind of build, plain custom scheme.
  return w;
}

window::BuildConfig build_settings() {
  window::BuildConfig build;
  build.frontend_dist = "../dist";
  if (!kDevServer.empty()) {
    auto url = window::parse_url(kDevServer);
    if (!url) throw std::logic_error("the development server address does not parse");
    build.dev_url = std::move(url);
  }
  return build;
}

}  // namespace

window::AppContext build_app_context() {
  window::AppContext context;
  auto& config = context.config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.app.windows.push_back(main_window());
  config.build = build_settings();
  for (auto icon : kBundleIcons) config.bundle.icons.emplace_back(icon);

  context.assets = embedded_assets();

  auto version = window::parse_semver(kVersion);
  if (!version) throw std::logic_error("the version does not parse");
  context.package = {std::string(kProductName), *version};

  context.authority = build_authority();
  context.default_window_icon = {generated::kWindowIconRgba, generated::kWindowIconWidth, generated::kWindowIconHeight};
  return context;
}

}  // namespace mv::config
