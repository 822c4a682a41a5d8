// The drawing's side of the tag state: replaying the builder's events at
// markers and group items, artifacts, bounding boxes, and the text runs with
// their resolved attributes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/deco.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_utils/hash.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

namespace ltext = lanyx_library::text;
namespace vis = lanyx_library::visualize;
using lanyx_library::diag::DiagSpan;

// A paint that is not a plain colour gives nothing, and the callers then leave the colour unset.
std::optional<Rgb> solid_rgb(const vis::Paint& paint) {
  const auto* c = std::get_if<fnd::Color>(&paint.paint);
  if (!c) return std::nullopt;
  vis::ProcessColor rgb = c->to_rgb();
  return Rgb{vis::unit_to_byte(rgb[0]), vis::unit_to_byte(rgb[1]), vis::unit_to_byte(rgb[2])};
}

// Channels become fractions with at most four decimals and no trailing zeros: 255, 128, 0 gives [1
// 0.502 0]. The decimal point stops the stripping of zeros, so 0.0000 shrinks to "0." and then to
// "0", never to an empty string.
std::string rgb_syntax(const Rgb& c) {
  auto f = [](uint8_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v / 255.0);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  };
  return "[" + f(c.r) + " " + f(c.g) + " " + f(c.b) + "]";
}

// The pointer leads into the top traversal scope, so it must not be kept across calls that push or
// pop scopes or close the artifact.
const OpenArtifact* open_artifact(const Tags& t) {
  return t.traversal.back().artifact ? &*t.traversal.back().artifact : nullptr;
}

w::ArtifactTag artifact_tag(const Group& g, const DrawEnv& env) {
  w::ArtifactTag tag{g.artifact, std::nullopt};
  // With no page box to give, the type falls back to Other, so a 1.7 file gets no Background
  // artifact without a box. Other versions keep the type and get no box.
  if (g.artifact == w::ArtifactType::Background && env.version == w::PdfVersion::Pdf17) {
    // PDF 1.7 wants a box on background artifacts.
    if (env.page_box)
      tag.bbox = env.page_box;
    else
      tag.type = w::ArtifactType::Other;
  }
  return tag;
}

namespace {

// The drawing enters a group at a start marker.
void enter(Tags& t, w::Surface& surface, const DrawEnv& env, uint32_t id) {
  TraversalState& ts = t.traversal.back();
  const Group& g = t.groups[id];
  // An artifact within an open artifact starts nothing: its content already belongs to the outer
  // one's marked content.
  if (g.kind == GroupKind::Artifact && !ts.artifact) {
    ts.artifact = OpenArtifact{id, artifact_tag(g, env)};
    surface.start_marked(ts.artifact->tag);
  }
  // The innermost box stays last in the list, which extend_bbox relies on.
  if (g.bbox != kNone) ts.bbox_ids.push_back(g.bbox);
  if (g.kind == GroupKind::TextAttr) {
    ts.text_attrs.attrs.emplace_back(id, g.attr);
    // The cached attributes describe the stack before this push. record_text notices a new font or
    // size by its key, but not a changed stack, so the cache is emptied here.
    ts.text_attrs.resolved.reset();
  }
}

// Reopens a chain of groups (innermost first) in the current scope, outer
// ones first.
void reopen(Tags& t, w::Surface& surface, const DrawEnv& env, const std::vector<uint32_t>& chain) {
  TraversalState& ts = t.traversal.back();
  std::optional<uint32_t> artifact;
  // The chain comes innermost first while the scope's lists keep the innermost last, so it is
  // walked from the back. The first artifact met is thus the outermost, and that is the one
  // opened.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Group& g = t.groups[*it];
    if (g.bbox != kNone) ts.bbox_ids.push_back(g.bbox);
    if (g.kind == GroupKind::TextAttr) {
      ts.text_attrs.attrs.emplace_back(*it, g.attr);
      ts.text_attrs.resolved.reset();
    }
    if (g.kind == GroupKind::Artifact && !artifact) artifact = *it;
  }
  if (artifact && !ts.artifact) {
    ts.artifact = OpenArtifact{*artifact, artifact_tag(t.groups[*artifact], env)};
    surface.start_marked(ts.artifact->tag);
  }
}

// Advances the event cursor: (previous group, next group).
std::pair<uint32_t, uint32_t> advance(Tags& t) {
  // The events hold one entry for the state before the first marker, so a step always has a
  // previous group. The drawing must step once per recorded marker, in the builder's order; one
  // step too many makes at() throw.
  uint32_t prev = t.events.at(t.event_cursor);
  t.event_cursor += 1;
  return {prev, t.events.at(t.event_cursor)};
}

}  // namespace

