// Calls from the page, as every shell receives them (the window's message
// handler, the test bridge's HTTP requests).
//
// A call is a name, a JSON object of arguments and a `Reply`. Names of the
// form "plugin:<plug-in>|<command>" are the shell's own commands: they are
// checked against the allow-list first ("Command {key} not allowed by ACL"),
// then run if the shell implements them ("Command {key} not found"
// otherwise). The shell implements only what the front end uses: event
// listening, the folder picker, the home folder and path joining, window
// dragging and the maximise toggle. Every other name goes to the
// application's invoke handler (the dispatcher). Only the page served from
// our own scheme in the window `main` may call at all.
//
// The answer travels back to the page as one JSON envelope, `{"ok":true,
// "value":...}` or `{"ok":false,"error":...}`, so that a rejection reaches the
// page's promise as the bare value the back end rejected with.
//
// `PageCalls` may be used from any thread; the host's methods are called on
// the thread that delivered the call and answer their reply when they like.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_app/acl.hpp"
#include "corvane_app/shell.hpp"

namespace corvane_app::page {

// Where a call came from.
struct Caller {
  std::string window_label;
  bool local = false;  // the page was served from our own assets
};

// The folder picker's options, as the page sends them.
struct FolderPickerOptions {
  std::optional<std::string> default_path;
  std::optional<std::string> title;
  bool directory = true;
  bool multiple = false;
};

// What only a real window can do.
class Host {
 public:
  virtual ~Host() = default;
  // Answers with the chosen path as a JSON string, or null on cancel.
  virtual void pick_folder(const FolderPickerOptions& options, std::shared_ptr<Reply> reply) = 0;
  virtual void start_dragging(std::shared_ptr<Reply> reply) = 0;
  virtual void toggle_maximize(std::shared_ptr<Reply> reply) = 0;
};

// A reply that answers once: later answers are dropped, and a reply dropped
// unanswered rejects with the shell's text so that no page promise hangs.
class OnceReply final : public Reply {
 public:
  explicit OnceReply(std::function<void(bool ok, std::string json)> send)
      : send_(std::move(send)) {}
  ~OnceReply() override;
  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string json) override { settle(false, std::move(json)); }

 private:
  void settle(bool ok, std::string json);
  std::mutex mutex_;
  std::function<void(bool, std::string)> send_;
};

// {"ok":true,"value":<json>} / {"ok":false,"error":<json>}
std::string envelope(bool ok, std::string_view json);

// Listeners that pages registered, by event name.
class EventListeners {
 public:
  std::int64_t listen(const std::string& event, std::int64_t handler);
  void unlisten(const std::string& event, std::int64_t id);
  bool has_listeners(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  std::int64_t next_id_ = 1;
  std::map<std::string, std::set<std::int64_t>> ids_;
};

// The text that the page's event hub is called with for one event:
// {"event":"...","payload":<json>}.
std::string event_message(std::string_view event, std::string_view payload_json);

class PageCalls {
 public:
  PageCalls(const acl::CommandAuthority& authority, InvokeHandler app_handler, Host& host,
            std::function<std::optional<std::filesystem::path>()> home_dir);

  void call(const Caller& caller, std::string_view name, std::string_view args_json,
            std::shared_ptr<Reply> reply);

  EventListeners& listeners() { return listeners_; }

 private:
  void plugin_call(std::string_view key, std::string_view args_json,
                   const std::shared_ptr<Reply>& reply);

  const acl::CommandAuthority& authority_;
  InvokeHandler app_handler_;
  Host& host_;
  std::function<std::optional<std::filesystem::path>()> home_dir_;
  EventListeners listeners_;
};

// The text a page that may not call at all is refused with.
std::string foreign_page_text();

}  // namespace corvane_app::page
