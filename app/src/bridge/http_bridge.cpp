/*
 * Runs the app behind a loopback HTTP server instead of a window. The builder gathers the hooks
 * and makes a BridgeApp, whose run method starts the server, routes events to it and then blocks
 * on standard input. An acceptor thread gives each connection its own detached thread, which reads
 * one request, checks host, origin and token, and then answers with a command result, an asset or
 * a lasting event stream. Two mutexes guard the sets of open connections and event streams, and
 * stop relies on both sets to end those threads before the server is destroyed.
 */
#include "corvane_app/http_bridge.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "corvane_app/assets.hpp"
#include "corvane_app/context.hpp"
#include "corvane_app/events.hpp"
#include "corvane_app/page_calls.hpp"
#include "corvane_app/platform.hpp"

namespace corvane_app::bridge {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// A Content-Length above this is answered with 413 before any further body bytes are read; exactly
// 16 MiB still passes.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// The loop gathers the differences of all bytes instead of leaving at the first one, so its
// running time does not tell how many leading characters matched. A different length does return
// at once.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits the header at semicolons and returns the value of the first pair with this name. For
// "a=1; corvane-token=xyz" the second round trims the leading space and returns "xyz". Parts
// without "=" are skipped.
std::optional<std::string> cookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    auto part = trim(header.substr(0, semi));
    auto eq = part.find('=');
    if (eq != std::string_view::npos && trim(part.substr(0, eq)) == name)
      return std::string(trim(part.substr(eq + 1)));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

// Decodes "a%20b" to "a b": the digits 2 and 0 give 2 * 16 + 0 = 32, a space. A "+" stays a plus
// sign, and a malformed escape makes the whole result empty.
std::optional<std::string> percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be inside the string: "%41" has i + 2 = 2 below its size 3, while "%4" is
    // refused here before s[i + 2] is read.
    if (i + 2 >= s.size()) return std::nullopt;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// send may take just part of the data, so the loop drops what was sent and goes on. MSG_NOSIGNAL
// turns a closed peer into an error return; without it SIGPIPE would by default end the process.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Payload Too Large";
    default:
      return "Error";
  }
}

void respond(int fd, int status, std::string_view type, std::string_view body,
             const std::optional<std::string>& policy = std::nullopt) {
  std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nConnection: close\r\n",
      status, reason(status), type, body.size());
  if (policy) head += fmt::format("Content-Security-Policy: {}\r\n", *policy);
  head += "\r\n";
  // The body is skipped when the head could not be sent. The result is dropped because there is
  // nobody left to tell.
  send_all(fd, head) && send_all(fd, body);
}

struct Request {
  std::string method, target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Reads one request; nothing when the peer sent something we do not take.
std::optional<Request> read_request(int fd, int& status) {
  std::string buffer;
  char chunk[8192];
  std::size_t end = std::string::npos;
  // The caller answers with this status when no request is returned. It stays 400 for every
  // refusal except an oversized body.
  status = 400;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHeaderBytes) return std::nullopt;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  Request request;
  std::string_view head(buffer.data(), end);
  auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  // The target is what lies between the first and the last space. In "GET /a HTTP/1.1" these are
  // at 3 and 6, so two characters from index 4 give "/a". With one space or none, both searches
  // give the same position and the line is refused.
  auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::string_view rest =
      line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    auto eol = rest.find("\r\n");
    std::string_view field = rest.substr(0, eol);
    auto colon = field.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string name(field.substr(0, colon));
    // Header names are case-insensitive in HTTP, and the lookups here and in check_request use
    // lower case.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A repeated Host or token header is refused rather than guessed at.
    if (request.headers.count(name) &&
        (name == "host" || name == "x-corvane-token" || name == "origin")) {
      return std::nullopt;
    }
    request.headers[name] = std::string(trim(field.substr(colon + 1)));
    if (eol == std::string_view::npos) break;
    rest.remove_prefix(eol + 2);
  }
  std::size_t length = 0;
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
    try {
      length = std::stoul(it->second);
    } catch (...) {
      return std::nullopt;
    }
    if (length > kMaxBodyBytes) {
      status = 413;
      return std::nullopt;
    }
  } else if (request.headers.count("transfer-encoding")) {
    // Chunked bodies are not decoded here. Without a Content-Length such a request is refused
    // instead of being taken as one with an empty body.
    return std::nullopt;
  }
  // The recv that completed the head may have brought part of the body along, so reading continues
  // from those bytes.
  request.body = buffer.substr(end + 4);
  while (request.body.size() < length) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    request.body.append(chunk, static_cast<std::size_t>(n));
  }
  // Cuts off bytes beyond the stated length. They are not kept for a next request, since each
  // connection serves just one.
  request.body.resize(length);
  return request;
}

