// The loopback bridge: who it serves, and what.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvane_app/acl.hpp"
#include "corvane_app/assets.hpp"
#include "corvane_app/http_bridge.hpp"
#include "corvane_app/page_calls.hpp"

// Declared by hand in the global namespace, where the generated table is defined.
const corvane_app::assets::TableData& corvane_smoke_assets();

namespace corvane_app::bridge {
namespace {

TEST(BridgeChecks, EveryRequestNeedsTheTokenAndOurHost) {
  // The token arrives in its own header or as one cookie among several.
  const std::string token = "secret-token";
  using H = std::map<std::string, std::string>;
  struct Case {
    H headers;
    Verdict verdict;
  };
  // The host must be the loopback address or localhost together with our port, so a missing port
  // is foreign too. The token must match in full: "secret-token2" is wrong although it begins
  // correctly, and an empty header counts as wrong, not as missing. An origin may be absent, but
  // one that is present must be ours, and "null" is not.
  const Case cases[] = {
      {H{{"host", "127.0.0.1:4000"}, {"x-corvane-token", token}}, Verdict::Allowed},
      {H{{"host", "localhost:4000"}, {"cookie", "a=1; corvane-token=secret-token; b=2"}},
       Verdict::Allowed},
      {H{{"host", "127.0.0.1:4000"},
         {"x-corvane-token", token},
         {"origin", "http://127.0.0.1:4000"}},
       Verdict::Allowed},
      {H{{"host", "127.0.0.1:4000"}}, Verdict::MissingToken},
      {H{{"host", "127.0.0.1:4000"}, {"cookie", "other=secret-token"}}, Verdict::MissingToken},
      {H{{"host", "127.0.0.1:4000"}, {"x-corvane-token", "secret-tokeN"}}, Verdict::WrongToken},
      {H{{"host", "127.0.0.1:4000"}, {"x-corvane-token", "secret-token2"}}, Verdict::WrongToken},
      {H{{"host", "127.0.0.1:4000"}, {"x-corvane-token", ""}}, Verdict::WrongToken},
      {H{{"host", "evil.example:4000"}, {"x-corvane-token", token}}, Verdict::ForeignHost},
      {H{{"host", "127.0.0.1:4001"}, {"x-corvane-token", token}}, Verdict::ForeignHost},
      {H{{"host", "127.0.0.1"}, {"x-corvane-token", token}}, Verdict::ForeignHost},
      {H{{"x-corvane-token", token}}, Verdict::ForeignHost},
      {H{{"host", "127.0.0.1:4000"}, {"x-corvane-token", token}, {"origin", "http://evil.example"}},
       Verdict::ForeignOrigin},
      {H{{"host", "127.0.0.1:4000"}, {"x-corvane-token", token}, {"origin", "null"}},
       Verdict::ForeignOrigin},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The check takes only the headers, the port and the token, so these cases need no running
    // server. The header names in the map are in lower case.
    EXPECT_EQ(check_request(cases[i].headers, 4000, token), cases[i].verdict) << "case " << i;
  }
}

TEST(BridgeChecks, TokensAreFreshAndLong) {
  std::string a = random_token(), b = random_token();
  // The length is fixed at 64 characters, and two calls in a row must differ.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

// Answers folder picks, drags and maximise requests at once with a JSON null, so the page calls
// work without a window and no reply stays open.
class NoHost final : public page::Host {
  void pick_folder(const page::FolderPickerOptions&, std::shared_ptr<Reply> reply) override {
    reply->resolve("null");
  }
  void start_dragging(std::shared_ptr<Reply> reply) override { reply->resolve("null"); }
  void toggle_maximize(std::shared_ptr<Reply> reply) override { reply->resolve("null"); }
};

struct Response {
  int status = 0;
  // Names are stored in lower case, and a repeated header keeps only its last value.
  std::map<std::string, std::string> headers;
  std::string body;
};

class BridgeServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = Server::start(assets, calls, BridgeOptions{});
    // A failed assertion in SetUp makes the test body be skipped, so the tests can use server
    // without checking it.
    ASSERT_TRUE(started.ok()) << started.error();
    server = std::move(started).value();
  }

