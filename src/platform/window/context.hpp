#pragma once
// The application context record: everything the window shell needs to know before it opens a
// window, built once at start-up and then read-only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"

namespace mv::window {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// One window and its web view. Fields the GTK backend cannot honour are kept for the record.
struct WindowConfig {
  std::string label;
  std::string url;  // a page of the embedded assets, relative to the scheme root
  std::string title;
  LogicalSize inner_size;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool transparent = false;
  bool content_protected = false;
  bool drag_drop_enabled = true;
  std::optional<bool> devtools;  // unset: on in debug builds, off in release builds
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_enabled = true;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  bool tray_icon = false;
  bool macos_private_api = false;
  bool with_global_api = false;
  bool enable_gtk_app_id = false;
  SecurityConfig security;
};

struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;

  std::string origin() const;  // "scheme://host:port"
  std::string text() const;
};

struct BuildConfig {
  std::optional<Url> dev_url;  // set only in a development build
  std::string frontend_dist;
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  json::Value plugins = json::Value::object();
};

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string text() const;
  bool operator==(const SemVer&) const = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
};

// An RGBA image, 8 bits per channel, rows top to bottom, referring to data that outlives it.
struct Icon {
  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t size() const { return std::size_t{width} * height * 4; }
};

// Who may call a granted command: local pages only (no remote origin is granted anything) in a
// window whose label matches one of the patterns.
struct Grant {
  bool local = true;
  std::vector<std::string> windows;
};

struct Scope {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

struct Authority {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;  // "plugin:{group}|{command}"
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::string, Scope, std::less<>> plugin_scopes;  // by plug-in name
};

// The page's files, served by the window shell's custom scheme.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The decompressed bytes of the asset at exactly this key ("/index.html"), or nothing.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  // The global script hashes followed by those of the page.
  virtual std::vector<std::string> script_hashes(std::string_view page) const = 0;
};

struct AppContext {
  Config config;
  PackageInfo package;
  std::optional<Icon> app_icon;
  Icon default_window_icon;
  Authority authority;
  std::unique_ptr<AssetSource> assets;
  std::vector<std::string> plugin_global_scripts;
};

// Parses an absolute "scheme://host[:port][/path]" address.
std::optional<Url> parse_url(std::string_view text);
// Parses "MAJOR.MINOR.PATCH" with no pre-release or build part.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace mv::window
