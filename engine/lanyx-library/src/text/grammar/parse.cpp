// The line highlighter: the context stack carried from line to line, the
// search for the leftmost pattern of the current context, the stack changes
// of a match and the scopes of every piece.
//
// A line is searched with a line feed after it, as the definitions expect
// (many end a context at "\n" or "$"); the pieces stop at the line's end.
#include <chrono>
#include <unordered_map>

#include "syntax.hpp"

namespace lanyx_library::text::grammar {

namespace {

struct RegionOwner {
  OnigRegion* r = onig_region_new();
  ~RegionOwner() { onig_region_free(r, 1); }
  RegionOwner() = default;
  RegionOwner(const RegionOwner&) = delete;
  RegionOwner& operator=(const RegionOwner&) = delete;
};

struct MatchParam {
  OnigMatchParam* p = onig_new_match_param();
  MatchParam() {
    onig_initialize_match_param(p);
    onig_set_retry_limit_in_match_of_match_param(p, kRetryLimit);
    onig_set_retry_limit_in_search_of_match_param(p, kRetryLimit);
  }
  ~MatchParam() { onig_free_match_param(p); }
  MatchParam(const MatchParam&) = delete;
  MatchParam& operator=(const MatchParam&) = delete;
};

// Group bounds of one match: (start, end) per group, -1 when unset.
using Groups = std::vector<std::pair<int, int>>;

std::string escape_regex(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}-#/ \t").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

struct OwnedRegex {
  OnigRegex re = nullptr;
  std::string error;
  ~OwnedRegex() {
    if (re) onig_free(re);
  }
};

}  // namespace

// One context on the stack.
struct Frame {
  const SyntaxDef* syntax = nullptr;
  size_t context = 0;
  // A syntax's own scope, on the first context it brings.
  std::optional<std::string> base_scope;
  // The texts of the groups of the match that pushed this context, for the
  // patterns that refer to them.
  std::shared_ptr<const std::vector<std::string>> captures;
  // Set on an embedded context: the pattern that ends it.
  const Pattern* embed = nullptr;
  const SyntaxDef* embed_syntax = nullptr;
  // Where `\G` matched in the context below when this one was pushed, given
  // back when this one pops; only on the line it was pushed on.
  size_t below_anchor = std::string::npos;

  const Context& ctx() const { return syntax->contexts[context]; }
};

struct LineHighlighter::State {
  std::vector<Frame> frames;
  // Flattened pattern lists per context (includes and the prototype
  // expanded), with the syntax each pattern belongs to.
  std::unordered_map<const Context*, std::vector<std::pair<const Pattern*, const SyntaxDef*>>> flat;
  // Patterns compiled against the captures of their pushed context.
  std::unordered_map<std::string, std::unique_ptr<OwnedRegex>> substituted;
  MatchParam param;
  RegionOwner region;
};

namespace {

class LineRun {
 public:
  LineRun(const SyntaxSet& set, const Theme& theme, LineHighlighter::State& st, std::string_view line,
          LineHighlighter::Pieces& pieces)
      : set_(set),
        theme_(theme),
        st_(st),
        frames_(st.frames),
        line_(line),
        text_(std::string(line) + "\n"),
        pieces_(pieces),
        deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kLineTimeLimitMs)) {
    // Anchors are positions on the line they were set on.
    for (Frame& f : frames_) f.below_anchor = std::string::npos;
  }

  // A run over the text of one capture, up to its end, with its own stack.
  LineRun(const LineRun& parent, std::vector<Frame>& frames, Scopes base, size_t end)
      : set_(parent.set_),
        theme_(parent.theme_),
        st_(parent.st_),
        frames_(frames),
        base_(std::move(base)),
        line_(parent.line_),
        text_(parent.text_.substr(0, end)),
        pieces_(parent.pieces_),
        deadline_(parent.deadline_),
        depth_(parent.depth_ + 1) {}

