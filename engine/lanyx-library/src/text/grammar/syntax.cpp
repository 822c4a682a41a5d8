// Loading syntax definitions in the Sublime syntax format: the YAML document
// as values, variables substituted into the patterns, contexts resolved by
// name, and the lookups of a syntax set.
#include "syntax.hpp"

#include <yaml.h>

#include <algorithm>
#include <variant>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/loading/codecs.hpp"

namespace lanyx_library::text::grammar {

namespace {

using foundations::Dict;
using foundations::Kind;
using foundations::Value;

// Nested variables one pattern may expand through.
constexpr size_t kVariableDepth = 32;

// The mark starts empty because the loader works on decoded values and knows no text positions.
// load_syntax() fills it in afterwards when the failure was a refused key.
lanyx_base::Unexpected<SyntaxError> error(std::string description) {
  return lanyx_base::Unexpected<SyntaxError>{SyntaxError{std::move(description), std::nullopt}};
}

// Folds only A to Z, independent of the locale; bytes of non-ASCII characters have to be equal.
// The sizes are compared first because std::equal takes no end for `b` here.
bool ascii_ieq(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Whether the pattern refers to a numbered group (`\1` to `\9`).
bool has_backrefs(std::string_view s) {
  // A backslash is consumed together with the character after it, so an escaped backslash does not
  // start a reference: in `\\1` the first two characters form a pair and the digit is plain text,
  // giving false, while `\\\1` gives true.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    if (s[i + 1] >= '1' && s[i + 1] <= '9') return true;
    ++i;
  }
  return false;
}
// Looks for `\G` with the same pairwise scan as has_backrefs(). The line highlighter does not
// cache results of such patterns, since their matches also depend on where the current context was
// pushed.
bool has_anchor(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    if (s[i + 1] == 'G') return true;
    ++i;
  }
  return false;
}

// Keys of the format this reader does not implement. A syntax that uses one
// is refused: highlighting it without them would be silently wrong.
constexpr std::string_view kRootRefused[] = {"extends"};
// Checked on every mapping in a context's list, before its other keys are read, so a mapping that
// only carries meta keys is refused for them too.
constexpr std::string_view kPatternRefused[] = {"with_prototype", "branch_point", "branch", "fail"};

// One step from a node to a child: a mapping key or a list index.
using Step = std::variant<std::string, size_t>;

// The steps from `from` to the mapping `target` (by identity), if it is in
// the tree.
bool path_to(const Value& from, const Dict* target, std::vector<Step>& path) {
  // Depth-first search that keeps `path` equal to the steps down to the node being visited. A step
  // is popped again when its subtree lacks the target, so on success `path` holds exactly the way
  // there and on failure it is as it was passed in.
  if (from.is(Kind::Dict)) {
    if (&from.as_dict() == target) return true;
    for (const auto& entry : from.as_dict()) {
      path.emplace_back(entry.key.to_string());
      if (path_to(entry.value, target, path)) return true;
      path.pop_back();
    }
  } else if (from.is(Kind::Array)) {
    size_t i = 0;
    for (const Value& item : from.as_array()) {
      path.emplace_back(i++);
      if (path_to(item, target, path)) return true;
      path.pop_back();
    }
  }
  return false;
}

// Where the key `key` of the mapping at `path` stands in the YAML text.
std::optional<SyntaxError::Mark> key_mark(std::string_view text, const std::vector<Step>& path, std::string_view key) {
  // Syntaxes that did not come from text have no position to report.
  if (text.empty()) return std::nullopt;
  // An open collection during the replay. `on_path` says that the steps from the root to it equal
  // the first `depth` steps of the path; `want_key` alternates in a mapping between key and value,
  // and `index` counts the items of a list.
  struct Frame {
    bool mapping = false;
    bool on_path = false;
    size_t depth = 0;
    bool want_key = true;
    size_t index = 0;
    std::string key;
  };
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::vector<Frame> stack;
  std::optional<SyntaxError::Mark> found;
  bool done = false;
  // Decoded values carry no positions, so the text is parsed again as events and the path is
  // followed through them. For the path contexts, main, 0 and the key `branch`, the root mapping
  // has depth 0, the list of `main` depth 2 and its first item depth 3; that equals the path's
  // length, so a `branch` key there is the one sought.
  while (!done && !found) {
    yaml_event_t e;
    // A parse failure ends the search without a mark; the caller still has its error, only without
    // a position.
    if (!yaml_parser_parse(&parser, &e)) break;
    const bool collection = e.type == YAML_SEQUENCE_START_EVENT || e.type == YAML_MAPPING_START_EVENT;
    if (e.type == YAML_STREAM_END_EVENT) {
      done = true;
    } else if (e.type == YAML_SEQUENCE_END_EVENT || e.type == YAML_MAPPING_END_EVENT) {
      if (!stack.empty()) stack.pop_back();
    } else if (collection || e.type == YAML_SCALAR_EVENT || e.type == YAML_ALIAS_EVENT) {
      // The root node has no parent frame and is on the path by definition.
      bool on = stack.empty();
      size_t depth = 0;
      bool is_key = false;
      if (!stack.empty()) {
        Frame& f = stack.back();
        // In a mapping, nodes come in turns as key and value. A key that is itself a collection
        // clears the remembered name and is pushed off the path below, so nothing inside it can
        // match.
        if (f.mapping && f.want_key) {
          is_key = true;
          f.want_key = false;
          f.key.clear();
          if (e.type == YAML_SCALAR_EVENT) {
            // Copied, because the scalar's bytes belong to the event, which is deleted at the end
            // of this round, while the name is needed for the value that follows.
            f.key.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
            if (f.on_path && f.depth == path.size() && f.key == key)
              found = SyntaxError::Mark{e.start_mark.index, e.start_mark.line, e.start_mark.column};
          }
        } else {
          // The step is built even off the path, because the index has to advance for every list
          // item. An alias counts as one node and is not followed, so later items keep their
          // numbers.
          Step step = f.mapping ? Step(f.key) : Step(f.index++);
          f.want_key = true;
          on = f.on_path && f.depth < path.size() && path[f.depth] == step;
          depth = f.depth + 1;
        }
      }
      if (collection) {
        Frame f;
        f.mapping = e.type == YAML_MAPPING_START_EVENT;
        f.on_path = on && !is_key;
        f.depth = depth;
        stack.push_back(std::move(f));
      }
    }
    yaml_event_delete(&e);
  }
  yaml_parser_delete(&parser);
  return found;
}

class Loader {
 public:
  // The refused key and the mapping holding it, after `run` failed on one.
  struct Refused {
    // Points into the tree given to `run`, so it may be used only while that tree is alive.
    const Dict* where;
    std::string key;
  };
  const std::optional<Refused>& refused() const { return refused_; }

