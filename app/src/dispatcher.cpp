/*
 * Turns a command name and its JSON arguments into one call into the program and one settled
 * reply. A few commands are computed on the calling thread; the others come from a table whose
 * entry reads the arguments, returns a ready-to-run body and says how the runtime is to run it.
 * Bad arguments reject the reply before anything is scheduled. Bodies carry their own copies of
 * the arguments but hold the App by reference, so the App has to outlive the work given to its
 * runtime.
 */
#include "corvane_app/dispatcher.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <unordered_map>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/runtime.hpp"
#include "corvane_app/workflows.hpp"

namespace corvane_app {

namespace {

using nlohmann::json;
using Body = std::function<AppResult<std::string>()>;

// --- Response layer ---

void answer(const std::string& command, AppResult<std::string> result, Reply& reply) {
  if (result.ok()) {
    reply.resolve(std::move(result).value());
    return;
  }
  // The caller gets only the message; the detail goes to the log. The logged flag keeps an error
  // that was already written from appearing there twice.
  const AppError& error = result.error();
  if (!error.logged) logging::write("ERROR", command, error.detail);
  reply.reject(api::json_string(error.message));
}

// Stands in for a command's own result when there is none: the runtime stopped, the body threw, or
// the blocking job failed or left nothing behind.
AppError worker_stopped(const std::string& failure) {
  return AppError::generic("worker stopped: " + failure);
}

// InTask runs the body directly in the spawned task. Blocking uses that task only to pass the body
// on to spawn_blocking, so a slow body does not occupy the task.
enum class Kind { Blocking, InTask };

// Schedules the body and settles the reply from whichever callback ends the command. The reply is
// shared because the task, the completion callback and the cancellation callback each keep a
// reference to it.
void respond(App& app, std::string command, Kind kind, Body body, std::shared_ptr<Reply> reply) {
  std::string location = "command " + command;
  // Takes copies of command and reply, since the task lambdas need their own and this callback may
  // be the one that answers instead of them.
  auto cancelled = [command, reply] {
    answer(command, cv_core::fail(worker_stopped("the runtime stopped")), *reply);
  };
  if (kind == Kind::InTask) {
    app.runtime.spawn(
        location,
        [location, command, body = std::move(body), reply] {
          // Only a starting value, because the result must exist before the try block; both the
          // normal path and the handler overwrite it.
          AppResult<std::string> result = cv_core::fail(AppError{});
          try {
            result = body();
          } catch (...) {
            // An exception is turned into an ordinary failure here, so the front end still gets an
            // answer. The payload is read inside the handler, while the exception is still
            // current.
            std::string payload = logging::current_exception_payload();
            logging::report_panic(location, payload);
            result = cv_core::fail(worker_stopped("task panicked: " + payload));
          }
          answer(command, std::move(result), *reply);
        },
        cancelled);
    return;
  }
  auto& runtime = app.runtime;
  app.runtime.spawn(
      location,
      [&runtime, location, command, body = std::move(body), reply] {
        // Carries the result from the blocking job to its completion callback. It is shared
        // because both outlive this lambda, and it stays empty when body() throws, since emplace
        // is then never reached.
        auto slot = std::make_shared<std::optional<AppResult<std::string>>>();
        runtime.spawn_blocking(
            location, [slot, body] { slot->emplace(body()); },
            [slot, command, reply](std::optional<std::string> failure) {
              // Both conditions are needed: a reported failure supplies its own text, while an
              // empty slot without one is answered as "no result". Past this test the slot can be
              // dereferenced.
              if (failure || !slot->has_value()) {
                answer(command, cv_core::fail(worker_stopped(failure.value_or("no result"))),
                       *reply);
              } else {
                // The first star follows the shared pointer, the second the optional. Moving is
                // fine because nothing reads the slot after this callback.
                answer(command, std::move(**slot), *reply);
              }
            });
      },
      cancelled);
}

// --- Results as JSON ---

Body unit(std::function<AppResult<void>()> f) {
  // Success carries no value, so it is sent as JSON null; an error passes through unchanged.
  return [f = std::move(f)]() -> AppResult<std::string> {
    auto r = f();
    if (!r.ok()) return cv_core::fail(std::move(r).error());
    return std::string(api::kJsonNull);
  };
}

// For commands that return plain text: the value is quoted and escaped into a JSON string here, so
// f must not return JSON already.
Body text(std::function<AppResult<std::string>()> f) {
  return [f = std::move(f)]() -> AppResult<std::string> {
    auto r = f();
    if (!r.ok()) return cv_core::fail(std::move(r).error());
    return api::json_string(*r);
  };
}

// The wrapped function returns a bare AccessStatus, so this body has no error path of its own;
// whatever went wrong has to be expressed in the status.
Body status(std::function<api::AccessStatus()> f) {
  return [f = std::move(f)]() -> AppResult<std::string> { return api::to_json(f()); };
}

// --- Arguments ---

// The arguments of one call, read by key; a getter that finds nothing usable
// puts the shell's rejection text in `problem`.
struct Args {
  // The view and both references point at data owned by dispatch, so an Args is valid only while
  // the start function runs. A body that runs later must capture copies, as the starts below do
  // with id = *id.
  std::string_view command;
  const json& object;
  // The first key given twice inside each top-level member's object, by
  // member: an ordinary parse keeps only the last copy of a repeated key, so
  // the parse records them for the getters that must refuse them.
  const std::map<std::string, std::string>& repeated_keys;

