// The loopback HTTP bridge: what browser tests talk to in place of the window shell.
//
// It serves the same embedded assets under the same policy as the window (its
// own origin in connect-src instead of the window's transport), takes command
// calls as `POST /ipc/<name>` with the JSON arguments as the body, answered
// with the same envelope as in the window, and streams the back end's events
// as server-sent events on `GET /events`. Calls go through the same
// `page::PageCalls` and dispatcher as in the window.
//
// It is built for tests only and is shut to everyone else: it listens on
// 127.0.0.1 only; every request must carry the per-run random token (header
// `X-Corvane-Token`, or the cookie `corvane-token`); the Host header must name
// the bridge itself (which defeats DNS rebinding); a request whose Origin is
// another site is refused; and no CORS header is ever sent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_app/shell.hpp"
#include "cv_core/result.hpp"

namespace corvane_app {
class Platform;
}
namespace corvane_app::assets {
class AssetSet;
}
namespace corvane_app::page {
class PageCalls;
}

namespace corvane_app::bridge {

struct BridgeOptions {
  std::uint16_t port = 0;  // 0: any free port
  std::string token;       // empty: a fresh random one
  // What the folder picker answers (a path); absent: the user cancels.
  std::optional<std::string> picked_folder;
  // Called once the bridge listens, with its origin and token.
  std::function<void(const std::string& origin, const std::string& token)> on_listening;
};

// 32 random bytes as 64 hex digits.
std::string random_token();

enum class Verdict { Allowed, MissingToken, WrongToken, ForeignHost, ForeignOrigin };

// The checks every request passes before anything else: header names in
// lower case.
Verdict check_request(const std::map<std::string, std::string>& headers, std::uint16_t port,
                      std::string_view token);

// The HTTP server itself: one thread accepts, one thread serves each
// connection (one request per connection, except the event stream).
class Server {
 public:
  // Listens on 127.0.0.1 and starts accepting. `assets` and `calls` must
  // outlive the server.
  static cv_core::Result<std::unique_ptr<Server>, std::string> start(const assets::AssetSet& assets,
                                                                     page::PageCalls& calls,
                                                                     BridgeOptions options);
  virtual ~Server() = default;
  virtual std::uint16_t port() const = 0;
  virtual std::string origin() const = 0;  // "http://127.0.0.1:<port>"
  virtual const std::string& token() const = 0;
  // Sends one event to every open event stream.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Stops accepting and closes the event streams.
  virtual void stop() = 0;
};

// Runs the bridge as the shell of `corvane_app::main`: `run` serves until
// standard input ends.
class BridgeBuilder : public ShellBuilder {};

std::unique_ptr<BridgeBuilder> make_bridge_builder(Platform& platform, BridgeOptions options);

}  // namespace corvane_app::bridge
