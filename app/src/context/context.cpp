/*
 * Builds the app's context in code: the shell settings, the package data, a window icon drawn by
 * calculation, the command authority and the assets handed in by the caller. The version and URL
 * parsers return empty on malformed text, and build_context uses their results directly, so the
 * constants it feeds them must stay well formed. The icon is worked out from simple shapes,
 * sampled several times per pixel for smooth edges.
 */
#include "corvane_app/context.hpp"

#include <charconv>
#include <cmath>

#include "corvane_app/error.hpp"
#include "corvane_app/platform.hpp"

namespace corvane_app::context {

namespace {

// Accepts plain decimal digits only. "0" passes but "01" does not, and signs, trailing characters
// and values beyond 64 bits are refused as well.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Checks dot-separated parts, each of which needs at least one letter, digit or hyphen. "rc.1"
// passes, while "rc..1" and "rc." fail on an empty part.
bool identifiers_ok(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    auto part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Anti-aliasing by 4 x 4 samples per pixel.
constexpr int kSamples = 4;

// Clamping finds the nearest point of the inner square, and the distance to it must not exceed the
// radius. With size 32 and radius 7, the point (1, 1) is measured from (7, 7), about 8.5 away, and
// falls outside; (1, 16) is 6 away from (7, 16) and lies inside.
bool in_rounded_square(double x, double y, double size, double radius) {
  double cx = std::clamp(x, radius, size - radius), cy = std::clamp(y, radius, size - radius);
  return x >= 0 && y >= 0 && x <= size && y <= size && std::hypot(x - cx, y - cy) <= radius;
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// `p` holds three x, y pairs. The point is inside when it lies on the same side of all three
// edges; accepting both signs makes the winding order of the corners irrelevant. Points on an edge
// count as inside.
bool in_triangle(double x, double y, const double (&p)[6]) {
  auto side = [&](int a, int b) {
    return (p[2 * b] - p[2 * a]) * (y - p[2 * a + 1]) -
           (p[2 * b + 1] - p[2 * a + 1]) * (x - p[2 * a]);
  };
  double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

// The front bubble, grown by `grow` pixels (the blue gap around it).
bool in_front_bubble(double x, double y, double grow) {
  static constexpr double kTail[6] = {7.5, 19.5, 12.5, 22.5, 6.0, 26.5};
  // The tail counts only at a grow of exactly 0, so the gap cut out of the back bubble follows the
  // ellipse alone.
  return in_ellipse(x, y, 13.5, 17.5, 9.0 + grow, 6.8 + grow) ||
         (grow == 0 && in_triangle(x, y, kTail));
}

bool in_back_bubble(double x, double y) {
  static constexpr double kTail[6] = {22.0, 14.0, 25.5, 12.0, 27.0, 19.0};
  return in_ellipse(x, y, 19.5, 11.5, 7.8, 6.0) || in_triangle(x, y, kTail);
}

}  // namespace

// The build part is cut off first because it may contain hyphens, and the pre-release part next
// because it may contain dots. "1.2.3-rc.1+b-7" gives build "b-7", then pre-release "rc.1", and
// leaves "1.2.3".
std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!identifiers_ok(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (!identifiers_ok(v.pre)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

std::optional<Url> parse_url(std::string_view text) {
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Url url;
  url.scheme = std::string(text.substr(0, sep));
  auto rest = text.substr(sep + 3);
  auto slash = rest.find('/');
  auto authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  auto colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    auto port = parse_number(authority.substr(colon + 1));
    // The range check must come before the cast, which would turn 65536 into port 0.
    if (!port || *port > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(*port);
    authority = authority.substr(0, colon);
  } else {
    url.port = url.scheme == "https" ? 443 : 80;
  }
  if (authority.empty()) return std::nullopt;
  url.host = std::string(authority);
  return url;
}

Icon default_window_icon() {
  constexpr int kSize = 32;
  // #1F2DE6, the accent of the style sheet.
  constexpr double kBlue[3] = {0x1F, 0x2D, 0xE6};
  Icon icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4)};
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit in the middle of their cells: the first pixel is tested at 0.125, 0.375,
          // 0.625 and 0.875 in each direction.
          double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          if (!in_rounded_square(x, y, kSize, 7.0)) continue;
          // The back bubble is white only outside the front one grown by 1.6 pixels, which leaves
          // a blue line between the two.
          bool white =
              in_front_bubble(x, y, 0) || (in_back_bubble(x, y) && !in_front_bubble(x, y, 1.6));
          r += white ? 255 : kBlue[0];
          g += white ? 255 : kBlue[1];
          b += white ? 255 : kBlue[2];
          a += 1;
        }
      }
      auto* pixel = &icon.rgba[(py * kSize + px) * 4];
      // Colour is averaged over the covered samples alone, and alpha carries the coverage. A pixel
      // with 8 of 16 samples covered, all blue, keeps the full blue with alpha 128. With no sample
      // covered the division is skipped and the pixel stays transparent.
      if (a > 0) {
        pixel[0] = static_cast<std::uint8_t>(std::lround(r / a));
        pixel[1] = static_cast<std::uint8_t>(std::lround(g / a));
        pixel[2] = static_cast<std::uint8_t>(std::lround(b / a));
      }
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (kSamples * kSamples)));
    }
  }
  return icon;
}

WindowConfig main_window_config() {
  WindowConfig w;
  // Has to match the window pattern that acl::app_authority() passes to resolve(); under another
  // label the window would be refused every command.
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = "Corvane";
  w.width = 980;
  w.height = 640;
  w.min_width = 880;
  w.min_height = 560;
  w.center = true;
  w.title_bar_style = TitleBarStyle::Overlay;
  w.hidden_title = true;
  return w;
}

std::unique_ptr<AppContext> build_context(std::unique_ptr<assets::AssetSet> assets) {
  ShellConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kAppVersion);
  config.identifier = std::string(kBundleIdentifier);
  config.windows.push_back(main_window_config());
  // Holds the policy without any hashes. Those belong to single pages and are added when
  // AssetSet::serve() builds the header.
  config.security.csp = assets::policy_header(assets::kShellConnectSrc, {});
  config.build.frontend_dist = "../dist";
  config.build.dev_url = *parse_url("http://localhost:1420");
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.bundle.macos_minimum_system_version = "14.0";

  PackageInfo package;
  package.name = std::string(kProductName);
  package.version = *parse_semver(kAppVersion);
  package.description = "Corvane, the desktop shell that wraps the Messages export pipeline.";
  package.crate_name = "corvane-app";

  return std::make_unique<AppContext>(std::move(config), std::move(package), default_window_icon(),
                                      acl::app_authority(), std::move(assets));
}

}  // namespace corvane_app::context
