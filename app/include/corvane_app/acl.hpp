// The shell's plug-in commands and who may call them.
//
// The window shell offers the page commands of its own, grouped in plug-ins
// ("core:window", "dialog", ...). Each plug-in has a permission manifest: an
// allow and a deny permission per command ("allow-start-dragging" allows
// `start_dragging`) and a default set. The application grants one capability
// to the window `main` for local pages; resolving it gives the allow-list,
// keyed "plugin:<name>|<command>" ("plugin:window|start_dragging"). Only what
// is on that list may run; the shell implements only the part of it that the
// front end uses, and answers the rest of the list as unknown.
//
// Everything here is built once from constants and then only read; any
// thread may check a call.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_app::acl {

struct Permission {
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
};

struct PermissionManifest {
  std::string default_set = "default";
  std::vector<std::string> default_permissions;  // in order
  std::map<std::string, Permission> permissions;
};

// Where a page comes from: our own embedded pages, or anything else.
enum class ExecutionContext { Local, Remote };

struct ResolvedGrant {
  ExecutionContext context = ExecutionContext::Local;
  std::string window_pattern;  // a glob over window labels
};

// The plug-in manifests, keyed by plug-in identifier ("core", "core:app", ...,
// "dialog").
std::map<std::string, PermissionManifest> manifests();

// The application's one capability for the window `main`: the default set of
// "core", "core:window:allow-start-dragging" and "dialog:allow-open".
std::vector<std::string> app_grant();

// Expands the grant over the manifests into the allow-list.
std::map<std::string, std::vector<ResolvedGrant>> resolve(
    const std::map<std::string, PermissionManifest>& manifests,
    const std::vector<std::string>& grant, std::string_view window_pattern);

// "plugin:window|start_dragging" for ("core:window", "start_dragging").
std::string command_key(std::string_view plugin, std::string_view command);

// Simple globbing: '*' any run of characters, '?' one character.
bool glob_match(std::string_view pattern, std::string_view text);

// The shell's texts for a refused and for an unknown plug-in command.
std::string not_allowed_text(std::string_view key);
std::string not_found_text(std::string_view key);

class CommandAuthority {
 public:
  CommandAuthority(std::map<std::string, PermissionManifest> manifests,
                   std::map<std::string, std::vector<ResolvedGrant>> allowed)
      : manifests_(std::move(manifests)), allowed_(std::move(allowed)) {}

  // True when a grant of `key` matches the window and the page is local.
  bool allows(std::string_view key, std::string_view window_label, ExecutionContext context) const;

  const std::map<std::string, PermissionManifest>& manifests() const { return manifests_; }
  const std::map<std::string, std::vector<ResolvedGrant>>& allowed() const { return allowed_; }

 private:
  std::map<std::string, PermissionManifest> manifests_;
  std::map<std::string, std::vector<ResolvedGrant>> allowed_;
};

// The authority of this application: the manifests and the resolved grant.
CommandAuthority app_authority();

}  // namespace corvane_app::acl