// Waits for the one answer of a call made on the connection's thread.
class WaitingReply final : public Reply {
 public:
  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string json) override { settle(false, std::move(json)); }
  // Blocks until settle has run, without a time limit. The predicate also covers an answer given
  // before the wait began, as when a command resolves its reply inside the call.
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return answered_; });
    return {ok_, json_};
  }

 private:
  void settle(bool ok, std::string json) {
    std::lock_guard lock(mutex_);
    // The first answer wins; a later resolve or reject is ignored.
    if (answered_) return;
    answered_ = true;
    ok_ = ok;
    json_ = std::move(json);
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool answered_ = false, ok_ = false;
  std::string json_;
};

// Takes over the listening descriptor and closes it in stop. The assets and page calls are held by
// reference and must outlive the server.
class HttpServer final : public Server {
 public:
  HttpServer(const assets::AssetSet& assets, page::PageCalls& calls, BridgeOptions options, int fd,
             std::uint16_t port)
      : assets_(assets),
        calls_(calls),
        options_(std::move(options)),
        listen_fd_(fd),
        port_(port),
        connect_src_(fmt::format("ipc: http://127.0.0.1:{}", port)) {
    // The token must be settled before the acceptor starts, because connection threads read it
    // without a lock.
    if (options_.token.empty()) options_.token = random_token();
    // Started in the constructor's body, when all members exist, including the mutexes and sets
    // declared after acceptor_.
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~HttpServer() override { stop(); }

  std::uint16_t port() const override { return port_; }
  std::string origin() const override { return fmt::format("http://127.0.0.1:{}", port_); }
  const std::string& token() const override { return options_.token; }

  // Sends one server-sent event to each open stream. The lock is held while sending, so frames
  // from different threads can't mix and stream_events can't give up a descriptor halfway through
  // a write.
  void emit(std::string_view event, std::string_view payload_json) override {
    std::string frame = "data: " + page::event_message(event, payload_json) + "\n\n";
    std::lock_guard lock(streams_mutex_);
    for (auto it = streams_.begin(); it != streams_.end();) {
      if (send_all(*it, frame)) {
        ++it;
      } else {
        ::shutdown(*it, SHUT_RDWR);
        // The descriptor is shut down but not closed here. The shutdown wakes the recv in
        // stream_events, and that connection's own thread then closes it.
        it = streams_.erase(it);
      }
    }
  }

  void stop() override {
    // Makes stop run once, so the destructor may call it again after an explicit stop. The flag is
    // set before anything else because the accept loop and stream_events test it.
    if (stopped_.exchange(true)) return;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // Shutting down the listening socket wakes a blocked accept4 on Linux, so the join can finish.
    // The descriptor is closed after the join, when the acceptor can no longer use its number.
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_fd_);
    {
      std::lock_guard lock(streams_mutex_);
      streams_.clear();
    }
    // Every connection's thread ends before the server goes away.
    std::unique_lock lock(connections_mutex_);
    // Wakes threads blocked in recv on their sockets. A thread waiting for a command's reply is
    // not woken by this, so stop also waits for that command to answer.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    connections_done_.wait(lock, [&] { return connections_.empty(); });
  }

