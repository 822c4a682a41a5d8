// The application context: the fixed description of Corvane that the window
// shell is started with.
//
// Everything here is decided when the program is built: identity, the one
// window `main` with all of its settings, the security policy, build and
// bundle settings, package information, the default window icon, the
// embedded front end and the command authority. `build_context` fills the
// record from constants; `corvane_app::main` runs it once, on a thread of its
// own with an 8 MiB stack, and the shell then owns the context and only reads
// it. Nothing in it is read from a file at run time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane_app/acl.hpp"
#include "corvane_app/assets.hpp"
#include "corvane_app/shell.hpp"

namespace corvane_app::context {

enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window of the window list, with the shell's configuration keys. An
// absent optional is "not set": the shell's default applies.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height, x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  bool decorations = true, shadow = true, transparent = false, visible = true;
  bool focus = true, focusable = true, fullscreen = false, maximized = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  std::optional<std::string> theme, background_color;
  bool drag_drop_enabled = true, accept_first_mouse = false, zoom_hotkeys_enabled = false,
       incognito = false;
  std::optional<bool> devtools, background_throttling;
  bool allow_link_preview = true, use_https_scheme = false, browser_extensions_enabled = false;
  bool general_autofill_enabled = true, disable_input_accessory_view = false;
  bool javascript_enabled = true;
  std::optional<std::string> user_agent, proxy_url, parent, data_directory;
};

struct SecurityConfig {
  std::string csp;  // the one policy, for every page
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  bool disable_csp_modification = false;
  bool isolation = false;
};

struct Url {
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
};

struct BuildConfig {
  std::string frontend_dist;
  Url dev_url;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::string macos_minimum_system_version;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// "1.0.0", "1.2.3-rc.1+abc"; nothing for text that is not a version.
std::optional<SemVer> parse_semver(std::string_view text);
std::optional<Url> parse_url(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct Icon {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 8-bit RGBA
};

// The default window icon: a white double speech bubble on a rounded blue
// square (#1F2DE6), 32 x 32, anti-aliased, transparent outside the square.
Icon default_window_icon();

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  // Plug-in configuration: empty.
};

class AppContext final : public ShellContext {
 public:
  AppContext(ShellConfig config, PackageInfo package, Icon icon, acl::CommandAuthority authority,
             std::unique_ptr<assets::AssetSet> assets)
      : config(std::move(config)),
        package(std::move(package)),
        icon(std::move(icon)),
        authority(std::move(authority)),
        assets(std::move(assets)) {}

  ShellConfig config;
  PackageInfo package;
  Icon icon;
  acl::CommandAuthority authority;
  std::unique_ptr<assets::AssetSet> assets;

  const WindowConfig& main_window() const { return config.windows.front(); }
};

// The window `main` as the application sets it.
WindowConfig main_window_config();

// Builds the whole context around the asset set.
std::unique_ptr<AppContext> build_context(std::unique_ptr<assets::AssetSet> assets);

}  // namespace corvane_app::context
