// How a call from the page is routed: origin check, allow-list, the shell's
// own commands and the application's.
#include "corvane_app/page_calls.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corvane_app/acl.hpp"
#include "corvane_app/api.hpp"

namespace corvane_app::page {
namespace {

// Drives PageCalls as a page would and checks the answer to each call, then the JSON text of
// answers and events and the OnceReply guard. PageCallsTest::call passes in a caller, a command
// name and JSON arguments; the call is refused, handled by PageCalls, or handed to the
// application's handler or to FakeHost, and the outcome reaches an Answer through a Recording.
// What FakeHost and app_calls have noted shows which calls got past the checks. The fakes answer
// before they return, so a test can read the Answer at once.
struct Answer {
  int count = 0;
  bool ok = false;
  std::string json;
};

// Writes into an Answer it does not own, so that Answer must outlive it. The count is raised by
// each answer and not just set, so a second answer shows up as 2 instead of silently replacing the
// first.
class Recording final : public Reply {
 public:
  explicit Recording(Answer& answer) : answer_(answer) {}
  void resolve(std::string json) override { answer_ = {answer_.count + 1, true, std::move(json)}; }
  void reject(std::string json) override { answer_ = {answer_.count + 1, false, std::move(json)}; }

 private:
  Answer& answer_;
};

// Notes each request and answers null at once, so no dialog or window is needed.
class FakeHost final : public Host {
 public:
  std::vector<FolderPickerOptions> pickers;
  int drags = 0, toggles = 0;
  void pick_folder(const FolderPickerOptions& options, std::shared_ptr<Reply> reply) override {
    pickers.push_back(options);
    reply->resolve(api::kJsonNull);
  }
  void start_dragging(std::shared_ptr<Reply> reply) override {
    ++drags;
    reply->resolve(api::kJsonNull);
  }
  void toggle_maximize(std::shared_ptr<Reply> reply) override {
    ++toggles;
    reply->resolve(api::kJsonNull);
  }
};

class PageCallsTest : public ::testing::Test {
 protected:
  acl::CommandAuthority authority = acl::app_authority();
  FakeHost host;
  std::vector<std::string> app_calls;
  // Declared after the other members because members are built in order of declaration: its
  // initializer takes authority and host, and its handler writes to app_calls.
  PageCalls calls{
      authority,
      [this](std::string_view command, std::string_view args, std::shared_ptr<Reply> reply) {
        // Returning false leaves the reply untouched; the App_version case then expects the
        // unknown-command text.
        if (command != "app_version") return false;
        app_calls.push_back(std::string(args));
        reply->resolve("\"1.0.0\"");
        return true;
      },
      host, [] { return std::optional<std::filesystem::path>("/home/someone"); }};

