// The permission catalogue, the application's grant and the allow-list it
// resolves to.
#include "corvane_app/acl.hpp"

#include <gtest/gtest.h>

namespace corvane_app::acl {
namespace {

TEST(Permissions, CatalogueHasElevenManifestsWithAnAllowAndDenyPerCommand) {
  auto all = manifests();
  ASSERT_EQ(all.size(), 11u);
  // Each command counts twice, once as allow and once as deny: the 44 of core:menu stand for 22
  // commands. The manifest "core" has no permissions of its own, only a default list.
  const std::pair<std::string_view, std::size_t> sizes[] = {
      {"core", 0},          {"core:app", 30},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 156}, {"dialog", 10}};
  std::size_t total = 0;
  for (const auto& [id, count] : sizes) {
    // Has to come before the lookups with [], which would add an empty manifest for a missing id
    // and hide the real cause.
    ASSERT_TRUE(all.count(std::string(id))) << id;
    EXPECT_EQ(all[std::string(id)].permissions.size(), count) << id;
    total += all[std::string(id)].permissions.size();
  }
  // Guards the table above as well: its eleven counts add up to 336.
  EXPECT_EQ(total, 336u);
  const Permission& drag = all["core:window"].permissions.at("allow-start-dragging");
  // A permission fills one side only: an allow permission names its command under allow and leaves
  // deny empty.
  EXPECT_EQ(drag.allow, std::vector<std::string>{"start_dragging"});
  EXPECT_TRUE(drag.deny.empty());
  // Permission names and commands do not map one to one: confirm and ask both stand for the
  // command "message".
  EXPECT_EQ(all["dialog"].permissions.at("allow-confirm").allow,
            std::vector<std::string>{"message"});
  EXPECT_EQ(all["dialog"].permissions.at("deny-ask").deny, std::vector<std::string>{"message"});
  // The default of "core" lists the defaults of other manifests, so resolving it takes a further
  // step through each of them.
  EXPECT_EQ(all["core"].default_permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  // Names without a manifest prefix belong to the manifest that lists them.
  EXPECT_EQ(all["dialog"].default_permissions,
            (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
}

TEST(Permissions, GrantResolvesToTheNinetyFourCommandsForWindowMain) {
  auto authority = app_authority();
  const auto& allowed = authority.allowed();
  // The per-plugin counts below add up to this number, so a change to the grant has to update
  // both.
  EXPECT_EQ(allowed.size(), 94u);
  std::map<std::string, int> per_plugin;
  for (const auto& [key, grants] : allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // Cuts out the plugin name between the 7 characters of "plugin:" and the bar. In
    // "plugin:window|start_dragging" the bar is at 13, so 13 - 7 = 6 characters give "window".
    per_plugin[key.substr(7, key.find('|') - 7)]++;
    // Exactly one grant per command, which also makes grants[0] below valid to read.
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].context, ExecutionContext::Local);
    EXPECT_EQ(grants[0].window_pattern, "main");
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 8},
                                                    {"dialog", 1},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 12},
                                                    {"webview", 4},
                                                    {"window", 29}}));
  for (const char* key :
       {"plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
        "plugin:dialog|open", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:path|resolve_directory", "plugin:path|join", "plugin:app|shell_version"}) {
    EXPECT_TRUE(allowed.count(key)) << key;
  }
  // The dialog plugin's default includes save and message, yet both are absent here: the
  // application grants less than that default.
  for (const char* key : {"plugin:dialog|save", "plugin:dialog|message", "plugin:window|set_title",
                          "plugin:window|close", "plugin:webview|print", "plugin:app|show"}) {
    EXPECT_FALSE(allowed.count(key)) << key;
  }
}

TEST(Permissions, OnlyLocalPagesOfWindowMainAreAllowed) {
  auto authority = app_authority();
  EXPECT_TRUE(authority.allows("plugin:dialog|open", "main", ExecutionContext::Local));
  // The same command and window are refused when the page is not local, so both the window and the
  // context have to match.
  EXPECT_FALSE(authority.allows("plugin:dialog|open", "main", ExecutionContext::Remote));
  EXPECT_FALSE(authority.allows("plugin:dialog|open", "second", ExecutionContext::Local));
  // A pattern without wildcards must match the whole label; "main" does not cover labels that
  // merely begin with it.
  EXPECT_FALSE(authority.allows("plugin:dialog|open", "main2", ExecutionContext::Local));
  EXPECT_FALSE(authority.allows("plugin:dialog|save", "main", ExecutionContext::Local));
  // An unknown plugin is simply not allowed; asking about it is no error.
  EXPECT_FALSE(authority.allows("plugin:nothing|open", "main", ExecutionContext::Local));
}

TEST(Permissions, DenyWinsOverAllow) {
  auto all = manifests();
  // The default brings in message, save and open. deny-ask denies the command "message", which
  // removes it although allow-message granted it. The denied command disappears from the result
  // instead of staying there with a mark.
  auto allowed = resolve(all, {"dialog:default", "dialog:deny-ask"}, "main");
  EXPECT_EQ(allowed.size(), 2u);  // open and save; the message box is denied
  EXPECT_FALSE(allowed.count("plugin:dialog|message"));
}

TEST(Permissions, GlobMatching) {
  // A star matches any run of characters, even none, and a question mark exactly one. In "m*n" the
  // star takes "ai" of "main"; in "m?in" against "mn" the question mark takes the n, and nothing
  // is left for "in". The match has to cover the whole text, so "main" matches neither "main2" nor
  // "mai".
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"*", "", true},
      {"*", "anything", true},
      {"m*n", "main", true},
      {"m?in", "main", true},
      {"m?in", "mn", false},
      {"*-view", "a-view", true},
      {"*-view", "a-vie", false},
      {"", "", true},
      {"", "x", false},
  };
  for (const auto& [pattern, text, match] : cases)
    EXPECT_EQ(glob_match(pattern, text), match) << pattern << " " << text;
}

TEST(Permissions, RefusalTexts) {
  // The "core:" prefix of a manifest id is dropped from the key, while an id without it, such as
  // "dialog", is used as it is.
  EXPECT_EQ(command_key("core:window", "start_dragging"), "plugin:window|start_dragging");
  EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
  // A refused command and an unknown one get different texts, so a page can tell them apart. The
  // bridge tests compare the refusal word for word, so changing it here means changing it there.
  EXPECT_EQ(not_allowed_text("plugin:dialog|save"),
            "Command plugin:dialog|save not allowed by ACL");
  EXPECT_EQ(not_found_text("plugin:app|version"), "Command plugin:app|version not found");
}

}  // namespace
}  // namespace corvane_app::acl