 private:
  void accept_loop() {
    while (!stopped_) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      {
        std::lock_guard lock(connections_mutex_);
        // A connection accepted while stop is under way is dropped here instead of getting a
        // thread.
        if (stopped_) {
          ::close(fd);
          return;
        }
        // Registered before its thread starts, so stop can't find the set empty while a connection
        // is about to be served.
        connections_.insert(fd);
      }
      std::thread([this, fd] {
        serve(fd);
        // Erasing and closing happen under one lock, so stop can't shut down a number that is
        // already closed or has been reused. The thread is detached, and this erase is what tells
        // stop that its work is done.
        std::lock_guard lock(connections_mutex_);
        connections_.erase(fd);
        ::close(fd);
        connections_done_.notify_all();
      }).detach();
    }
  }

  void serve(int fd) {
    int status = 400;
    auto request = read_request(fd, status);
    if (!request) return respond(fd, status, "text/plain", reason(status));
    // The check comes before any routing, so assets and the event stream need the token as much as
    // commands do.
    switch (check_request(request->headers, port_, options_.token)) {
      case Verdict::Allowed:
        break;
      case Verdict::MissingToken:
      case Verdict::WrongToken:
        return respond(fd, 403, "text/plain", "a valid token is required");
      case Verdict::ForeignHost:
        return respond(fd, 403, "text/plain", "this host is not served");
      case Verdict::ForeignOrigin:
        return respond(fd, 403, "text/plain", "cross-origin requests are refused");
    }
    std::string_view target = request->target;
    auto query = target.find('?');
    std::string_view path = target.substr(0, query);
    if (path.starts_with("/ipc/")) {
      if (request->method != "POST") return respond(fd, 405, "text/plain", reason(405));
      // Drops the five characters of "/ipc/" and decodes the rest: "/ipc/try_access?x=1" calls
      // "try_access", as the query was cut off above.
      auto name = percent_decode(path.substr(5));
      if (!name || name->empty()) return respond(fd, 400, "text/plain", "no command name");
      // Shared ownership lets the command answer later from another thread while this one waits.
      auto reply = std::make_shared<WaitingReply>();
      calls_.call(page::Caller{"main", true}, *name, request->body, reply);
      auto [ok, json] = reply->wait();
      // A rejected command is also sent with status 200; the envelope is given ok to tell the two
      // outcomes apart.
      return respond(fd, 200, "application/json", page::envelope(ok, json));
    }
    if (request->method != "GET" && request->method != "HEAD")
      return respond(fd, 405, "text/plain", reason(405));
    if (path == "/events") return stream_events(fd);
    // connect_src_ carries the real port, which is known only once the socket is bound.
    auto served = assets_.serve(path, connect_src_);
    if (!served) return respond(fd, 404, "text/plain", reason(404));
    respond(fd, 200, served->content_type,
            request->method == "HEAD" ? std::string_view() : served->bytes, served->policy);
  }

  void stream_events(int fd) {
    {
      std::lock_guard lock(streams_mutex_);
      // stop sets the flag before it takes this mutex. So either the flag is seen here, or the
      // stream is inserted first and stop's clear removes it.
      if (stopped_) return;
      // The head goes out under the same lock and before the insert, so no event frame can get
      // ahead of it. The ": open" line is a comment in the event stream format, which browsers
      // skip.
      if (!send_all(
              fd,
              "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
              "Connection: close\r\n\r\n: open\n\n")) {
        return;
      }
      streams_.insert(fd);
    }
    // The stream stays open until the page goes away or the bridge stops.
    char buffer[256];
    // Whatever the page sends is thrown away. The recv is there to notice the end of the
    // connection, whether it comes from the peer or from a shutdown in emit or stop.
    while (true) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
    }
    std::lock_guard lock(streams_mutex_);
    // Must happen before the connection's thread closes the descriptor, or emit could write to a
    // reused number. Erasing one that emit or stop has already removed does nothing.
    streams_.erase(fd);
  }

  const assets::AssetSet& assets_;
  page::PageCalls& calls_;
  BridgeOptions options_;
  int listen_fd_;
  std::uint16_t port_;
  std::string connect_src_;
  std::atomic<bool> stopped_{false};
  std::thread acceptor_;
  std::mutex streams_mutex_;
  std::set<int> streams_;
  std::mutex connections_mutex_;
  std::condition_variable connections_done_;
  std::set<int> connections_;
};

}  // namespace