  // Variables are read before any context, because patterns are expanded while the contexts are
  // filled. The first failure ends the load and no partial syntax is returned. Optional keys such
  // as `hidden` or `file_extensions` are ignored when their value has the wrong kind.
  diag::Result<SyntaxRef, SyntaxError> run(const Value& tree) {
    if (!tree.is(Kind::Dict)) return error("the syntax is not a mapping");
    const Dict& root = tree.as_dict();
    if (auto r = refuse(root, kRootRefused); !r) return lanyx_base::fail(std::move(r).error());
    auto def = std::make_shared<SyntaxDef>();
    def_ = def.get();
    if (const Value* v = root.get("scope"); v && v->is(Kind::Str))
      def->scope = v->as_str().to_string();
    else
      return error("the syntax has no `scope`");
    if (const Value* v = root.get("name"); v && v->is(Kind::Str)) {
      def->name = v->as_str().to_string();
    } else {
      // Without a name, the last part of the scope serves: `source.python` gives `python`, and a
      // scope with no dot is used whole.
      size_t dot = def->scope.rfind('.');
      def->name = dot == std::string::npos ? def->scope : def->scope.substr(dot + 1);
    }
    if (const Value* v = root.get("hidden"); v && v->is(Kind::Bool)) def->hidden = v->as_bool();
    if (const Value* v = root.get("file_extensions"); v && v->is(Kind::Array))
      for (const Value& e : v->as_array())
        if (e.is(Kind::Str)) def->extensions.push_back(e.as_str().to_string());
    if (const Value* v = root.get("variables")) {
      if (!v->is(Kind::Dict)) return error("`variables` is not a mapping");
      for (const auto& entry : v->as_dict()) {
        if (!entry.value.is(Kind::Str)) return error("variable `" + entry.key.to_string() + "` is not a string");
        // Stored unexpanded; expand() resolves nested variables at each use, so a variable may
        // refer to one defined further down.
        variables_.emplace(entry.key.to_string(), entry.value.as_str().to_string());
      }
    }
    const Value* contexts = root.get("contexts");
    if (!contexts || !contexts->is(Kind::Dict)) return error("the syntax has no `contexts`");
    // Names first, so that contexts may refer to later ones.
    for (const auto& entry : contexts->as_dict()) {
      // The size before the append is the index of the context added on the next line, so both
      // statements have to stay in this order.
      def->names.emplace(entry.key.to_string(), def->contexts.size());
      def->contexts.emplace_back().name = entry.key.to_string();
    }
    auto main = def->names.find("main");
    if (main == def->names.end()) return error("the syntax has no `main` context");
    def->main = main->second;
    if (auto p = def->names.find("prototype"); p != def->names.end()) {
      // The prototype does not take in itself: its patterns would otherwise be listed twice while
      // it is the current context. An explicit `meta_include_prototype` in it can still change
      // this, as contexts are filled later.
      def->prototype = p->second;
      def->contexts[p->second].include_prototype = false;
    }
    // Walks the mapping in the same order as the loop that registered the names, so `i` is the
    // index each context was given. Inline contexts created on the way are appended behind all
    // named ones and shift none of them.
    size_t i = 0;
    for (const auto& entry : contexts->as_dict()) {
      if (auto r = fill_context(i++, entry.value, entry.key.view()); !r) return lanyx_base::fail(std::move(r).error());
    }
    return SyntaxRef(std::move(def));
  }

