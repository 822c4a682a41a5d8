/*
 * Sends commands by name to the dispatcher and checks the answer, the log lines and what reaches
 * the workflow bodies. Most tests go through TestApp's call, which returns an Answer saying
 * whether the name was handled, whether it resolved, and with which JSON. Scripted puts
 * replaceable bodies behind an app, so that a test can choose success, failure or an exception. A
 * logging::Capture is created ahead of the calls whose lines a test counts.
 */
#include "corvane_app/dispatcher.hpp"

#include <gtest/gtest.h>

#include "corvane_app/logging.hpp"
#include "test_app.hpp"

namespace corvane_app {
namespace {

using testing::Answer;
using testing::js;
using testing::TestApp;

// Workflows whose bodies the tests script.
class ScriptedWorkflows final : public Workflows {
 public:
  // Run by the overrides below except decode_export_request. It is looked up at call time, so a
  // test may replace it between two calls on the same app. The default succeeds with an empty JSON
  // array.
  std::function<AppResult<std::string>()> body = [] {
    return AppResult<std::string>(std::string("[]"));
  };
  // What preview_conversation last received, kept so that a test can see the integers after
  // decoding.
  int64_t id = 0, limit = 0;

  AppResult<std::string> import_messages(App&, Instant) override { return body(); }
  AppResult<std::string> refresh_messages(App&, Instant) override { return body(); }
  AppResult<std::string> list_conversations(App&) override { return body(); }
  AppResult<std::string> preview_conversation(App&, int64_t i, int64_t l) override {
    id = i;
    limit = l;
    return body();
  }
  AppResult<std::string> load_contact_names(App&) override { return body(); }
  cv_core::Result<std::shared_ptr<const ExportRequest>, std::string> decode_export_request(
      std::string_view json) override {
    // Looks at the first character only, so the text must not be empty: front() on an empty view
    // is undefined.
    if (json.front() != '{') return corvane_app::fail_text(std::string("expected an object"));
    // Success carries a null request, which is enough here because export_messages below ignores
    // its argument.
    return std::shared_ptr<const ExportRequest>();
  }
  AppResult<std::string> export_messages(App&, std::shared_ptr<const ExportRequest>) override {
    return body();
  }
};

// Keeps access to the workflows after the app has taken ownership of them. The app's unique_ptr
// deletes the object, so owned and workflows must not be used once app is gone. Member order
// matters: owned is initialised first, and the other two are built from it.
struct Scripted {
  Scripted()
      : owned(new ScriptedWorkflows), workflows(*owned), app(std::unique_ptr<Workflows>(owned)) {}
  ScriptedWorkflows* owned;
  ScriptedWorkflows& workflows;
  TestApp app;
};

TEST(Dispatcher, MatchesWholeNamesExactly) {
  TestApp t;
  logging::Capture log;
  EXPECT_EQ(t.call("app_version").json, js("1.0.0"));
  // Near misses: a trailing space, another case, a missing last letter, the empty name, a trailing
  // newline and a mere prefix of open_folder. Trimming, case folding or prefix matching in the
  // lookup would let one through.
  for (std::string name :
       {"app_version ", "App_version", "app_versio", "", "import_messages\n", "open"}) {
    EXPECT_FALSE(t.call(name).handled) << name;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(Dispatcher, AnUnknownNameIsRejectedByTheShell) {
  TestApp t;
  auto reply = std::make_shared<testing::RecordingReply>();
  auto future = reply->future();
  // Goes through invoke_command instead of call, because the dispatcher itself only reports a name
  // as unhandled; the rejection text is added at this level.
  invoke_command(make_dispatcher(t.app), "nope", "{}", reply);
  Answer a = future.get();
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.json, js(unknown_command_text("nope")));
}

TEST(Dispatcher, WorkflowCommandsAnswerWithTheGenericSentenceUntilTheyAreBuilt) {
  TestApp t;
  logging::Capture log;
  struct Case {
    std::string name, args;
  } cases[] = {
      {"import_messages", "{}"},    {"refresh_messages", "{}"},
      {"list_conversations", "{}"}, {"preview_conversation", R"({"id": 1, "limit": 50})"},
      {"load_contact_names", "{}"}, {"export_messages", R"({"request": {}})"},
  };
  for (const auto& c : cases) {
    Answer a = t.call(c.name, c.args);
    EXPECT_TRUE(a.handled && !a.resolved) << c.name;
    EXPECT_EQ(a.json, js(std::string(kGenericSentence))) << c.name;
    auto lines = log.lines(c.name);
    // The fatal form is needed, as lines[0] below would be out of bounds if nothing had been
    // logged.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].level, "ERROR");
  }
}

TEST(Dispatcher, ArgumentsAreReadStrictlyAndBadOnesNeverReachTheBody) {
  Scripted s;
  logging::Capture log;
  // The key and problem columns are the parts of the expected rejection text. A null counts as a
  // missing key, 1.0 is no integer although its value is whole, and 9223372036854775808 is one
  // more than INT64_MAX. Arguments that are no object at all are reported under the key "*".
  struct Case {
    std::string name, args, key, problem;
  } cases[] = {
      {"open_folder", "{}", "path", "missing required key"},
      {"open_folder", R"({"path": null})", "path", "missing required key"},
      {"open_folder", R"({"path": 7})", "path", "expected a string"},
      {"set_source_folder", R"({"path": ["/a"]})", "path", "expected a string"},
      {"set_onboarding_state", R"({"state": true})", "state", "expected a string"},
      {"preview_conversation", R"({"id": 1.0, "limit": 5})", "id", "expected a 64-bit integer"},
      {"preview_conversation", R"({"id": "1", "limit": 5})", "id", "expected a 64-bit integer"},
      {"preview_conversation", R"({"id": 9223372036854775808, "limit": 5})", "id",
       "expected a 64-bit integer"},
      {"preview_conversation", R"({"id": 1})", "limit", "missing required key"},
      {"export_messages", R"({"request": [1]})", "request", "expected an object"},
      {"export_messages", "{}", "request", "missing required key"},
      {"try_access", "[]", "*", "the arguments are not a JSON object"},
  };
  s.workflows.body = [] {
    ADD_FAILURE() << "body ran";
    return AppResult<std::string>(std::string("null"));
  };
  for (const auto& c : cases) {
    Answer a = s.app.call(c.name, c.args);
    EXPECT_TRUE(a.handled) << c.name << " " << c.args;
    EXPECT_FALSE(a.resolved) << c.name << " " << c.args;
    EXPECT_EQ(a.json, js(invalid_argument_text(c.name, c.key, c.problem))) << c.args;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(Dispatcher, IntegersAcrossTheWholeRangeReachTheBody) {
  Scripted s;
  // Both ends of the 64-bit range, which would not survive a detour through a double: INT64_MAX
  // would round up to 2^63.
  Answer a = s.app.call("preview_conversation",
                        R"({"id": -9223372036854775808, "limit": 9223372036854775807})");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.json, "[]");
  EXPECT_EQ(s.workflows.id, INT64_MIN);
  EXPECT_EQ(s.workflows.limit, INT64_MAX);
}

TEST(Dispatcher, AFailureLogsItsDetailOnceAndRejectsWithOnlyTheMessage) {
  Scripted s;
  logging::Capture log;
  // The line break in the detail has to come out as a space, so that one failure stays one log
  // line.
  s.workflows.body = [] {
    return AppResult<std::string>(cv_core::fail(AppError("Try later.", "step one\nfailed")));
  };
  Answer a = s.app.call("import_messages");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.json, js("Try later."));
  EXPECT_EQ(log.lines(),
            (std::vector<logging::CapturedLine>{{"ERROR", "import_messages", "step one failed"}}));

  // A failure whose line was written by the operation itself gets no second one.
  s.workflows.body = [] {
    return AppResult<std::string>(cv_core::fail(AppError::already_logged("Import first.")));
  };
  a = s.app.call("list_conversations");
  EXPECT_EQ(a.json, js("Import first."));
  EXPECT_TRUE(log.lines("list_conversations").empty());
}

TEST(Dispatcher, APanicInACommandIsLoggedAnsweredAndTheAppKeepsWorking) {
  for (std::string command : {"refresh_messages", "list_conversations"}) {
    Scripted s;
    logging::Capture log;
    // The return type is spelled out because a lambda that only throws would otherwise return void
    // and not fit body.
    s.workflows.body = []() -> AppResult<std::string> {
      throw std::runtime_error("index out of range");
    };
    // The hook that init would install, without opening a log file.
    auto previous = logging::set_panic_hook([](const logging::PanicInfo& info) {
      logging::write("PANIC", "panic", logging::describe(info));
    });
    Answer a = s.app.call(command);
    // Restored before the checks, since a failing ASSERT leaves the test at once and would leave
    // this hook installed for later tests.
    logging::set_panic_hook(previous);
    EXPECT_FALSE(a.resolved);
    EXPECT_EQ(a.json, js(std::string(kGenericSentence)));
    auto lines = log.lines();
    // One line from the hook at the throw, then one from the dispatcher under the command's own
    // name.
    ASSERT_EQ(lines.size(), 2u) << command;
    EXPECT_EQ(lines[0].level, "PANIC");
    EXPECT_EQ(lines[0].area, "panic");
    EXPECT_EQ(lines[0].message, "panicked at command " + command + ": index out of range");
    EXPECT_EQ(lines[1].level, "ERROR");
    EXPECT_EQ(lines[1].area, command);
    EXPECT_TRUE(lines[1].message.starts_with("worker stopped: ")) << lines[1].message;
    EXPECT_TRUE(lines[1].message.ends_with("index out of range")) << lines[1].message;

    s.workflows.body = [] { return AppResult<std::string>(std::string("{}")); };
    EXPECT_EQ(s.app.call(command).json, "{}");
  }
}

TEST(Dispatcher, ALockHeldByACommandThatPanickedIsUsedAgain) {
  Scripted s;
  logging::Capture log;
  auto previous = logging::set_panic_hook([](const logging::PanicInfo&) {});
  // Unwinding destroys the lock_guard, so the mutex is free again by the time the failure is
  // answered.
  s.workflows.body = [&s]() -> AppResult<std::string> {
    std::lock_guard lock(s.app.state.settings_lock);
    throw std::runtime_error("while saving");
  };
  EXPECT_FALSE(s.app.call("load_contact_names").resolved);
  logging::set_panic_hook(previous);
  Answer a = s.app.call("get_onboarding_state");
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.json, js("none"));
}

TEST(Dispatcher, CallsAfterTheRuntimeStoppedAreStillAnswered) {
  TestApp t;
  logging::Capture log;
  // The call comes after the shutdown, so no worker can run it; it must still get an answer, and
  // call must not wait for ever.
  t.runtime.shutdown();
  Answer a = t.call("get_onboarding_state");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.json, js(std::string(kGenericSentence)));
  auto lines = log.lines("get_onboarding_state");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].message.starts_with("worker stopped: "));
}

}  // namespace
}  // namespace corvane_app