void on_marker(Tags& t, w::Surface& surface, const DrawEnv& env, bool start) {
  auto [prev, next] = advance(t);
  // The marker changed no group, but the cursor has moved all the same, which keeps later markers
  // in step with their events.
  if (next == prev) return;
  // The position is compared after the advance, so it names the event behind this marker. The
  // cursor moves on only at a match, hence breaks are taken in the order of their positions.
  if (t.break_cursor < t.breaks.size() && t.breaks[t.break_cursor].position == t.event_cursor) {
    Break b = t.breaks[t.break_cursor++];
    // The groups open above the common ancestor of both sides close, and
    // those down to the next group reopen. The recorded counts say the same
    // for simple splits; the tree itself also holds when several splits
    // met at one marker.
    std::vector<uint32_t> up;
    for (uint32_t g = next; g != kNone; g = t.groups[g].parent) up.push_back(g);
    std::vector<uint32_t> closing;
    uint32_t g = prev;
    // Climbs from the previous group until it meets an ancestor of the next one. If C in B in A is
    // left for D in E in A, then C and B close, and E and D reopen, while A stays untouched.
    while (g != kNone && std::find(up.begin(), up.end(), g) == up.end()) {
      closing.push_back(g);
      g = t.groups[g].parent;
    }
    std::vector<uint32_t> opening;
    if (g != kNone) {
      for (uint32_t o : up) {
        if (o == g) break;
        opening.push_back(o);
      }
    } else {
      // Without a common ancestor both chains run up to the top, so the recorded counts limit
      // them. Both are innermost first, so the innermost groups are the ones kept.
      closing.assign(closing.begin(), closing.begin() + std::min<size_t>(closing.size(), b.close));
      for (size_t i = 0; i < up.size() && i < b.reopen; ++i) opening.push_back(up[i]);
    }
    // Closing comes first, because reopen starts an artifact only when the scope holds none.
    for (uint32_t c : closing) close_group(t, surface, c);
    if (!opening.empty()) reopen(t, surface, env, opening);
    return;
  }
  // At an end marker the group before it closes; at a start marker the group after it opens.
  if (!start) {
    close_group(t, surface, prev);
    return;
  }
  enter(t, surface, env, next);
}

// Gives the item's content a scope of its own, built from the ancestors of the group it belongs to
// and not from the scope around it. exit_group_item removes that scope again.
void enter_group_item(Tags& t, w::Surface& surface, const DrawEnv& env) {
  auto [prev, next] = advance(t);
  if (next == prev) return;
  // The surrounding artifact is only suspended: its scope keeps the tag, and exit_group_item
  // starts the marked content again.
  if (t.traversal.back().artifact) surface.end_marked();
  TraversalState fresh;
  std::optional<uint32_t> artifact;
  for (uint32_t g = next; g != kNone; g = t.groups[g].parent) {
    const Group& grp = t.groups[g];
    // The walk goes upwards, so inserting at the front leaves the innermost entry last, the same
    // order that enter produces.
    if (grp.bbox != kNone) fresh.bbox_ids.insert(fresh.bbox_ids.begin(), grp.bbox);
    if (grp.kind == GroupKind::TextAttr) fresh.text_attrs.attrs.insert(fresh.text_attrs.attrs.begin(), {g, grp.attr});
    // The outermost artifact ancestor wins.
    if (grp.kind == GroupKind::Artifact) artifact = g;
  }
  if (artifact) {
    fresh.artifact = OpenArtifact{*artifact, artifact_tag(t.groups[*artifact], env)};
    surface.start_marked(fresh.artifact->tag);
  }
  t.traversal.push_back(std::move(fresh));
}

void exit_group_item(Tags& t, w::Surface& surface) {
  auto [prev, next] = advance(t);
  if (next == prev) return;
  uint32_t g = prev;
  // An exit recorded for this position names the group to close in place of the previous one. As
  // with breaks, the position is compared after the advance and entries are used up in order.
  if (t.exit_cursor < t.exits.size() && t.exits[t.exit_cursor].first == t.event_cursor) {
    g = t.exits[t.exit_cursor].second;
    t.exit_cursor += 1;
  }
  close_group(t, surface, g);
  // An artifact still open after the close came from further up the item's ancestors, so its
  // marked content has to end with the scope.
  if (t.traversal.back().artifact) surface.end_marked();
  // The bottom scope stays, as the other functions read traversal.back() without a check.
  if (t.traversal.size() > 1) t.traversal.pop_back();
  // Resumes the artifact that enter_group_item suspended, as a new marked-content sequence with
  // the same tag.
  if (const auto& a = t.traversal.back().artifact) surface.start_marked(a->tag);
}