 private:
  using Ok = diag::Result<std::monostate, SyntaxError>;

  // The mere presence of a key refuses the syntax, whatever its value. The mapping is remembered
  // with the key so that load_syntax() can find the place in the text.
  template <size_t N>
  Ok refuse(const Dict& d, const std::string_view (&keys)[N]) {
    for (std::string_view key : keys) {
      if (!d.get(key)) continue;
      refused_ = Refused{&d, std::string(key)};
      return error("the key `" + std::string(key) + "` is not supported");
    }
    return std::monostate{};
  }

  // Replaces each `{{name}}` by the variable's own expansion. The depth limit also ends variables
  // that refer to themselves, which come out as an error instead of endless recursion.
  diag::Result<std::string, SyntaxError> expand(std::string_view text, size_t depth = 0) {
    if (depth > kVariableDepth) return error("variables nest too deeply");
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
      size_t open = text.find("{{", i);
      if (open == std::string_view::npos) break;
      size_t close = text.find("}}", open + 2);
      if (close == std::string_view::npos) break;
      std::string_view name = text.substr(open + 2, close - open - 2);
      auto it = variables_.find(name);
      // An unknown name is no error: only the two opening braces are copied and the scan goes on
      // right behind them. With `b` defined as `x`, `{{a{{b}}` first looks up `a{{b`, fails, and
      // then finds `b`, giving `{{ax`.
      if (it == variables_.end()) {
        out.append(text.substr(i, open + 2 - i));
        i = open + 2;
        continue;
      }
      out.append(text.substr(i, open - i));
      auto inner = expand(it->second, depth + 1);
      if (!inner) return inner;
      out += *inner;
      i = close + 2;
    }
    out.append(text.substr(i));
    return out;
  }

  // Only expands the text. The expression is compiled when a search first needs it, so an invalid
  // one does not fail the load but the highlighting of a line.
  diag::Result<std::unique_ptr<Regex>, SyntaxError> regex(const Value& v, std::string_view what) {
    if (!v.is(Kind::Str)) return error("`" + std::string(what) + "` is not a string");
    auto text = expand(v.as_str().view());
    if (!text) return lanyx_base::fail(std::move(text).error());
    return std::make_unique<Regex>(std::move(*text));
  }