  // Opens a new connection, which the caller has to close. It returns a value, so the check inside
  // has to be an EXPECT; an ASSERT needs a void function.
  int connect_to_server() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is asked from the running server, and the network expects it in big-endian order.
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }

  static void send_text(int fd, const std::string& text) {
    // MSG_NOSIGNAL turns writing to a connection that the server has closed into an error;
    // otherwise a signal would end the whole test program.
    ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
  }

  // Reads until `until` appears, or to the end of the stream when empty.
  static std::string receive(int fd, std::string_view until = {}) {
    std::string out;
    char buffer[4096];
    // Searches everything received so far, so a marker split between two reads is still found. The
    // result can hold more than the marker if further bytes came with it.
    while (until.empty() || out.find(until) == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // Zero is the end of the stream and a negative value an error; either way the text received
      // up to then is returned.
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
    return out;
  }

  static Response parse(const std::string& raw) {
    Response r;
    auto end = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, end);
    r.body = end == std::string::npos ? "" : raw.substr(end + 4);
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status begin at index 9. An
    // empty response makes substr throw.
    r.status = std::stoi(head.substr(9, 3));
    std::size_t pos = head.find("\r\n");
    // pos stands on the line break before a header; the first one ends the status line, and the
    // loop stops when no further break is found.
    while (pos != std::string::npos) {
      auto next = head.find("\r\n", pos + 2);
      std::string line =
          head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = char(std::tolower(c));
      // Skips the colon and one space: in "Content-Type: text/html" the colon is at 12 and the
      // value starts at 14.
      r.headers[name] = line.substr(colon + 2);
      pos = next;
    }
    return r;
  }

  // Each line in extra_headers must end with its own line break, because Content-Length follows
  // directly after it.
  Response request(const std::string& method, const std::string& path, std::string extra_headers,
                   const std::string& body = "") {
    int fd = connect_to_server();
    send_text(fd, fmt::format("{} {} HTTP/1.1\r\n{}Content-Length: {}\r\n\r\n{}", method, path,
                              extra_headers, body.size(), body));
    // Reads to the end of the stream, so this relies on the server closing the connection after
    // its answer. An event stream stays open and cannot be read this way.
    Response r = parse(receive(fd));
    ::close(fd);
    return r;
  }

  // The two headers that a request must have to be accepted; tests add more lines behind them.
  std::string ours() const {
    return fmt::format("Host: 127.0.0.1:{}\r\nX-Corvane-Token: {}\r\n", server->port(),
                       server->token());
  }

  assets::AssetSet assets{corvane_smoke_assets()};
  acl::CommandAuthority authority = acl::app_authority();
  NoHost host;
  // Uses authority and host, so both must be declared above it: members are initialised in order
  // of declaration.
  page::PageCalls calls{
      authority,
      [](std::string_view command, std::string_view, std::shared_ptr<Reply> reply) {
        // Returning false says that the command is not one of this handler's; true means that a
        // reply has been or will be given.
        if (command != "app_version") return false;
        reply->resolve("\"1.0.0\"");
        return true;
      },
      host, [] { return std::optional<std::filesystem::path>("/home/someone"); }};
  // Declared last and therefore destroyed first, while the assets and calls it was started with
  // still exist.
  std::unique_ptr<Server> server;
};

TEST_F(BridgeServer, RefusesRequestsWithoutTheTokenOrWithAForeignHost) {
  // A correct host without a token, so the refusals that use it can only come from the token.
  std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", server->port());
  EXPECT_EQ(request("GET", "/index.html", host).status, 403);
  EXPECT_EQ(request("GET", "/index.html", host + "X-Corvane-Token: wrong\r\n").status, 403);
  EXPECT_EQ(request("POST", "/ipc/app_version", host, "{}").status, 403);
  // The reverse case: the token is right and only the host name is foreign.
  EXPECT_EQ(request("GET", "/index.html",
                    fmt::format("Host: corvane.example:{}\r\nX-Corvane-Token: {}\r\n",
                                server->port(), server->token()))
                .status,
            403);
  EXPECT_EQ(request("GET", "/index.html", ours() + "Origin: http://evil.example\r\n").status, 403);
  // ours() already contains a Host line. A doubled one is malformed and answered with 400, before
  // the question of access.
  EXPECT_EQ(request("GET", "/index.html", ours() + "Host: 127.0.0.1:1\r\n").status, 400)
      << "two Host headers";
}