// Only the innermost open box of the scope grows. Without a page or an open box the call does
// nothing.
void extend_bbox(Tags& t, std::optional<uint32_t> page, const std::array<layout::Point, 4>& corners) {
  const auto& ids = t.traversal.back().bbox_ids;
  if (ids.empty() || !page) return;
  t.ctx.bboxes[ids.back()].extend(*page, corners);
}

// Meant to be called from the innermost decoration outwards with the same deco and set_by: the
// first call fixes kind, colour and thickness, and later ones only check for a conflict. A
// different kind is an error under PDF/UA alone, reported once at the element that set the
// decoration.
void compute_deco(std::optional<ResolvedTextDeco>& deco, std::optional<SourceDiagnostic>& error, bool pdf_ua,
                  const fnd::Content& elem, DecoKind kind, const std::optional<vis::Stroke<layout::Length>>& stroke,
                  layout::Abs size, Span* set_by) {
  if (!deco) {
    ResolvedTextDeco d;
    d.kind = kind;
    if (stroke && stroke->paint.is_custom()) d.color = solid_rgb(stroke->paint.custom_value());
    if (stroke && stroke->thickness.is_custom()) {
      const layout::Length& l = stroke->thickness.custom_value();
      // The em part is taken at the text size and added to the absolute part: 0.05em + 1pt at 10pt
      // gives 1.5. An em part that is not finite counts as 0, so the absolute part survives.
      double rel = l.em.at(size).to_pt();
      if (!std::isfinite(rel)) rel = 0;
      double v = rel + l.abs.to_pt();
      d.thickness = std::isnan(v) ? 0.f : static_cast<float>(v);
    }
    deco = d;
    *set_by = elem.span();
    return;
  }
  if (deco->kind != kind && !error && pdf_ua) {
    error = SourceDiagnostic::error(DiagSpan(*set_by), "PDF/UA-1 error: cannot combine underline, overline, or strike");
  }
}

namespace {

// A NaN would not even equal itself, so ResolvedTextAttrs::same would fail and push_text could not
// join equal runs.
float finite_pt(layout::Abs a) {
  double v = a.to_pt();
  return std::isfinite(v) ? static_cast<float>(v) : 0.f;
}

// The attributes of a run from the text attributes around it, innermost
// first.
ResolvedTextAttrs resolve_attrs(const Tags& t, const TextAttrs& ta, const ltext::TextItem& item, bool pdf_ua,
                                std::optional<SourceDiagnostic>& error) {
  static const fnd::StyleChain kEmpty;
  ResolvedTextAttrs r;
  bool script = false, highlight = false;
  Span deco_span = Span::detached();
  layout::Abs s = item.size();
  // The attributes are stored outermost first, so walking backwards lets the innermost script,
  // highlight and decoration win. Strong and emph simply add up.
  for (auto it = ta.attrs.rbegin(); it != ta.attrs.rend(); ++it) {
    const fnd::Content& e = t.groups[it->first].elem;
    switch (it->second) {
      case TextAttrKind::Strong:
        r.strong = true;
        break;
      case TextAttrKind::Emph:
        r.emph = true;
        break;
      case TextAttrKind::Super:
      case TextAttrKind::Sub: {
        // This break leaves only the switch, so attributes further out are still read.
        if (script) break;
        script = true;
        bool sup = it->second == TextAttrKind::Super;
        const auto& fm = item.font.metrics();
        ltext::ScriptMetrics m = sup ? fm.superscript.value_or(ltext::DEFAULT_SUPERSCRIPT_METRICS)
                                     : fm.subscript.value_or(ltext::DEFAULT_SUBSCRIPT_METRICS);
        auto baseline =
            sup ? e.payload<ltext::SuperElem>().get_baseline(kEmpty) : e.payload<ltext::SubElem>().get_baseline(kEmpty);
        auto size = sup ? e.payload<ltext::SuperElem>().get_size(kEmpty) : e.payload<ltext::SubElem>().get_size(kEmpty);
        // A custom baseline runs opposite to the shift: -0.4em at 10pt becomes a shift of 4pt.
        // Without a custom value the font's script metrics decide, or the defaults if it has none.
        layout::Abs shift = baseline.is_custom() ? -baseline.custom_value().at(s) : s * m.vertical_offset;
        layout::Abs sz = size.is_custom() ? size.custom_value().at(s) : s * m.height;
        r.script = std::make_pair(finite_pt(sz), finite_pt(shift));
        break;
      }
      case TextAttrKind::Highlight: {
        if (highlight) break;
        highlight = true;
        r.highlight = true;
        auto fill = e.payload<ltext::HighlightElem>().get_fill(kEmpty);
        if (fill) r.highlight_color = solid_rgb(*fill);
        break;
      }
      case TextAttrKind::Underline:
      case TextAttrKind::Overline:
      case TextAttrKind::Strike: {
        ltext::AutoStroke stroke =
            it->second == TextAttrKind::Underline  ? e.payload<ltext::UnderlineElem>().get_stroke(kEmpty)
            : it->second == TextAttrKind::Overline ? e.payload<ltext::OverlineElem>().get_stroke(kEmpty)
                                                   : e.payload<ltext::StrikeElem>().get_stroke(kEmpty);
        std::optional<vis::Stroke<layout::Length>> st;
        // An automatic stroke leaves st empty, so the decoration is recorded without colour and
        // thickness.
        if (stroke.is_custom()) st = stroke.custom_value();
        DecoKind k = it->second == TextAttrKind::Underline  ? DecoKind::Underline
                     : it->second == TextAttrKind::Overline ? DecoKind::Overline
                                                            : DecoKind::Strike;
        compute_deco(r.decoration, error, pdf_ua, e, k, st, s, &deco_span);
        break;
      }
    }
  }
  return r;
}

}  // namespace

