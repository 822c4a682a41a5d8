// The application context's values.
#include "corvane_app/context.hpp"

#include <gtest/gtest.h>

// Checks the values that build_context fills in, the pixels of default_window_icon, and what
// parse_semver and parse_url accept. The first two tests each build their own context from the
// page table declared here, so neither depends on the other. Apart from the policy text, the
// expected values are literals, so a changed setting has to be changed here as well.
const corvane_app::assets::TableData& corvane_test_pages();

namespace corvane_app::context {
namespace {

TEST(Context, MainWindowIsTheOnlyWindowWithItsSettings) {
  auto context = build_context(std::make_unique<assets::AssetSet>(corvane_test_pages()));
  ASSERT_EQ(context->config.windows.size(), 1u);
  const WindowConfig& w = context->main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Corvane");
  EXPECT_EQ(w.width, 980);
  EXPECT_EQ(w.height, 640);
  EXPECT_EQ(w.min_width, 880);
  EXPECT_EQ(w.min_height, 560);
  // One set value among the four fails this line, but the message does not tell which.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_TRUE(w.center && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_EQ(w.title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(w.hidden_title);
  EXPECT_TRUE(w.decorations && w.visible && w.focus && w.drag_drop_enabled && w.javascript_enabled);
  EXPECT_FALSE(w.transparent || w.fullscreen || w.maximized || w.always_on_top || w.incognito);
  EXPECT_FALSE(w.theme || w.devtools || w.user_agent);
}

TEST(Context, IdentitySecurityBuildBundleAndPackage) {
  auto context = build_context(std::make_unique<assets::AssetSet>(corvane_test_pages()));
  EXPECT_EQ(context->config.product_name, "Corvane");
  EXPECT_EQ(context->config.version, "1.0.0");
  EXPECT_EQ(context->config.identifier, "app.corvane.Corvane");
  // Compared with what policy_header builds, so this pins which connect sources the window uses
  // and not the wording of the policy.
  EXPECT_EQ(context->config.security.csp, assets::policy_header(assets::kShellConnectSrc, {}));
  EXPECT_FALSE(context->config.security.dev_csp || context->config.security.freeze_prototype ||
               context->config.security.asset_protocol_enabled ||
               context->config.security.isolation);
  EXPECT_EQ(context->config.build.frontend_dist, "../dist");
  EXPECT_EQ(context->config.build.dev_url.host, "localhost");
  EXPECT_EQ(context->config.build.dev_url.port, 1420);
  EXPECT_EQ(context->config.bundle.icons.front(), "icons/32x32.png");
  EXPECT_EQ(context->config.bundle.icons.size(), 5u);
  EXPECT_EQ(context->config.bundle.macos_minimum_system_version, "14.0");
  EXPECT_EQ(context->package.name, "Corvane");
  EXPECT_EQ(context->package.version, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(context->package.crate_name, "corvane-app");
  // Only the number is pinned: a command added to the list changes it, one swapped for another
  // does not.
  EXPECT_EQ(context->authority.allowed().size(), 94u);
  ASSERT_TRUE(context->assets);
  EXPECT_TRUE(context->assets->contains("/index.html"));
}

TEST(Context, IconIsABlueRoundedSquareWithAWhiteBubble) {
  Icon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 x 32 pixels of four bytes make 4096. Asserted, because px below indexes without a bounds
  // check.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels lie row by row: px(31, 31) starts at (31 * 32 + 31) * 4 = 4092, and its alpha, at [3],
  // is the last byte.
  auto px = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  EXPECT_EQ(px(0, 0)[3], 0) << "corners outside the square are transparent";
  EXPECT_EQ(px(31, 31)[3], 0);
  const std::uint8_t blue[4] = {0x1F, 0x2D, 0xE6, 255};
  EXPECT_TRUE(std::equal(blue, blue + 4, px(16, 1)));
  EXPECT_TRUE(std::equal(blue, blue + 4, px(2, 16)));
  const std::uint8_t white[4] = {255, 255, 255, 255};
  EXPECT_TRUE(std::equal(white, white + 4, px(12, 18))) << "front bubble";
  EXPECT_TRUE(std::equal(white, white + 4, px(22, 8))) << "back bubble";
  // Counts alpha values strictly between 0 and 255; a hard-edged shape would have none.
  int partial = 0;
  for (int i = 0; i < 32 * 32; ++i)
    partial += icon.rgba[i * 4 + 3] > 0 && icon.rgba[i * 4 + 3] < 255;
  EXPECT_GT(partial, 8) << "the rounded corners are anti-aliased";
}

TEST(Context, VersionsAndUrls) {
  EXPECT_EQ(parse_semver("1.0.0"), (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(parse_semver("2.10.3-rc.1+build.5"), (SemVer{2, 10, 3, "rc.1", "build.5"}));
  // Exactly three numeric parts are needed, without leading zeros, and a "-" or "+" must have text
  // after it.
  for (const char* bad :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0+", "1..0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
  auto url = parse_url("https://example.org/path");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  // The address names no port, so 443 follows from the https scheme.
  EXPECT_EQ(url->port, 443);
  EXPECT_EQ(url->path, "/path");
  // In turn: no "://", an empty host, a port above 65535 and a port that is no number.
  for (const char* bad : {"localhost:1420", "http://", "http://host:99999", "http://host:x"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

}  // namespace
}  // namespace corvane_app::context