// Returns 32 random bytes as 64 lower-case hex digits; a byte 0xA7 becomes "a7".
std::string random_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on until the array is full.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no randomness: never fall back to a guessable token
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Expects header names in lower case, as read_request stores them. Host is tested first, then
// Origin, then the token, so a request from a foreign host is reported as such whatever token it
// carries.
Verdict check_request(const std::map<std::string, std::string>& headers, std::uint16_t port,
                      std::string_view token) {
  auto host = headers.find("host");
  if (host == headers.end() || (host->second != fmt::format("127.0.0.1:{}", port) &&
                                host->second != fmt::format("localhost:{}", port))) {
    return Verdict::ForeignHost;
  }
  if (auto origin = headers.find("origin"); origin != headers.end()) {
    if (origin->second != fmt::format("http://{}", host->second)) return Verdict::ForeignOrigin;
  }
  std::optional<std::string> given;
  // The header takes precedence: when it is present but wrong, a correct cookie does not help.
  if (auto h = headers.find("x-corvane-token"); h != headers.end()) {
    given = h->second;
  } else if (auto c = headers.find("cookie"); c != headers.end()) {
    given = cookie(c->second, "corvane-token");
  }
  if (!given) return Verdict::MissingToken;
  return same_secret(*given, token) ? Verdict::Allowed : Verdict::WrongToken;
}

cv_core::Result<std::unique_ptr<Server>, std::string> Server::start(const assets::AssetSet& assets,
                                                                    page::PageCalls& calls,
                                                                    BridgeOptions options) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return cv_core::Unexpected<std::string>{fmt::format("socket: {}", std::strerror(errno))};
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  // Binds to the loopback address alone, so other machines can't connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0) {
    // The message is built before close, which could overwrite errno.
    std::string error =
        fmt::format("cannot listen on 127.0.0.1:{}: {}", options.port, std::strerror(errno));
    ::close(fd);
    return cv_core::Unexpected<std::string>{error};
  }
  // With port 0 the kernel picks a free port. getsockname reads it back, and the server then uses
  // it for its origin and for the host check.
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return std::unique_ptr<Server>(
      std::make_unique<HttpServer>(assets, calls, std::move(options), fd, ntohs(address.sin_port)));
}

namespace {

// Stands in for the window: a folder pick is answered at once with the configured path as a JSON
// string, or with null when none is set.
class NoWindow final : public page::Host {
 public:
  explicit NoWindow(std::optional<std::string> picked) : picked_(std::move(picked)) {}
  void pick_folder(const page::FolderPickerOptions&, std::shared_ptr<Reply> reply) override {
    reply->resolve(picked_ ? nlohmann::json(*picked_).dump() : std::string("null"));
  }
  void start_dragging(std::shared_ptr<Reply> reply) override { reply->resolve("null"); }
  void toggle_maximize(std::shared_ptr<Reply> reply) override { reply->resolve("null"); }

 private:
  std::optional<std::string> picked_;
};

class ServerSink final : public events::EventSink {
 public:
  explicit ServerSink(Server& server) : server_(server) {}
  void emit(std::string_view event, std::string payload_json) override {
    server_.emit(event, payload_json);
  }