// True means that marked content was started here and is still open on return; false means that
// the text stays within the open artifact's.
bool record_text(Tags& t, w::Surface& surface, const ltext::TextItem& item, bool pdf_ua) {
  // Text of an artifact is part of the artifact's marked content.
  if (open_artifact(t)) return false;
  TextAttrs& ta = t.traversal.back().text_attrs;
  // Equal instances hash alike: the hash is of the face and coordinates
  // that equality compares.
  if (!t.hashed_font || !(*t.hashed_font == item.font)) {
    t.hashed_font = item.font;
    t.hashed_font_hash = lanyx_utils::hash::hash128(item.font);
  }
  unsigned __int128 h = t.hashed_font_hash;
  double size = item.size().get();
  uint64_t bits = 0;
  std::memcpy(&bits, &size, sizeof bits);
  // The key covers what resolve_attrs reads from the item, its font and its size. If it came to
  // read anything else, that would have to join the key, or runs would get stale attributes.
  h = h * 1000003u + bits;
  if (!ta.resolved || ta.cache_key != h) {
    std::optional<SourceDiagnostic> error;
    ta.resolved = resolve_attrs(t, ta, item, pdf_ua, error);
    ta.cache_key = h;
    // A cache hit skips the check, so a conflict is not reported again for each run under
    // unchanged attributes, font and size.
    if (error) t.errors.push_back(std::move(*error));
  }
  Group& g = t.groups[t.current()];
  Locale locale{item.lang(), item.region()};
  w::SpanTag span;
  // The first text fixes the group's language, and later text names its own only where it differs.
  // If the first run is English, a second English run gets a bare span and a German one carries
  // its language. Kinds that hold no language put it on each span.
  if (carries_lang(g.kind) && !g.lang) {
    g.lang = locale;
  } else if (!carries_lang(g.kind) || !(*g.lang == locale)) {
    span.lang = locale.rfc_3066();
  }
  auto mid = surface.start_marked(span);
  if (mid) push_text(t.groups, g, *ta.resolved, *mid);
  return true;
}

// Figures go first, so complete_figure sees the child lists before the table and grid passes work
// on them. Each figure and grid pass inserts children, so this must run only once.
void complete_contexts(Tags& t) {
  for (uint32_t i = 0; i < t.ctx.figures.size(); ++i) complete_figure(t.ctx, t.groups, i);
  for (uint32_t i = 0; i < t.ctx.tables.size(); ++i) complete_table(t.ctx, t.groups, i);
  for (uint32_t i = 0; i < t.ctx.grids.size(); ++i) complete_grid(t.ctx, t.groups, i);
}

}  // namespace lanyx_pdf::tags