  diag::StrResult<std::monostate> run(size_t pos = 0) {
    size_t steps = 0;
    size_t stalled_at = std::string::npos, stalls = 0;
    while (pos < text_.size()) {
      if (++steps > kLineStepLimit) return fail("the line takes too many steps");
      if ((steps & 15) == 0 && std::chrono::steady_clock::now() > deadline_) return fail("the line takes too long");
      Found best;
      if (auto r = search(pos, best); !r) return fail(std::move(r).error());
      if (!best.pattern) {
        emit(pos, text_.size(), scopes());
        break;
      }
      auto [start, end] = best.groups[0];
      if (size_t(start) > pos) emit(pos, size_t(start), scopes());
      // A match that consumes nothing at the same place again and again
      // (pushes and pops without progress) gives up on one character.
      if (size_t(end) == size_t(start)) {
        if (stalled_at == size_t(start))
          ++stalls;
        else
          stalled_at = size_t(start), stalls = 1;
        if (stalls > 64 || (best.pattern->op == Pattern::Op::None && !best.escape)) {
          size_t next = size_t(start) + 1;
          while (next < text_.size() && (uint8_t(text_[next]) & 0xC0) == 0x80) ++next;
          emit(size_t(start), next, scopes());
          pos = next;
          continue;
        }
      }
      if (auto r = apply(best); !r) return fail(std::move(r).error());
      pos = size_t(end);
    }
    return std::monostate{};
  }

 private:
  struct Found {
    const Pattern* pattern = nullptr;
    const SyntaxDef* syntax = nullptr;
    bool escape = false;
    size_t frame = 0;  // the embed frame of an escape
    Groups groups;
  };

  static lanyx_base::Unexpected<std::string> fail(std::string s) {
    return lanyx_base::Unexpected<std::string>{std::move(s)};
  }

  const Frame& top() const { return frames_.back(); }

  // The scopes over text between matches.
  Scopes scopes(size_t frames = std::string::npos, bool top_content = true) const {
    Scopes out = base_;
    size_t n = std::min(frames, frames_.size());
    for (size_t i = 0; i < n; ++i) {
      const Frame& f = frames_[i];
      const Context& c = f.ctx();
      if (c.clear_all)
        out.clear();
      else
        out.resize(out.size() - std::min(out.size(), c.clear_scopes));
      if (f.base_scope) out.push_back(*f.base_scope);
      if (f.embed) out.insert(out.end(), f.embed->embed_scopes.begin(), f.embed->embed_scopes.end());
      out.insert(out.end(), c.meta_scope.begin(), c.meta_scope.end());
      if (top_content || i + 1 < n) out.insert(out.end(), c.meta_content_scope.begin(), c.meta_content_scope.end());
    }
    return out;
  }

  const Context* resolve(const ContextRef& ref, const SyntaxDef& from, const SyntaxDef** syntax) const {
    if (!ref.by_scope) {
      *syntax = &from;
      return &from.contexts[ref.index];
    }
    const SyntaxDef* other = set_.find_by_scope(ref.scope);
    if (!other) return nullptr;
    auto it = other->names.find(ref.context);
    if (it == other->names.end()) return nullptr;
    *syntax = other;
    return &other->contexts[it->second];
  }

  void flatten(const Context& c, const SyntaxDef& syntax, std::vector<std::pair<const Pattern*, const SyntaxDef*>>& out,
               std::vector<const Context*>& seen) {
    if (std::find(seen.begin(), seen.end(), &c) != seen.end() || seen.size() > 64) return;
    seen.push_back(&c);
    for (const Pattern& p : c.patterns) {
      if (!p.include) {
        out.emplace_back(&p, &syntax);
        continue;
      }
      const SyntaxDef* inner = nullptr;
      if (const Context* ic = resolve(p.target, syntax, &inner)) flatten(*ic, *inner, out, seen);
    }
    seen.pop_back();
  }

  const std::vector<std::pair<const Pattern*, const SyntaxDef*>>& patterns(const Frame& f) {
    const Context& c = f.ctx();
    auto it = st_.flat.find(&c);
    if (it != st_.flat.end()) return it->second;
    std::vector<std::pair<const Pattern*, const SyntaxDef*>> out;
    std::vector<const Context*> seen;
    if (c.include_prototype && f.syntax->prototype)
      flatten(f.syntax->contexts[*f.syntax->prototype], *f.syntax, out, seen);
    flatten(c, *f.syntax, out, seen);
    return st_.flat.emplace(&c, std::move(out)).first->second;
  }