TEST_F(BridgeServer, ServesTheAssetsUnderThePolicyWithItsOwnOriginAndNoCors) {
  Response page = request("GET", "/", ours() + "Origin: " + server->origin() + "\r\n");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body, *assets.get("/index.html"));
  EXPECT_EQ(page.headers["content-type"], "text/html");
  // The bridge puts its own origin next to "ipc:" in the connect sources, since its pages send
  // their calls over HTTP.
  EXPECT_EQ(page.headers["content-security-policy"],
            assets::policy_header(fmt::format("ipc: {}", server->origin()),
                                  assets.csp_hashes("/index.html")));
  // Without these headers a browser does not let a page from another origin read the responses.
  for (const auto& [name, value] : page.headers)
    EXPECT_FALSE(name.starts_with("access-control-")) << name;

  // The query is cut off before the asset lookup; with "?v=1" the key would not match.
  Response script = request("GET", "/client/core.js?v=1", ours());
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.headers["content-type"], "text/javascript");
  EXPECT_FALSE(script.headers.count("content-security-policy"));
  // Valid credentials but an unsupported method: 405, not 403.
  EXPECT_EQ(request("DELETE", "/index.html", ours()).status, 405);
}

TEST_F(BridgeServer, RoutesCommandsThroughThePageCalls) {
  Response version = request("POST", "/ipc/app_version", ours(), "{}");
  EXPECT_EQ(version.status, 200);
  // The reply is already JSON and goes into the envelope unchanged, so the string keeps a single
  // pair of quotes.
  EXPECT_EQ(version.body, R"({"ok":true,"value":"1.0.0"})");
  // The command name in the path is percent-encoded: %3A is the colon and %7C the bar. A refusal
  // still comes as a normal envelope, with ok false and the error text.
  EXPECT_EQ(request("POST", "/ipc/plugin%3Adialog%7Csave", ours(), "{}").body,
            R"({"ok":false,"error":"Command plugin:dialog|save not allowed by ACL"})");
  // The same characters are also accepted unencoded.
  EXPECT_EQ(request("POST", "/ipc/plugin:path|join", ours(), R"({"paths":["/a","b"]})").body,
            R"({"ok":true,"value":"/a/b"})");
  EXPECT_EQ(request("GET", "/ipc/app_version", ours()).status, 405);
}

TEST_F(BridgeServer, StreamsEventsToOpenStreams) {
  int fd = connect_to_server();
  // Written by hand because request() would wait for an end of the stream that does not come while
  // the bridge is running.
  send_text(fd, "GET /events HTTP/1.1\r\n" + ours() + "\r\n");
  // Waiting for this opening line shows that the stream is established before the event is sent;
  // an earlier event could miss it. In an event stream, a line that begins with a colon is a
  // comment and reaches no listener.
  std::string head = receive(fd, ": open\n\n");
  EXPECT_NE(head.find("text/event-stream"), std::string::npos);
  server->emit("import-progress", R"({"phase":"read"})");
  // A blank line ends each event, so reading up to it gives exactly this one. The payload sits in
  // the message as JSON, not as an escaped string.
  EXPECT_EQ(receive(fd, "\n\n"),
            "data: {\"event\":\"import-progress\",\"payload\":{\"phase\":\"read\"}}\n\n");
  // Stopping the bridge also closes open streams, which lets the read to the end below return.
  server->stop();
  EXPECT_EQ(receive(fd), "") << "the stream ends with the bridge";
  ::close(fd);
}

}  // namespace
}  // namespace corvane_app::bridge