 private:
  // Not owned. run takes the sink out of events before it stops the server.
  Server& server_;
};

class BridgeApp final : public ShellApp {
 public:
  BridgeApp(std::unique_ptr<context::AppContext> context, Platform& platform, InvokeHandler handler,
            std::function<void()> setup, BridgeOptions options)
      : context_(std::move(context)),
        host_(options.picked_folder),
        setup_(std::move(setup)),
        options_(std::move(options)),
        calls_(context_->authority, std::move(handler), host_, [&platform] {
          auto home = platform.home_dir();
          return home.ok() ? std::optional<std::filesystem::path>(*home) : std::nullopt;
        }) {}

  int run(std::function<void(RunEvent)> on_event) override {
    // Setup runs before the socket is opened, so no request can reach a command ahead of it.
    if (setup_) setup_();
    auto on_listening = options_.on_listening;
    auto server = Server::start(*context_->assets, calls_, options_);
    if (!server.ok()) {
      std::fprintf(stderr, "corvane bridge: %s\n", server.error().c_str());
      on_event(RunEvent::Exit);
      return 1;
    }
    // The sink is in place before on_listening announces the address, so events raised by the
    // first client's commands already have a way out.
    auto sink = std::make_shared<ServerSink>(**server);
    events::set_sink(sink);
    if (on_listening) on_listening((*server)->origin(), (*server)->token());
    on_event(RunEvent::Ready);
    // Serves until whoever started the bridge closes its standard input.
    char buffer[256];
    while (true) {
      ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Zero means end of input; a read error ends the run in the same way.
      if (n <= 0) break;
    }
    on_event(RunEvent::ExitRequested);
    // Events are detached first, so the server is no longer the registered sink while it shuts
    // down. Exit is reported after stop has seen the last connection end.
    events::set_sink(nullptr);
    (*server)->stop();
    on_event(RunEvent::Exit);
    return 0;
  }

 private:
  std::unique_ptr<context::AppContext> context_;
  // Members are initialised in this order, whatever the constructor's list says. host_ copies the
  // picked folder before options_ is moved from the same parameter, and calls_ comes last because
  // it is given both the context's authority and host_.
  NoWindow host_;
  std::function<void()> setup_;
  BridgeOptions options_;
  page::PageCalls calls_;
};

class Builder final : public BridgeBuilder {
 public:
  Builder(Platform& platform, BridgeOptions options)
      : platform_(platform), options_(std::move(options)) {}
  void add_dialog_plugin() override {}
  void manage_state(std::shared_ptr<AppState> state) override { state_ = std::move(state); }
  void use_default_menu() override {}
  void set_setup_hook(std::function<void()> hook) override { setup_ = std::move(hook); }
  void set_invoke_handler(InvokeHandler handler) override { handler_ = std::move(handler); }
  cv_core::Result<std::unique_ptr<ShellApp>, std::string> build(
      std::unique_ptr<ShellContext> context) override {
    std::unique_ptr<context::AppContext> app_context(
        dynamic_cast<context::AppContext*>(context.get()));
    if (!app_context || !app_context->assets)
      return cv_core::Unexpected<std::string>{"the application context is missing"};
    context.release();
    return std::unique_ptr<ShellApp>(std::make_unique<BridgeApp>(
        std::move(app_context), platform_, handler_, std::move(setup_), options_));
  }

 private:
  Platform& platform_;
  BridgeOptions options_;
  std::shared_ptr<AppState> state_;
  std::function<void()> setup_;
  InvokeHandler handler_;
};

}  // namespace

// The platform is kept by reference, also in the home folder callback of the app that is built, so
// it must outlive both.
std::unique_ptr<BridgeBuilder> make_bridge_builder(Platform& platform, BridgeOptions options) {
  return std::make_unique<Builder>(platform, std::move(options));
}

}  // namespace corvane_app::bridge