  diag::Result<std::vector<Capture>, SyntaxError> captures(const Value& v) {
    std::vector<Capture> out;
    if (!v.is(Kind::Dict)) return error("`captures` is not a mapping");
    for (const auto& entry : v.as_dict()) {
      std::string_view key = entry.key.view();
      size_t group = 0;
      // At most four digits are taken, which bounds the group at 9999 and keeps the sum below from
      // overflowing. A group the expression does not have is accepted here and skipped when a
      // match is emitted.
      if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          key.size() > 4)
        return error("capture group `" + std::string(key) + "` is not a number");
      for (char c : key) group = group * 10 + size_t(c - '0');
      // A scope, or (in converted TextMate grammars) a scope with the
      // patterns that highlight the captured text.
      if (entry.value.is(Kind::Dict)) {
        Capture c{group, {}, std::nullopt};
        const Dict& d = entry.value.as_dict();
        if (const Value* s = d.get("scope"); s && s->is(Kind::Str)) c.scopes = split_scopes(s->as_str().view());
        if (const Value* p = d.get("patterns")) {
          auto r = reference(*p);
          if (!r) return lanyx_base::fail(std::move(r).error());
          c.patterns = std::move(*r);
        }
        out.push_back(std::move(c));
        continue;
      }
      if (!entry.value.is(Kind::Str)) return error("the scope of capture " + std::string(key) + " is not a string");
      out.push_back({group, split_scopes(entry.value.as_str().view()), std::nullopt});
    }
    // The highlighter appends the scopes of captures in this order. An outer group has a lower
    // number than the groups inside it, so sorting puts the outer scopes first whatever the order
    // in the file.
    std::sort(out.begin(), out.end(), [](const Capture& a, const Capture& b) { return a.group < b.group; });
    return out;
  }

  // A context name: one of ours, "scope:" another syntax's (with an
  // optional "#context"), or an inline anonymous context (a list).
  diag::Result<ContextRef, SyntaxError> reference(const Value& v) {
    if (v.is(Kind::Array)) {
      // The slot is taken before it is filled, since filling may append further inline contexts.
      // The name is not entered in `names`, so an inline context is reachable only through the
      // index returned here.
      size_t index = def_->contexts.size();
      def_->contexts.emplace_back().name = "#anonymous";
      if (auto r = fill_context(index, v, "#anonymous"); !r) return lanyx_base::fail(std::move(r).error());
      return ContextRef{false, index, {}, {}};
    }
    if (!v.is(Kind::Str)) return error("a context reference is not a string");
    std::string_view name = v.as_str().view();
    if (name.starts_with("scope:")) {
      std::string_view rest = name.substr(6);
      size_t hash = rest.find('#');
      // References to other syntaxes are kept as text and looked up in the set during
      // highlighting, so load order does not matter and a missing syntax is no error here.
      // `scope:source.js#expr` gives the scope `source.js` and the context `expr`; without `#` the
      // context is `main`.
      ContextRef ref{true, 0, std::string(rest.substr(0, hash)), "main"};
      if (hash != std::string_view::npos) ref.context = std::string(rest.substr(hash + 1));
      return ref;
    }
    auto it = def_->names.find(name);
    if (it == def_->names.end()) return error("no context named `" + std::string(name) + "`");
    return ContextRef{false, it->second, {}, {}};
  }

  // `push: a`, `push: [a, b]` or an inline context `push: [{match: ...}]`.
  diag::Result<std::vector<ContextRef>, SyntaxError> references(const Value& v) {
    std::vector<ContextRef> out;
    // Tells a list of references from an inline context by its items. `[a, b]` holds only strings
    // or lists and gives two references, pushed in order so that `b` ends on top; `[{match: ...}]`
    // holds mappings and is one anonymous context. An empty list also counts as one inline
    // context, without patterns.
    bool names = v.is(Kind::Array) && !v.as_array().empty() &&
                 std::all_of(v.as_array().begin(), v.as_array().end(),
                             [](const Value& e) { return e.is(Kind::Str) || e.is(Kind::Array); });
    if (names) {
      for (const Value& e : v.as_array()) {
        auto r = reference(e);
        if (!r) return lanyx_base::fail(std::move(r).error());
        out.push_back(std::move(*r));
      }
      return out;
    }
    auto r = reference(v);
    if (!r) return lanyx_base::fail(std::move(r).error());
    out.push_back(std::move(*r));
    return out;
  }

  // The context is passed by index and looked up anew at each use: reference() may append inline
  // contexts to the same vector, and a reference to an element held across that call could dangle.
  Ok fill_context(size_t index, const Value& v, std::string_view name) {
    if (!v.is(Kind::Array)) return error("context `" + std::string(name) + "` is not a list");
    for (const Value& item : v.as_array()) {
      if (!item.is(Kind::Dict)) return error("a pattern of context `" + std::string(name) + "` is not a mapping");
      const Dict& d = item.as_dict();
      if (auto r = refuse(d, kPatternRefused); !r) return r;
      auto scopes_of = [&](const char* key) -> Scopes {
        const Value* s = d.get(key);
        return s && s->is(Kind::Str) ? split_scopes(s->as_str().view()) : Scopes{};
      };
      // Tested for presence first, so that a later mapping without the key does not wipe a scope
      // set by an earlier one.
      if (d.get("meta_scope")) def_->contexts[index].meta_scope = scopes_of("meta_scope");
      if (d.get("meta_content_scope")) def_->contexts[index].meta_content_scope = scopes_of("meta_content_scope");
      if (const Value* p = d.get("meta_include_prototype"); p && p->is(Kind::Bool))
        def_->contexts[index].include_prototype = p->as_bool();
      // `true` drops all scopes collected from the contexts below, a number drops that many from
      // the end; negative numbers are ignored.
      if (const Value* c = d.get("clear_scopes")) {
        if (c->is(Kind::Bool))
          def_->contexts[index].clear_all = c->as_bool();
        else if (c->is(Kind::Int) && c->as_int() >= 0)
          def_->contexts[index].clear_scopes = size_t(c->as_int());
      }
      // An include takes the whole mapping: a `match` beside it is not read. The target stays a
      // reference and is expanded during highlighting, which lets contexts include each other.
      if (const Value* inc = d.get("include")) {
        auto r = reference(*inc);
        if (!r) return lanyx_base::fail(std::move(r).error());
        Pattern p;
        p.include = true;
        p.target = std::move(*r);
        def_->contexts[index].patterns.push_back(std::move(p));
        continue;
      }
      const Value* match = d.get("match");
      // A mapping with only meta keys has done its work above and adds no pattern.
      if (!match) continue;
      Pattern p;
      auto re = regex(*match, "match");
      if (!re) return lanyx_base::fail(std::move(re).error());
      p.regex = std::move(*re);
      p.scopes = scopes_of("scope");
      if (const Value* c = d.get("captures")) {
        auto r = captures(*c);
        if (!r) return lanyx_base::fail(std::move(r).error());
        p.captures = std::move(*r);
      }
      // Only one stack change is taken, in the order push, set, embed, pop: with both `push` and
      // `pop` present, `pop` has no effect.
      if (const Value* push = d.get("push")) {
        auto r = references(*push);
        if (!r) return lanyx_base::fail(std::move(r).error());
        p.op = Pattern::Op::Push;
        p.push = std::move(*r);
      } else if (const Value* set = d.get("set")) {
        auto r = references(*set);
        if (!r) return lanyx_base::fail(std::move(r).error());
        p.op = Pattern::Op::Set;
        p.push = std::move(*r);
      } else if (const Value* embed = d.get("embed")) {
        auto r = reference(*embed);
        if (!r) return lanyx_base::fail(std::move(r).error());
        const Value* escape = d.get("escape");
        if (!escape) return error("an `embed` has no `escape`");
        auto e = regex(*escape, "escape");
        if (!e) return lanyx_base::fail(std::move(e).error());
        p.op = Pattern::Op::Embed;
        p.target = std::move(*r);
        p.escape = std::move(*e);
        // An escape may refer to groups of the match that started the embed. The highlighter then
        // puts their escaped text in place of `\1` to `\9` and compiles the result separately.
        p.escape->backrefs = has_backrefs(p.escape->source);
        p.embed_scopes = scopes_of("embed_scope");
        if (const Value* c = d.get("escape_captures")) {
          auto ec = captures(*c);
          if (!ec) return lanyx_base::fail(std::move(ec).error());
          p.escape_captures = std::move(*ec);
        }
      } else if (const Value* pop = d.get("pop")) {
        // `true` pops one context and a positive number that many, capped at 65536; the
        // highlighter further limits it so that the bottom context stays.
        if (pop->is(Kind::Bool) && pop->as_bool())
          p.pop = 1;
        else if (pop->is(Kind::Int) && pop->as_int() > 0)
          p.pop = size_t(std::min<int64_t>(pop->as_int(), 1 << 16));
        if (p.pop) {
          p.op = Pattern::Op::Pop;
          // In a pop pattern `\1` means a group of the match that pushed the context: if that
          // group caught `EOT`, `^\1$` is searched as `^EOT$`. For patterns that do not pop the
          // flag is not set here, so `\1` keeps its usual meaning of the expression's own group.
          p.regex->backrefs = has_backrefs(p.regex->source);
        }
      }
      def_->contexts[index].patterns.push_back(std::move(p));
    }
    return std::monostate{};
  }

  // Set for the duration of `run`, where the shared pointer keeps the definition alive.
  SyntaxDef* def_ = nullptr;
  // The transparent comparison lets expand() look up a string view without building a string.
  std::map<std::string, std::string, std::less<>> variables_;
  std::optional<Refused> refused_;
};

}  // namespace

