// The decoded form of a syntax definition, shared by the loader and the
// line highlighter. Private to the highlighter's files.
#pragma once

#include <oniguruma.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lanyx_library/text/grammar.hpp"

namespace lanyx_library::text::grammar {

// A regular expression compiled on first use. Searches share the compiled
// form: Oniguruma keeps no state in it while searching.
struct Regex {
  std::string source;
  // Refers to the captures of the match that pushed its context (`\1` in a
  // pop or escape pattern): compiled per pushed context instead.
  bool backrefs = false;
  // Anchored at the search start (`\G`): results cannot be reused from a
  // search that started elsewhere.
  bool anchored = false;

  explicit Regex(std::string s);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The compiled form, or the compiler's message in `error`.
  OnigRegex compiled(std::string* error) const;

 private:
  mutable std::once_flag once_;
  mutable OnigRegex re_ = nullptr;
  mutable std::string error_;
};

// Compiles `source`; the compiler's message in `error` on failure.
OnigRegex compile_regex(const std::string& source, std::string* error);

// A context named in a pattern: one of the syntax's own (resolved to its
// index) or a context of another syntax of the set, by scope.
struct ContextRef {
  bool by_scope = false;
  size_t index = 0;     // own context
  std::string scope;    // by scope
  std::string context;  // by scope: the context's name ("main" when none)
};

using Scopes = std::vector<std::string>;

struct Capture {
  size_t group = 0;
  Scopes scopes;
  // Patterns that highlight the captured text itself (TextMate grammars).
  std::optional<ContextRef> patterns;
};

struct Pattern {
  enum class Op : uint8_t { None, Push, Set, Pop, Embed };
  bool include = false;
  ContextRef target;  // include, embed

  std::unique_ptr<Regex> regex;
  Scopes scopes;
  std::vector<Capture> captures;
  Op op = Op::None;
  std::vector<ContextRef> push;  // push, set: outermost first
  size_t pop = 0;
  // Embed: the pattern that ends the embedded context, and its scopes.
  std::unique_ptr<Regex> escape;
  std::vector<Capture> escape_captures;
  Scopes embed_scopes;
};

struct Context {
  std::string name;
  Scopes meta_scope, meta_content_scope;
  bool include_prototype = true;
  // Scopes removed from the stack below this context: a count, or all.
  size_t clear_scopes = 0;
  bool clear_all = false;
  std::vector<Pattern> patterns;
};

struct SyntaxDef {
  std::string name, scope;
  std::vector<std::string> extensions;
  bool hidden = false;
  std::vector<Context> contexts;
  std::map<std::string, size_t, std::less<>> names;
  size_t main = 0;
  std::optional<size_t> prototype;
};

Scopes split_scopes(std::string_view text);

}  // namespace lanyx_library::text::grammar
