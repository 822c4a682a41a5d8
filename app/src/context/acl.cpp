/*
 * Works out which shell commands the app's window may call. manifests() turns a fixed catalogue of
 * plug-ins into allow and deny permissions with default sets, and resolve() expands the app's
 * grant through them into command keys, removes the denied ones and ties the rest to a window
 * pattern. CommandAuthority then answers from that map, so a command that was not resolved is
 * refused. app_authority() runs the whole chain for this app.
 */
#include "corvane_app/acl.hpp"

#include <fmt/format.h>

#include <functional>
#include <set>

namespace corvane_app::acl {

namespace {

// The views refer to string literals in the catalogue, so a Plugin can keep them without owning
// the text. Commands are written with underscores, defaults with hyphens and their "allow-"
// prefix.
struct Plugin {
  std::string_view id;
  std::vector<std::string_view> commands;
  // The default set: permission identifiers, or "*" for every allow permission.
  std::vector<std::string_view> defaults;
};

// Joins prefix and command and turns underscores into hyphens: "allow-" and "emit_to" give
// "allow-emit-to". The default lists in the catalogue must be spelled exactly this way, because
// resolve() skips a permission it can't find without any message.
std::string permission_id(std::string_view prefix, std::string_view command) {
  std::string id(prefix);
  for (char c : command) id += c == '_' ? '-' : c;
  return id;
}

// The shell's catalogue. Each command has an allow and a deny permission.
const std::vector<Plugin>& catalogue() {
  // Built once, on the first call, and shared afterwards. A command added to a plug-in whose
  // defaults are "*" joins the default set at once. For the other plug-ins it gets its two
  // permissions, but stays out of the default set until its allow name is listed too.
  static const std::vector<Plugin> kPlugins = {
      {"core:app",
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
        "remove_listener", "supports_multiple_windows", "show", "hide", "default_window_icon",
        "set_theme", "set_dock_visibility", "data_store_identifiers", "remove_data_store"},
       {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event",
       {"listen", "unlisten", "emit", "emit_to"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"new", "from_bytes", "from_path", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"},
       {"*"}},
      {"core:path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"},
       {"*"}},
      {"core:webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
        "create_webview", "create_webview_window", "webview_close", "set_webview_size",
        "set_webview_position", "set_webview_focus", "set_webview_zoom",
        "set_webview_background_color", "webview_hide", "webview_show", "print", "reparent",
        "clear_all_browsing_data", "set_webview_auto_resize"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {// The state queries of the default set.
        "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
        "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
        "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
        "is_enabled", "is_always_on_top", "title", "current_monitor", "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position", "theme", "activity_name",
        "scene_identifier", "internal_toggle_maximize",
        // Granted on its own.
        "start_dragging",
        // Everything that changes the window.
        "create", "close", "destroy", "show", "hide", "minimize", "unminimize", "maximize",
        "unmaximize", "toggle_maximize", "center", "request_user_attention", "set_title",
        "set_size", "set_min_size", "set_max_size", "set_size_constraints", "set_position",
        "set_resizable", "set_maximizable", "set_minimizable", "set_closable", "set_decorations",
        "set_shadow", "set_always_on_top", "set_always_on_bottom", "set_visible_on_all_workspaces",
        "set_content_protected", "set_fullscreen", "set_simple_fullscreen", "set_focus",
        "set_focusable", "set_enabled", "set_icon", "set_skip_taskbar", "set_cursor_grab",
        "set_cursor_visible", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events",
        "set_progress_bar", "set_badge_count", "set_badge_label", "set_overlay_icon", "set_effects",
        "set_theme", "set_background_color", "set_title_bar_style", "start_resize_dragging"},
       {"allow-get-all-windows",
        "allow-scale-factor",
        "allow-inner-position",
        "allow-outer-position",
        "allow-inner-size",
        "allow-outer-size",
        "allow-is-fullscreen",
        "allow-is-minimized",
        "allow-is-maximized",
        "allow-is-focused",
        "allow-is-decorated",
        "allow-is-resizable",
        "allow-is-maximizable",
        "allow-is-minimizable",
        "allow-is-closable",
        "allow-is-visible",
        "allow-is-enabled",
        "allow-is-always-on-top",
        "allow-title",
        "allow-current-monitor",
        "allow-primary-monitor",
        "allow-monitor-from-point",
        "allow-available-monitors",
        "allow-cursor-position",
        "allow-theme",
        "allow-activity-name",
        "allow-scene-identifier",
        "allow-internal-toggle-maximize"}},
      {"dialog", {"message", "save", "open"}, {"allow-message", "allow-save", "allow-open"}},
  };
  return kPlugins;
}

}  // namespace

// Makes one manifest per plug-in, plus "core", which has no commands of its own and only points to
// the default sets of other plug-ins.
std::map<std::string, PermissionManifest> manifests() {
  std::map<std::string, PermissionManifest> out;
  // This reference stays valid while more manifests are added below, because std::map does not
  // move its elements on insertion.
  PermissionManifest& core = out["core"];
  for (const auto& plugin : catalogue()) {
    core.default_permissions.push_back(std::string(plugin.id) + ":default");
    PermissionManifest& m = out[std::string(plugin.id)];
    for (auto command : plugin.commands) {
      // The map key is the hyphenated identifier, while the stored value keeps the command's own
      // spelling: "allow-emit-to" holds "emit_to". Command keys are later built from the stored
      // value.
      m.permissions[permission_id("allow-", command)].allow.emplace_back(command);
      m.permissions[permission_id("deny-", command)].deny.emplace_back(command);
    }
    // "*" counts as the wildcard only when it is the sole entry. Next to other names it would be
    // copied as an ordinary identifier, and resolve() would find no permission of that name.
    if (plugin.defaults == std::vector<std::string_view>{"*"}) {
      for (auto command : plugin.commands)
        m.default_permissions.push_back(permission_id("allow-", command));
    } else {
      m.default_permissions.assign(plugin.defaults.begin(), plugin.defaults.end());
    }
  }
  // The core set gathers the plug-in sets in this order; "dialog" is not a
  // core plug-in.
  core.default_permissions = {"core:path:default",      "core:event:default", "core:window:default",
                              "core:webview:default",   "core:app:default",   "core:image:default",
                              "core:resources:default", "core:menu:default",  "core:tray:default"};
  // Asking and confirming are both the message box.
  PermissionManifest& dialog = out["dialog"];
  // These four have no command of their own name. Allowing "ask" therefore opens "message" as a
  // whole, and denying "ask" or "confirm" takes "message" away even where "allow-message" is
  // granted.
  dialog.permissions["allow-ask"].allow = {"message"};
  dialog.permissions["allow-confirm"].allow = {"message"};
  dialog.permissions["deny-ask"].deny = {"message"};
  dialog.permissions["deny-confirm"].deny = {"message"};
  return out;
}

// Start-dragging is named separately because the window default set leaves it out. From "dialog"
// only "open" is taken and not the default set, so "save" and "message" stay refused.
std::vector<std::string> app_grant() {
  return {"core:default", "core:window:allow-start-dragging", "dialog:allow-open"};
}

// Gives the form in which commands are stored and looked up, without the "core:" prefix:
// "core:window" with "start_dragging" becomes "plugin:window|start_dragging", and "dialog" with
// "open" becomes "plugin:dialog|open". A key passed to CommandAuthority::allows must have the same
// form.
std::string command_key(std::string_view plugin, std::string_view command) {
  if (plugin.starts_with("core:")) plugin.remove_prefix(5);
  return fmt::format("plugin:{}|{}", plugin, command);
}

// Collects allowed and denied keys over the whole grant before comparing them, so a deny wins
// wherever it stands in the list. References without a colon, or with an unknown plug-in or
// permission, are skipped silently; a typing mistake shows up as a refused command, not as an
// error here.
std::map<std::string, std::vector<ResolvedGrant>> resolve(
    const std::map<std::string, PermissionManifest>& manifests,
    const std::vector<std::string>& grant, std::string_view window_pattern) {
  std::set<std::string> allowed, denied;
  std::set<std::string> seen;
  // A reference is "<plugin>:<permission or set>"; the plug-in identifier may
  // itself hold a colon, so the split is at the last one.
  std::function<void(const std::string&)> expand = [&](const std::string& reference) {
    // Each reference is expanded once. Besides saving work, this ends the recursion if default
    // sets should ever refer to each other in a circle.
    if (!seen.insert(reference).second) return;
    auto colon = reference.rfind(':');
    if (colon == std::string::npos) return;
    // For "core:window:allow-start-dragging" the plug-in is "core:window" and the name is
    // "allow-start-dragging". Splitting at the first colon would look for the name in "core" and
    // find nothing.
    std::string plugin = reference.substr(0, colon), name = reference.substr(colon + 1);
    auto m = manifests.find(plugin);
    if (m == manifests.end()) return;
    if (name == m->second.default_set) {
      for (const auto& member : m->second.default_permissions) {
        // A member without a colon belongs to the plug-in being expanded: "allow-listen" in
        // "core:event" becomes "core:event:allow-listen". One with a colon, such as
        // "core:path:default", is already complete and leads into another plug-in.
        expand(member.find(':') == std::string::npos ? plugin + ":" + member : member);
      }
      return;
    }
    auto p = m->second.permissions.find(name);
    if (p == m->second.permissions.end()) return;
    for (const auto& c : p->second.allow) allowed.insert(command_key(plugin, c));
    for (const auto& c : p->second.deny) denied.insert(command_key(plugin, c));
  };
  for (const auto& reference : grant) expand(reference);

  std::map<std::string, std::vector<ResolvedGrant>> out;
  for (const auto& key : allowed) {
    // A denied key gets no entry at all, so allows() can't tell it from a command nobody granted.
    if (denied.count(key)) continue;
    out[key].push_back(ResolvedGrant{ExecutionContext::Local, std::string(window_pattern)});
  }
  return out;
}

// Matches without recursion. `star` is the place of the last star passed in the pattern, and
// `mark` is where the text after that star's share begins. For "ma*n" and "maiden" the star first
// takes nothing, then grows by one character at each mismatch until it covers "ide" and the final
// "n" fits.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++, mark = t;
    } else if (star != std::string_view::npos) {
      // Goes back to just after the star and gives it one more character. Only the latest star
      // needs retrying, since text that an earlier one could absorb can be absorbed by the later
      // one as well.
      p = star + 1, t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so the match holds only if nothing but stars was left in the pattern.
  // "main?" fails for "main" here, because the question mark needs a character.
  return p == pattern.size();
}

std::string not_allowed_text(std::string_view key) {
  return fmt::format("Command {} not allowed by ACL", key);
}
std::string not_found_text(std::string_view key) {
  return fmt::format("Command {} not found", key);
}

// Context and window label must both fit within the same grant; a match spread over two grants
// does not count. Since resolve() issues grants for the Local context only, any other context is
// refused with the app's authority.
bool CommandAuthority::allows(std::string_view key, std::string_view window_label,
                              ExecutionContext context) const {
  auto it = allowed_.find(std::string(key));
  if (it == allowed_.end()) return false;
  for (const auto& grant : it->second) {
    if (grant.context == context && glob_match(grant.window_pattern, window_label)) return true;
  }
  return false;
}

// resolve() needs the manifests before they are moved into the authority, hence the separate
// statements. Its result holds its own strings and does not depend on `m` afterwards.
CommandAuthority app_authority() {
  auto m = manifests();
  auto allowed = resolve(m, app_grant(), "main");
  return CommandAuthority(std::move(m), std::move(allowed));
}

}  // namespace corvane_app::acl