  // The compiled form of `re` for the frame that holds it.
  diag::StrResult<OnigRegex> compiled(const Regex& re, const Frame& f) {
    std::string error;
    if (!re.backrefs || !f.captures) {
      OnigRegex r = re.compiled(&error);
      if (!r) return fail("invalid regular expression: " + error);
      return r;
    }
    std::string source;
    for (size_t i = 0; i < re.source.size(); ++i) {
      char c = re.source[i];
      if (c == '\\' && i + 1 < re.source.size()) {
        char d = re.source[i + 1];
        if (d >= '1' && d <= '9') {
          size_t g = size_t(d - '0');
          if (g < f.captures->size()) source += escape_regex((*f.captures)[g]);
          ++i;
          continue;
        }
        source += c;
        source += d;
        ++i;
        continue;
      }
      source += c;
    }
    auto it = st_.substituted.find(source);
    if (it == st_.substituted.end()) {
      auto owned = std::make_unique<OwnedRegex>();
      owned->re = compile_regex(source, &owned->error);
      it = st_.substituted.emplace(source, std::move(owned)).first;
    }
    if (!it->second->re) return fail("invalid regular expression: " + it->second->error);
    return it->second->re;
  }

  // The leftmost match of `re` from `pos`; false when there is none.
  diag::StrResult<bool> find(OnigRegex re, bool anchored, size_t pos, Groups& out) {
    auto key = std::make_pair(re, pos);
    if (!anchored) {
      if (auto it = cache_.find(re); it != cache_.end() && it->second.from <= pos) {
        if (!it->second.found) return false;
        if (size_t(it->second.groups[0].first) >= pos) {
          out = it->second.groups;
          return true;
        }
      }
    }
    (void)key;
    const auto* s = reinterpret_cast<const OnigUChar*>(text_.data());
    const auto* e = s + text_.size();
    // `\G` matches only where the match that pushed the current context
    // ended, not wherever a search happens to start: a context that pops
    // must not let the same rule begin again right behind it.
    OnigOptionType options = anchored && pos != anchor_ ? ONIG_OPTION_NOT_BEGIN_POSITION : ONIG_OPTION_NONE;
    int r = onig_search_with_param(re, s, e, s + pos, e, st_.region.r, options, st_.param.p);
    if (r == ONIG_MISMATCH) {
      if (!anchored) cache_[re] = Cached{pos, false, {}};
      return false;
    }
    if (r < 0) {
      OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
      onig_error_code_to_str(text, r);
      return fail(std::string("the search failed: ") + reinterpret_cast<const char*>(text));
    }
    out.clear();
    for (int i = 0; i < st_.region.r->num_regs; ++i) out.emplace_back(st_.region.r->beg[i], st_.region.r->end[i]);
    if (!anchored) cache_[re] = Cached{pos, true, out};
    return true;
  }

