/*
 * Answers the calls a web page makes to the back end and keeps track of its event subscriptions.
 * PageCalls::call turns away callers that are not local or not in the main window, then sends
 * "plugin:" names through the authority check to plugin_call and other names to invoke_command.
 * plugin_call validates the JSON arguments, then settles the Reply itself or hands it to the host
 * for folder picking and window actions. EventListeners holds the ids plugin_call gives out, and
 * OnceReply lets a single answer through. Values travel as JSON text, which envelope and
 * event_message splice in without parsing.
 */
#include "corvane_app/page_calls.hpp"

#include <nlohmann/json.hpp>

#include "corvane_app/api.hpp"

namespace corvane_app::page {

using nlohmann::json;

// Turns a forgotten call into a failure, so the sender still hears something. After an earlier
// settle the sender is gone and this does nothing.
OnceReply::~OnceReply() {
  settle(false, api::json_string("the call was dropped without an answer"));
}

// The first call wins and later ones are ignored. The sender is taken out under the lock but run
// after its release, so two threads can't both send, and a sender that calls back into this object
// doesn't deadlock.
void OnceReply::settle(bool ok, std::string json_text) {
  std::function<void(bool, std::string)> send;
  {
    std::lock_guard lock(mutex_);
    send = std::move(send_);
    // A moved-from std::function has an unspecified value; the explicit null is what makes the
    // next settle find nothing to send.
    send_ = nullptr;
  }
  if (send) send(ok, std::move(json_text));
}

// json_text must already be valid JSON, since it is copied in as is. Empty text becomes null:
// envelope(true, "") gives {"ok":true,"value":null}.
std::string envelope(bool ok, std::string_view json_text) {
  std::string out = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  out += json_text.empty() ? std::string_view("null") : json_text;
  out += '}';
  return out;
}

// Ids come from one counter shared by all events, so two subscriptions never get the same number
// even under different event names.
std::int64_t EventListeners::listen(const std::string& event, std::int64_t) {
  std::lock_guard lock(mutex_);
  std::int64_t id = next_id_++;
  ids_[event].insert(id);
  return id;
}

void EventListeners::unlisten(const std::string& event, std::int64_t id) {
  std::lock_guard lock(mutex_);
  auto it = ids_.find(event);
  if (it == ids_.end()) return;
  it->second.erase(id);
  // Dropping the empty set keeps the rule that has_listeners relies on: an event has a key here
  // exactly while it has at least one id.
  if (it->second.empty()) ids_.erase(it);
}

bool EventListeners::has_listeners(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return ids_.count(event) > 0;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  std::string out = R"({"event":)";
  // The name is escaped through the JSON library because it is plain text, while the payload is
  // expected to be JSON already.
  out += json(std::string(event)).dump();
  out += R"(,"payload":)";
  out += payload_json.empty() ? std::string_view("null") : payload_json;
  out += '}';
  return out;
}

std::string foreign_page_text() { return "this page may not call Corvane"; }

PageCalls::PageCalls(const acl::CommandAuthority& authority, InvokeHandler app_handler, Host& host,
                     std::function<std::optional<std::filesystem::path>()> home_dir)
    : authority_(authority),
      app_handler_(std::move(app_handler)),
      host_(host),
      home_dir_(std::move(home_dir)) {}

void PageCalls::call(const Caller& caller, std::string_view name, std::string_view args_json,
                     std::shared_ptr<Reply> reply) {
  // Only our own page in the main window reaches the back end; a remote page
  // or a second window matches no grant of the allow-list either.
  if (!caller.local || caller.window_label != "main") {
    if (name.starts_with("plugin:")) {
      reply->reject(api::json_string(acl::not_allowed_text(name)));
    } else {
      reply->reject(api::json_string(foreign_page_text()));
    }
    return;
  }
  if (name.starts_with("plugin:")) {
    // The authority is asked before plugin_call looks at the name or arguments, so a name it
    // doesn't allow gets the not-allowed text, and the not-found text is left for allowed names
    // without a branch.
    if (!authority_.allows(name, caller.window_label, acl::ExecutionContext::Local)) {
      reply->reject(api::json_string(acl::not_allowed_text(name)));
      return;
    }
    plugin_call(name, args_json, reply);
    return;
  }
  invoke_command(app_handler_, name, args_json, std::move(reply));
}

namespace {

// Parses without exceptions, so broken JSON comes back as a discarded value and ends as nullopt,
// like a list or a number. Empty text counts as an object without members.
std::optional<json> parse_object(std::string_view text) {
  json value = json::parse(text.empty() ? std::string_view("{}") : text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// A missing key, a value that is not text and an empty text all read as "not given", so a wrong
// type here is ignored rather than rejected.
std::optional<std::string> optional_text(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

void PageCalls::plugin_call(std::string_view key, std::string_view args_json,
                            const std::shared_ptr<Reply>& reply) {
  auto args = parse_object(args_json);
  // Rejects the reply and returns nothing, so "return bad(...)" both answers the call and leaves
  // the method.
  auto bad = [&](std::string_view arg, std::string_view problem) {
    reply->reject(api::json_string(invalid_argument_text(key, arg, problem)));
  };
  if (!args) return bad("args", "expected a JSON object");

  if (key == "plugin:event|listen") {
    auto event = args->find("event");
    auto handler = args->find("handler");
    if (event == args->end() || !event->is_string() ||
        event->get_ref<const std::string&>().empty()) {
      return bad("event", "expected an event name");
    }
    if (handler == args->end() || !handler->is_number_integer())
      return bad("handler", "expected an integer");
    reply->resolve(
        std::to_string(listeners_.listen(event->get<std::string>(), handler->get<std::int64_t>())));
  } else if (key == "plugin:event|unlisten") {
    auto event = args->find("event");
    auto id = args->find("eventId");
    if (event == args->end() || !event->is_string()) return bad("event", "expected an event name");
    if (id == args->end() || !id->is_number_integer()) return bad("eventId", "expected an integer");
    listeners_.unlisten(event->get<std::string>(), id->get<std::int64_t>());
    reply->resolve(api::kJsonNull);
  } else if (key == "plugin:dialog|open") {
    FolderPickerOptions options;
    // Missing options become an empty object, which then fails the single-folder check below
    // because directory defaults to false. An explicit null is no object and is rejected sooner.
    auto opts = args->contains("options") ? (*args)["options"] : json::object();
    if (!opts.is_object()) return bad("options", "expected an object");
    options.default_path = optional_text(opts, "defaultPath");
    options.title = optional_text(opts, "title");
    options.directory = opts.value("directory", false);
    options.multiple = opts.value("multiple", false);
    // The only picker the front end opens is for one folder.
    if (!options.directory || options.multiple)
      return bad("options", "only a single folder can be chosen");
    // No answer is given here; the host receives the shared reply and settles it.
    host_.pick_folder(options, reply);
  } else if (key == "plugin:path|resolve_directory") {
    auto directory = args->find("directory");
    if (directory == args->end() || !directory->is_string() || *directory != "home") {
      return bad("directory", "only the home folder is known");
    }
    auto home = home_dir_();
    if (!home) {
      reply->reject(api::json_string("the home folder is not known"));
      return;
    }
    reply->resolve(json(home->string()).dump());
  } else if (key == "plugin:path|join") {
    auto paths = args->find("paths");
    if (paths == args->end() || !paths->is_array()) return bad("paths", "expected a list of texts");
    std::filesystem::path joined;
    for (const auto& part : *paths) {
      if (!part.is_string()) return bad("paths", "expected a list of texts");
      // An absolute part replaces what was joined before it, as std::filesystem does. The parts
      // "/a", "b/" and "../c" give "/a/b/../c", which normalizes to "/a/c".
      joined /= part.get<std::string>();
    }
    std::string text = joined.lexically_normal().string();
    // Normalizing keeps a trailing slash, so "/a/b/" is cut to "/a/b". The size check leaves the
    // root "/" whole, and an empty list is answered with ".".
    if (text.size() > 1 && text.ends_with('/')) text.pop_back();
    reply->resolve(json(text.empty() ? std::string(".") : text).dump());
  } else if (key == "plugin:window|start_dragging") {
    host_.start_dragging(reply);
  } else if (key == "plugin:window|internal_toggle_maximize") {
    host_.toggle_maximize(reply);
  } else {
    reply->reject(api::json_string(acl::not_found_text(key)));
  }
}

}  // namespace corvane_app::page