  // Each getter fills `problem` on failure.
  std::optional<std::string> string(const char* key, std::string& problem) const {
    // An explicit null is treated like an absent key; any other non-string value gets the type
    // message instead.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      problem = invalid_argument_text(command, key, "missing required key");
      return std::nullopt;
    }
    if (!it->is_string()) {
      problem = invalid_argument_text(command, key, "expected a string");
      return std::nullopt;
    }
    return it->get<std::string>();
  }

  std::optional<int64_t> integer(const char* key, std::string& problem) const {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      problem = invalid_argument_text(command, key, "missing required key");
      return std::nullopt;
    }
    // The parser stores non-negative integers as unsigned and negative ones as signed, and
    // is_number_integer is true for both. So -5 returns here, while 5 goes to the range check
    // below. 9223372036854775807 still fits; 9223372036854775808 and the floating-point 5.0 are
    // refused.
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<int64_t>();
    if (it->is_number_unsigned() &&
        it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
      return static_cast<int64_t>(it->get<uint64_t>());
    problem = invalid_argument_text(command, key, "expected a 64-bit integer");
    return std::nullopt;
  }

  std::optional<std::string> raw(const char* key, std::string& problem) const {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
      problem = invalid_argument_text(command, key, "missing required key");
      return std::nullopt;
    }
    // Must come before dump, which would show only the surviving copy. For
    // {"request":{"to":"a","to":"b"}} the map holds request -> to, and the call is refused with
    // "duplicate field `to`".
    if (auto repeated = repeated_keys.find(key); repeated != repeated_keys.end()) {
      problem = invalid_argument_text(command, key,
                                      "duplicate field `" + repeated->second + "`");
      return std::nullopt;
    }
    // Gives the member back as JSON text, for a decoder that does its own parsing.
    return it->dump();
  }
};

// A command's start: reads its arguments and returns the body, or fills
// `problem` for the shell's rejection.
using Start = std::function<std::optional<Body>(App&, const Args&, std::string& problem)>;

// The kind is fixed per command, while start runs anew for each call on the dispatching thread.
struct Command {
  Kind kind;
  Start start;
};

// Adapts a factory that needs only the App. The factory runs at dispatch and its body later, so
// this start never rejects a call.
template <typename F>
Start no_args(F make_body) {
  return [make_body](App& app, const Args&, std::string&) -> std::optional<Body> {
    return make_body(app);
  };
}