// `anchored` is computed from the member, because the parameter has been moved from by then. This
// relies on `source` being declared before `anchored` in the class.
Regex::Regex(std::string s) : source(std::move(s)), anchored(has_anchor(source)) {}
Regex::~Regex() {
  if (re_) onig_free(re_);
}

// Returns an expression the caller has to free with onig_free, or null with the reason in `error`,
// which must not be null.
OnigRegex compile_regex(const std::string& source, std::string* error) {
  static std::once_flag init;
  std::call_once(init, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
  OnigRegex re = nullptr;
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  // With the capture option, plain groups are numbered even when the expression also has named
  // ones; Oniguruma would otherwise not capture them, and the capture numbers of a syntax would
  // miss.
  int r = onig_new(&re, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8,
                   ONIG_SYNTAX_ONIGURUMA, &info);
  if (r == ONIG_NORMAL) return re;
  OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
  // `info` can point into the pattern for the part at fault, so the message is made while `source`
  // is still there.
  onig_error_code_to_str(text, r, &info);
  *error = reinterpret_cast<const char*>(text);
  return nullptr;
}

OnigRegex Regex::compiled(std::string* error) const {
  // Compiled at most once, even when several threads share the syntax. A failure is remembered as
  // well, so later calls return null with the same message and do not try again.
  std::call_once(once_, [&] { re_ = compile_regex(source, &error_); });
  if (!re_ && error) *error = error_;
  return re_;
}

// Runs of blanks count as one separator and give no empty scopes; blank text gives an empty list.
Scopes split_scopes(std::string_view text) {
  Scopes out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n') ++j;
    if (j > i) out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

diag::Result<SyntaxRef, SyntaxError> syntax_from_tree(const Value& tree) { return Loader().run(tree); }

diag::Result<SyntaxRef, SyntaxError> load_syntax(std::string_view yaml) {
  auto tree = loading::yaml_decode({reinterpret_cast<const uint8_t*>(yaml.data()), yaml.size()});
  if (!tree) {
    // The reader's own description, without its "failed to parse YAML" frame.
    const loading::LoadError& e = tree.error();
    std::string_view text = e.message;
    constexpr std::string_view kFrame = "failed to parse YAML (";
    if (text.starts_with(kFrame) && text.ends_with(")"))
      text = text.substr(kFrame.size(), text.size() - kFrame.size() - 1);
    SyntaxError out{std::string(text), std::nullopt};
    // The mark is set only if the reader knows both the offset and the line and column.
    if (e.pos.has_range() && e.pos.has_line_col()) out.mark = SyntaxError::Mark{e.pos.start, e.pos.line, e.pos.col};
    return lanyx_base::fail(std::move(out));
  }
  // Kept as a named object because the refused key is read from it after `run`. The mapping it
  // points to lies in `tree`, which is alive until the end of this function.
  Loader loader;
  auto syntax = loader.run(*tree);
  if (!syntax && loader.refused()) {
    // A refused key is placed where it stands in the text.
    std::vector<Step> path;
    if (path_to(*tree, loader.refused()->where, path))
      syntax.error().mark = key_mark(yaml, path, loader.refused()->key);
  }
  return syntax;
}

const std::string& syntax_name(const SyntaxDef& s) { return s.name; }
const std::vector<std::string>& syntax_extensions(const SyntaxDef& s) { return s.extensions; }
const std::string& syntax_scope(const SyntaxDef& s) { return s.scope; }

// Searches from the back, so of two syntaxes with the same extension the one added later wins. The
// pointer refers to a syntax the set holds.
const SyntaxDef* SyntaxSet::find_by_extension(std::string_view ext) const {
  for (auto it = syntaxes_.rbegin(); it != syntaxes_.rend(); ++it)
    for (const std::string& e : (*it)->extensions)
      if (ascii_ieq(e, ext)) return it->get();
  return nullptr;
}

const SyntaxDef* SyntaxSet::find_by_name(std::string_view name) const {
  for (auto it = syntaxes_.rbegin(); it != syntaxes_.rend(); ++it)
    if (ascii_ieq((*it)->name, name)) return it->get();
  return nullptr;
}

// Compares exactly, unlike the lookups by name and extension. The highlighter resolves `scope:`
// references through it, so a later syntax with the same scope also replaces the earlier one where
// others include or embed it.
const SyntaxDef* SyntaxSet::find_by_scope(std::string_view scope) const {
  for (auto it = syntaxes_.rbegin(); it != syntaxes_.rend(); ++it)
    if ((*it)->scope == scope) return it->get();
  return nullptr;
}

}  // namespace lanyx_library::text::grammar