  diag::StrResult<std::monostate> search(size_t pos, Found& best) {
    auto consider = [&](const Regex& re, const Frame& f, auto&& take) -> diag::StrResult<std::monostate> {
      auto compiled_re = compiled(re, f);
      if (!compiled_re) return fail(std::move(compiled_re).error());
      Groups g;
      auto hit = find(*compiled_re, re.anchored, pos, g);
      if (!hit) return fail(std::move(hit).error());
      if (*hit && (!best.pattern || g[0].first < best.groups[0].first)) take(std::move(g));
      return std::monostate{};
    };
    // Escapes of embedded contexts come before every pattern inside them.
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (!f.embed) continue;
      auto r = consider(*f.embed->escape, f, [&](Groups g) {
        best = Found{f.embed, f.embed_syntax, true, i, std::move(g)};
      });
      if (!r) return r;
      if (best.pattern && size_t(best.groups[0].first) == pos) return std::monostate{};
    }
    const Frame& f = top();
    for (const auto& candidate : patterns(f)) {
      // Named apart from the pair: clang before 16 captures no structured binding.
      const auto& p = std::get<0>(candidate);
      const auto& syntax = std::get<1>(candidate);
      auto r = consider(*p->regex, f, [&](Groups g) { best = Found{p, syntax, false, 0, std::move(g)}; });
      if (!r) return r;
      if (best.pattern && size_t(best.groups[0].first) == pos) break;
    }
    return std::monostate{};
  }

  // The pieces of a match: its scopes over the whole match and each
  // capture's over its group, nested groups on top of their outer ones. A
  // capture with patterns of its own is highlighted by them instead.
  diag::StrResult<std::monostate> emit_match(const Groups& g, const Scopes& base, const std::vector<Capture>& captures,
                                             const SyntaxDef& syntax) {
    size_t start = size_t(g[0].first), end = size_t(g[0].second);
    if (start == end) return std::monostate{};
    auto bounds = [&](const Capture& c) -> std::optional<std::pair<size_t, size_t>> {
      if (c.group >= g.size() || g[c.group].first < 0 || g[c.group].first >= g[c.group].second) return std::nullopt;
      return std::pair{size_t(g[c.group].first), size_t(g[c.group].second)};
    };
    std::vector<size_t> cuts{start, end};
    for (const Capture& c : captures)
      if (auto b = bounds(c)) {
        cuts.push_back(b->first);
        cuts.push_back(b->second);
      }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    size_t skip_to = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      size_t a = cuts[i], b = cuts[i + 1];
      if (a < start || b > end || a < skip_to) continue;
      Scopes s = base;
      const Capture* nested = nullptr;
      for (const Capture& c : captures) {
        auto cb = bounds(c);
        if (!cb || cb->first > a || b > cb->second) continue;
        s.insert(s.end(), c.scopes.begin(), c.scopes.end());
        if (c.patterns && depth_ < 8) {
          nested = &c;
          break;
        }
      }
      if (!nested) {
        emit(a, b, std::move(s));
        continue;
      }
      auto cb = *bounds(*nested);
      const SyntaxDef* inner = nullptr;
      const Context* ctx = resolve(*nested->patterns, syntax, &inner);
      if (!ctx) {
        emit(cb.first, cb.second, std::move(s));
      } else {
        std::vector<Frame> frames(1);
        frames[0].syntax = inner;
        frames[0].context = size_t(ctx - inner->contexts.data());
        LineRun sub(*this, frames, std::move(s), cb.second);
        if (auto r = sub.run(cb.first); !r) return r;
      }
      skip_to = cb.second;
    }
    return std::monostate{};
  }

  std::shared_ptr<const std::vector<std::string>> capture_texts(const Groups& g) const {
    auto out = std::make_shared<std::vector<std::string>>();
    for (const auto& [a, b] : g) out->push_back(a >= 0 ? text_.substr(size_t(a), size_t(b - a)) : std::string());
    return out;
  }

  diag::StrResult<std::monostate> push_refs(const std::vector<ContextRef>& refs, const SyntaxDef& from,
                                            const Groups& g) {
    auto captures = capture_texts(g);
    for (const ContextRef& ref : refs) {
      const SyntaxDef* syntax = nullptr;
      const Context* c = resolve(ref, from, &syntax);
      if (!c) continue;
      if (frames_.size() >= kStackLimit) return fail("the context stack is too deep");
      Frame f;
      f.syntax = syntax;
      f.context = size_t(c - syntax->contexts.data());
      if (syntax != &from && ref.by_scope) f.base_scope = syntax->scope;
      f.captures = captures;
      frames_.push_back(std::move(f));
    }
    return std::monostate{};
  }

  diag::StrResult<std::monostate> apply(const Found& m) {
    const Pattern& p = *m.pattern;
    if (m.escape) {
      anchor_ = frames_[m.frame].below_anchor;
      frames_.resize(m.frame);
      Scopes base = scopes();
      return emit_match(m.groups, base, p.escape_captures, *m.syntax);
    }
    switch (p.op) {
      case Pattern::Op::None: {
        Scopes base = scopes();
        base.insert(base.end(), p.scopes.begin(), p.scopes.end());
        return emit_match(m.groups, base, p.captures, *m.syntax);
      }
      case Pattern::Op::Pop: {
        Scopes base = scopes(std::string::npos, false);
        base.insert(base.end(), p.scopes.begin(), p.scopes.end());
        if (auto r = emit_match(m.groups, base, p.captures, *m.syntax); !r) return r;
        // The bottom context is never popped.
        size_t n = std::min(p.pop, frames_.size() - 1);
        if (n) anchor_ = frames_[frames_.size() - n].below_anchor;
        frames_.resize(frames_.size() - n);
        return std::monostate{};
      }
      case Pattern::Op::Push:
      case Pattern::Op::Set: {
        if (p.op == Pattern::Op::Set && frames_.size() > 1) {
          anchor_ = frames_.back().below_anchor;
          frames_.pop_back();
        }
        size_t below = frames_.size();
        if (auto r = push_refs(p.push, *m.syntax, m.groups); !r) return r;
        for (size_t i = below; i < frames_.size(); ++i) frames_[i].below_anchor = anchor_;
        anchor_ = size_t(m.groups[0].second);
        Scopes base = scopes(below);
        for (size_t i = below; i < frames_.size(); ++i) {
          const Context& c = frames_[i].ctx();
          if (frames_[i].base_scope) base.push_back(*frames_[i].base_scope);
          base.insert(base.end(), c.meta_scope.begin(), c.meta_scope.end());
        }
        base.insert(base.end(), p.scopes.begin(), p.scopes.end());
        return emit_match(m.groups, base, p.captures, *m.syntax);
      }
      case Pattern::Op::Embed: {
        Scopes base = scopes();
        base.insert(base.end(), p.scopes.begin(), p.scopes.end());
        if (auto r = emit_match(m.groups, base, p.captures, *m.syntax); !r) return r;
        const SyntaxDef* syntax = nullptr;
        const Context* c = resolve(p.target, *m.syntax, &syntax);
        if (frames_.size() >= kStackLimit) return fail("the context stack is too deep");
        Frame f;
        f.embed = &p;
        f.embed_syntax = m.syntax;
        f.below_anchor = anchor_;
        anchor_ = size_t(m.groups[0].second);
        f.captures = capture_texts(m.groups);
        if (c) {
          f.syntax = syntax;
          f.context = size_t(c - syntax->contexts.data());
          if (syntax != m.syntax) f.base_scope = syntax->scope;
        } else {
          // An embedded syntax the set lacks: its text stays unstyled up to
          // the escape.
          static const SyntaxDef empty = [] {
            SyntaxDef d;
            d.contexts.emplace_back().name = "main";
            return d;
          }();
          f.syntax = &empty;
          f.context = 0;
        }
        frames_.push_back(std::move(f));
        return std::monostate{};
      }
    }
    return std::monostate{};
  }

  void emit(size_t a, size_t b, Scopes s) {
    b = std::min(b, line_.size());
    if (a >= b) return;
    PieceStyle style = style_for(theme_, s);
    if (!pieces_.empty() && pieces_.back().first == style &&
        pieces_.back().second.data() + pieces_.back().second.size() == line_.data() + a) {
      pieces_.back().second = line_.substr(size_t(pieces_.back().second.data() - line_.data()),
                                           b - size_t(pieces_.back().second.data() - line_.data()));
      return;
    }
    pieces_.emplace_back(style, line_.substr(a, b - a));
  }

  struct Cached {
    size_t from = 0;
    bool found = false;
    Groups groups;
  };

  const SyntaxSet& set_;
  const Theme& theme_;
  LineHighlighter::State& st_;
  std::vector<Frame>& frames_;
  // Scopes under every piece of a capture's run.
  Scopes base_;
  std::string_view line_;
  std::string text_;
  LineHighlighter::Pieces& pieces_;
  std::chrono::steady_clock::time_point deadline_;
  size_t depth_ = 0;
  // Where `\G` matches on this line: the end of the match that pushed the
  // current context, if that was on this line.
  size_t anchor_ = std::string::npos;
  std::unordered_map<OnigRegex, Cached> cache_;
};

}  // namespace

LineHighlighter::LineHighlighter(const SyntaxSet& set, const SyntaxDef& syntax, const Theme& theme)
    : set_(set), theme_(theme), state_(std::make_unique<State>()) {
  Frame f;
  f.syntax = &syntax;
  f.context = syntax.main;
  f.base_scope = syntax.scope;
  state_->frames.push_back(std::move(f));
}

LineHighlighter::~LineHighlighter() = default;

diag::StrResult<LineHighlighter::Pieces> LineHighlighter::highlight(std::string_view line) {
  std::vector<Frame> before = state_->frames;
  Pieces pieces;
  auto out = LineRun(set_, theme_, *state_, line, pieces).run();
  if (!out) {
    state_->frames = std::move(before);
    return lanyx_base::Unexpected<std::string>{std::move(out).error()};
  }
  return pieces;
}

}  // namespace lanyx_library::text::grammar