const std::unordered_map<std::string_view, Command>& async_commands() {
  // Allocated once and never deleted, so the entries stay valid even while the process is exiting.
  // The string_view keys refer to string literals, which live as long as the program.
  static const auto* table = new std::unordered_map<std::string_view, Command>{
      {"import_messages", {Kind::Blocking, no_args([](App& app) -> Body {
                             // The clock is read when the command is dispatched, not when the body
                             // starts, so time spent waiting for a worker counts too.
                             return [&app, at = std::chrono::steady_clock::now()] {
                               return app.workflows.import_messages(app, at);
                             };
                           })}},
      {"refresh_messages", {Kind::Blocking, no_args([](App& app) -> Body {
                              return [&app, at = std::chrono::steady_clock::now()] {
                                return app.workflows.refresh_messages(app, at);
                              };
                            })}},
      {"list_conversations", {Kind::InTask, no_args([](App& app) -> Body {
                                return [&app] { return app.workflows.list_conversations(app); };
                              })}},
      {"preview_conversation",
       {Kind::Blocking,
        [](App& app, const Args& args, std::string& problem) -> std::optional<Body> {
          // Arguments are read one at a time and the first bad one ends the start, so problem
          // describes that one only.
          auto id = args.integer("id", problem);
          if (!id) return std::nullopt;
          auto limit = args.integer("limit", problem);
          if (!limit) return std::nullopt;
          return Body([&app, id = *id, limit = *limit] {
            return app.workflows.preview_conversation(app, id, limit);
          });
        }}},
      {"load_contact_names", {Kind::Blocking, no_args([](App& app) -> Body {
                                return [&app] { return app.workflows.load_contact_names(app); };
                              })}},
      {"export_messages",
       {Kind::Blocking,
        [](App& app, const Args& args, std::string& problem) -> std::optional<Body> {
          auto raw = args.raw("request", problem);
          if (!raw) return std::nullopt;
          // Decoded before scheduling, so a malformed request is rejected as an invalid argument
          // and not as a failed export.
          auto request = app.workflows.decode_export_request(*raw);
          if (!request.ok()) {
            problem = invalid_argument_text(args.command, "request", request.error());
            return std::nullopt;
          }
          return Body(
              [&app, request = *request] { return app.workflows.export_messages(app, request); });
        }}},
      {"default_output_dir", {Kind::InTask, no_args([](App& app) {
                                return text([&app] { return commands::default_output_dir(app); });
                              })}},
      {"open_folder",
       {Kind::Blocking,
        [](App& app, const Args& args, std::string& problem) -> std::optional<Body> {
          auto path = args.string("path", problem);
          if (!path) return std::nullopt;
          return unit([&app, path = *path] { return commands::open_folder(app, path); });
        }}},
      {"relaunch_app", {Kind::Blocking, no_args([](App& app) {
                          return unit([&app] { return commands::relaunch_app(app); });
                        })}},
      {"try_access", {Kind::Blocking, no_args([](App& app) {
                        return status([&app] { return commands::try_access(app); });
                      })}},
      {"probe_access", {Kind::Blocking, no_args([](App& app) {
                          return status([&app] { return commands::probe_access(app); });
                        })}},
      {"set_source_folder",
       {Kind::Blocking,
        [](App& app, const Args& args, std::string& problem) -> std::optional<Body> {
          auto path = args.string("path", problem);
          if (!path) return std::nullopt;
          return status([&app, path = *path] { return commands::set_source_folder(app, path); });
        }}},
      {"remembered_source_folder", {Kind::Blocking, no_args([](App& app) -> Body {
                                      return [&app]() -> AppResult<std::string> {
                                        // CV_TRY returns the error early; an absent folder is a
                                        // success and goes through json_optional_string.
                                        CV_TRY(auto folder,
                                               commands::remembered_source_folder(app));
                                        return api::json_optional_string(folder);
                                      };
                                    })}},
      {"open_access_settings", {Kind::Blocking, no_args([](App& app) {
                                  return unit(
                                      [&app] { return commands::open_access_settings(app); });
                                })}},
      {"open_contacts_settings", {Kind::Blocking, no_args([](App& app) {
                                    return unit(
                                        [&app] { return commands::open_contacts_settings(app); });
                                  })}},
      {"get_onboarding_state", {Kind::Blocking, no_args([](App& app) {
                                  return text(
                                      [&app] { return commands::get_onboarding_state(app); });
                                })}},
      {"set_onboarding_state",
       {Kind::Blocking,
        [](App& app, const Args& args, std::string& problem) -> std::optional<Body> {
          auto state = args.string("state", problem);
          if (!state) return std::nullopt;
          return unit(
              [&app, state = *state] { return commands::set_onboarding_state(app, state); });
        }}},
  };
  return *table;
}

