#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace mv::config {
namespace {

TEST(AppContextTest, CarriesTheIdentity) {
  auto context = build_app_context();
  EXPECT_EQ(context.config.product_name, "morvellan-client");
  EXPECT_EQ(context.config.version, "0.1.0");
  EXPECT_EQ(context.config.identifier, "com.morvellan.client");
  EXPECT_EQ(context.package.name, "morvellan-client");
  EXPECT_EQ(context.package.version, (window::SemVer{0, 1, 0}));
  EXPECT_EQ(context.package.version.text(), context.config.version);
  EXPECT_FALSE(context.app_icon);
  EXPECT_TRUE(context.plugin_global_scripts.empty());
}

TEST(AppContextTest, HasTheOneMainWindow) {
  auto context = build_app_context();
  ASSERT_EQ(context.config.app.windows.size(), 1u);
  const auto& w = context.config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, context.config.product_name);
  EXPECT_EQ(w.inner_size.width, 800.0);
  EXPECT_EQ(w.inner_size.height, 600.0);
  EXPECT_TRUE(w.create);
  EXPECT_FALSE(w.center);
  EXPECT_FALSE(w.maximized);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.decorations && w.visible && w.focus && w.focusable && w.drag_drop_enabled && w.javascript_enabled);
  EXPECT_FALSE(w.always_on_top || w.always_on_bottom || w.skip_taskbar || w.transparent || w.content_protected);
  EXPECT_FALSE(w.incognito || w.zoom_hotkeys_enabled || w.browser_extensions_enabled || w.use_https_scheme);
  EXPECT_FALSE(w.devtools);
}

TEST(AppContextTest, ConfiguresNoPolicyTrayOrPageGlobal) {
  auto context = build_app_context();
  EXPECT_FALSE(context.config.app.security.csp);
  EXPECT_FALSE(context.config.app.security.dev_csp);
  EXPECT_FALSE(context.config.app.tray_icon);
  EXPECT_FALSE(context.config.app.with_global_api);
  EXPECT_FALSE(context.config.app.macos_private_api);
  EXPECT_FALSE(context.config.app.enable_gtk_app_id);
  EXPECT_TRUE(context.config.plugins.empty());
}

TEST(AppContextTest, OnlyADevelopmentBuildHasTheDevelopmentServer) {
  auto context = build_app_context();
  EXPECT_EQ(context.config.build.frontend_dist, "../dist");
#if defined(MV_DEV_SERVER) && MV_DEV_SERVER
  ASSERT_TRUE(context.config.build.dev_url);
  EXPECT_EQ(context.config.build.dev_url->text(), "http://localhost:1420/");
#else
  EXPECT_FALSE(context.config.build.dev_url);
#endif
}

TEST(AppContextTest, ListsThePackagingIcons) {
  auto context = build_app_context();
  EXPECT_EQ(context.config.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
}

TEST(AppContextTest, DefaultWindowIconIsThe32PixelImageReferencedNotCopied) {
  auto a = build_app_context();
  auto b = build_app_context();
  const auto& icon = a.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  EXPECT_EQ(icon.size(), 4096u);
  EXPECT_EQ(icon.rgba, b.default_window_icon.rgba);
  // Transparent corners around an opaque mark.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 8), 255);
}

TEST(AppContextTest, TwoBuildsAreEqual) {
  auto a = build_app_context();
  auto b = build_app_context();
  EXPECT_EQ(a.authority.allowed.size(), b.authority.allowed.size());
  EXPECT_EQ(a.config.app.windows[0].title, b.config.app.windows[0].title);
  ASSERT_TRUE(a.assets && b.assets);
  EXPECT_EQ(a.assets->get("/index.html"), b.assets->get("/index.html"));
  EXPECT_EQ(a.assets->script_hashes("/index.html"), b.assets->script_hashes("/index.html"));
}

}  // namespace
}  // namespace mv::config