  // The default caller is our own page in window "main". The count check catches both a call left
  // without an answer (0) and one answered twice (2). The reply refers to a local variable, so
  // this works only for commands that answer before call returns.
  Answer call(std::string_view name, std::string_view args = "{}", Caller caller = {"main", true}) {
    Answer answer;
    calls.call(caller, name, args, std::make_shared<Recording>(answer));
    EXPECT_EQ(answer.count, 1) << name;
    return answer;
  }
};

TEST_F(PageCallsTest, AnswersEachCallOnceWithTheCommandsResultOrTheShellsText) {
  struct Case {
    std::string_view name, args;
    bool ok;
    std::string json;
  };
  // Names are case-sensitive. A plugin command off the allow-list is "not allowed by ACL", while a
  // listed one that the shell does not implement is "not found". Joining also normalizes the path:
  // "a/" and "../b/" give "a/../b", which shortens to "b".
  const Case cases[] = {
      {"app_version", "{}", true, "\"1.0.0\""},
      {"App_version", "{}", false, api::json_string(unknown_command_text("App_version"))},
      {"plugin:dialog|save", "{}", false, "\"Command plugin:dialog|save not allowed by ACL\""},
      {"plugin:dialog|message", "{}", false,
       "\"Command plugin:dialog|message not allowed by ACL\""},
      {"plugin:window|set_title", "{}", false,
       "\"Command plugin:window|set_title not allowed by ACL\""},
      {"plugin:app|version", "{}", false, "\"Command plugin:app|version not found\""},
      {"plugin:event|emit", "{}", false, "\"Command plugin:event|emit not found\""},
      {"plugin:path|resolve_directory", R"({"directory":"home"})", true, "\"/home/someone\""},
      {"plugin:path|join", R"({"paths":["/home/someone","Library","Messages"]})", true,
       "\"/home/someone/Library/Messages\""},
      {"plugin:path|join", R"({"paths":["a/","../b/"]})", true, "\"b\""},
      {"plugin:path|join", R"({"paths":"a"})", false,
       api::json_string(
           invalid_argument_text("plugin:path|join", "paths", "expected a list of texts"))},
      {"plugin:window|start_dragging", "{}", true, "null"},
      {"plugin:window|internal_toggle_maximize", "{}", true, "null"},
      {"plugin:event|listen", "[]", false,
       api::json_string(
           invalid_argument_text("plugin:event|listen", "args", "expected a JSON object"))},
  };
  for (const auto& c : cases) {
    Answer answer = call(c.name, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.name << " " << c.args;
    EXPECT_EQ(answer.json, c.json) << c.name << " " << c.args;
  }
  EXPECT_EQ(host.drags, 1);
  EXPECT_EQ(host.toggles, 1);
}

// Both conditions must hold: a foreign page in "main" is refused, and so is our page in another
// window. Application commands get the foreign-page text, plugin commands the ACL text.
TEST_F(PageCallsTest, OnlyOurPageInWindowMainMayCall) {
  EXPECT_EQ(call("app_version", "{}", {"main", false}).json, api::json_string(foreign_page_text()));
  EXPECT_EQ(call("plugin:dialog|open", "{}", {"main", false}).json,
            "\"Command plugin:dialog|open not allowed by ACL\"");
  EXPECT_EQ(call("plugin:dialog|open", "{}", {"second", true}).json,
            "\"Command plugin:dialog|open not allowed by ACL\"");
  EXPECT_EQ(call("app_version", "{}", {"second", true}).json,
            api::json_string(foreign_page_text()));
  // A refusal must come before any work, so neither the handler nor the host may have seen a call.
  EXPECT_TRUE(app_calls.empty());
  EXPECT_TRUE(host.pickers.empty());
}

TEST_F(PageCallsTest, FolderPickerGetsOnlyTheOptionsThatAreSet) {
  EXPECT_TRUE(
      call("plugin:dialog|open",
           R"({"options":{"directory":true,"multiple":false,"defaultPath":"/tmp","title":"Pick"}})")
          .ok);
  // An empty path or title counts as not set, and "multiple" may be left out.
  EXPECT_TRUE(
      call("plugin:dialog|open", R"({"options":{"directory":true,"defaultPath":"","title":""}})")
          .ok);
  EXPECT_FALSE(call("plugin:dialog|open", R"({"options":{"directory":true,"multiple":true}})").ok);
  EXPECT_FALSE(call("plugin:dialog|open", R"({"options":{}})").ok) << "files are never picked";
  // Only the two accepted calls may have reached the host; the two refused ones add nothing.
  // Asserted because the entries are indexed below.
  ASSERT_EQ(host.pickers.size(), 2u);
  EXPECT_EQ(host.pickers[0].default_path, "/tmp");
  EXPECT_EQ(host.pickers[0].title, "Pick");
  EXPECT_FALSE(host.pickers[1].default_path);
  EXPECT_FALSE(host.pickers[1].title);
}

TEST_F(PageCallsTest, ListenersComeAndGo) {
  Answer first = call("plugin:event|listen", R"({"event":"export-progress","handler":7})");
  Answer second = call("plugin:event|listen", R"({"event":"export-progress","handler":8})");
  ASSERT_TRUE(first.ok && second.ok);
  // Two listeners on the same event need ids of their own, or removing one would remove the other.
  EXPECT_NE(first.json, second.json);
  EXPECT_TRUE(calls.listeners().has_listeners("export-progress"));
  EXPECT_FALSE(calls.listeners().has_listeners("import-progress"));
  // The answer to listen is already JSON text, so it goes in unchanged as the eventId value.
  EXPECT_TRUE(
      call("plugin:event|unlisten", R"({"event":"export-progress","eventId":)" + first.json + "}")
          .ok);
  EXPECT_TRUE(calls.listeners().has_listeners("export-progress"));
  EXPECT_TRUE(
      call("plugin:event|unlisten", R"({"event":"export-progress","eventId":)" + second.json + "}")
          .ok);
  EXPECT_FALSE(calls.listeners().has_listeners("export-progress"));
  // An event needs a name, and the handler must be a number: the text "1" is refused.
  EXPECT_FALSE(call("plugin:event|listen", R"({"event":"","handler":1})").ok);
  EXPECT_FALSE(call("plugin:event|listen", R"({"event":"x","handler":"1"})").ok);
}

TEST(PageAnswers, EnvelopeCarriesTheValueOrTheRejectionAsItIs) {
  EXPECT_EQ(envelope(true, "\"1.0.0\""), R"({"ok":true,"value":"1.0.0"})");
  // An empty result has to become null, since nothing after "value": would not be valid JSON.
  EXPECT_EQ(envelope(true, ""), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope(false, "\"No.\""), R"({"ok":false,"error":"No."})");
  EXPECT_EQ(event_message("import-progress", R"({"phase":"read"})"),
            R"({"event":"import-progress","payload":{"phase":"read"}})");
  // Parsed instead of compared as text: without escaping, the quote in the name would end the
  // string early and parse would throw.
  EXPECT_EQ(nlohmann::json::parse(event_message("a\"b", "null"))["event"], "a\"b");
}

TEST(PageAnswers, OnceReplySendsTheFirstAnswerOnlyAndRejectsWhenDropped) {
  std::vector<std::pair<bool, std::string>> sent;
  {
    // The reply is destroyed at the end of this block, so the single entry checked afterwards
    // shows that neither the late reject nor the destructor sent a second answer.
    auto reply = std::make_shared<OnceReply>(
        [&](bool ok, std::string json) { sent.emplace_back(ok, json); });
    reply->resolve("1");
    reply->reject("\"late\"");
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_pair(true, std::string("1")));
  sent.clear();
  {
    // Never answered: dropping the last reference sends the rejection, so the caller is not left
    // waiting.
    auto dropped = std::make_shared<OnceReply>(
        [&](bool ok, std::string json) { sent.emplace_back(ok, json); });
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].first);
}

}  // namespace
}  // namespace corvane_app::page