// The synchronous commands, answered on the calling thread.
std::optional<AppResult<std::string>> run_sync(App& app, std::string_view command) {
  if (command == "app_version") return api::json_string(commands::app_version());
  if (command == "default_messages_dir")
    return api::json_string(commands::default_messages_dir(app));
  if (command == "app_bundle_path") {
    auto bundle = commands::app_bundle_path(app);
    // The explicit AppResult makes this a present optional holding a failure. An empty optional
    // means something else: the name is not a synchronous command.
    if (!bundle.ok()) return AppResult<std::string>(cv_core::fail(std::move(bundle).error()));
    return api::json_string(*bundle);
  }
  return std::nullopt;
}

}  // namespace

// Returns whether the name is known, not whether the command succeeded: rejected arguments still
// give true. On false the reply is untouched and remains the caller's to settle. Synchronous
// commands are answered without looking at args_json.
bool dispatch(App& app, std::string_view command, std::string_view args_json,
              std::shared_ptr<Reply> reply) {
  if (auto result = run_sync(app, command)) {
    answer(std::string(command), std::move(*result), *reply);
    return true;
  }
  const auto& table = async_commands();
  auto it = table.find(command);
  if (it == table.end()) return false;

  // Keys are tracked per object depth: depth 1 holds the members, depth 2 the
  // keys of an object that is a member's value.
  std::map<std::string, std::string> repeated_keys;
  // Indexed by depth, so slot 0 stays unused.
  std::vector<std::set<std::string>> keys_at_depth(3);
  std::string member;
  json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    // A new object at depth d holds its keys at d + 1, so that set is emptied first; otherwise two
    // sibling members that both contain "id" would look like a repetition. Deeper objects are not
    // tracked.
    if (event == json::parse_event_t::object_start && depth + 1 < 3) {
      keys_at_depth[static_cast<size_t>(depth) + 1].clear();
    } else if (event == json::parse_event_t::key && parsed.is_string() && depth >= 1 &&
               depth < 3) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (depth == 1) member = key;
      bool fresh = keys_at_depth[static_cast<size_t>(depth)].insert(key).second;
      // emplace keeps an existing entry, so the first repeated key of a member is the one
      // reported.
      if (!fresh && depth == 2) repeated_keys.emplace(member, key);
    }
    // Returning true keeps every value; the callback only observes.
    return true;
  };
  // Empty text counts as a call without arguments. With exceptions turned off, malformed JSON
  // yields a discarded value, which is not an object and so takes the rejection branch below.
  json object =
      json::parse(args_json.empty() ? std::string_view("{}") : args_json, watch, false);
  std::string problem;
  std::optional<Body> body;
  if (!object.is_object()) {
    problem = invalid_argument_text(command, "*", "the arguments are not a JSON object");
  } else {
    body = it->second.start(app, Args{command, object, repeated_keys}, problem);
  }
  if (!body) {
    reply->reject(api::json_string(problem));
    return true;
  }
  // The body owns what it needs by now, so the parsed object and the key maps may go when this
  // function returns.
  respond(app, std::string(command), it->second.kind, std::move(*body), std::move(reply));
  return true;
}

// The handler keeps only a reference to the App and must not be called after the App is gone.
InvokeHandler make_dispatcher(App& app) {
  return
      [&app](std::string_view command, std::string_view args_json, std::shared_ptr<Reply> reply) {
        return dispatch(app, command, args_json, std::move(reply));
      };
}

}  // namespace corvane_app
