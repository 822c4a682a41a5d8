// Which glyphs stretch and how far, and which items are delimiters: `lr`
// (with `mid` inside, possibly across rows), the fixed delimiters of tables,
// `stretch`, `class`, and MathML elements inside math.
#include <cmath>

#include "constructs.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/layout/resolve.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/process.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::math::ir::resolve {

namespace {

// True for 100% with no absolute part; 120% and 100% + 1pt both give false.
bool is_full(const layout::Rel<Length>& size) { return size.rel.is_one() && size.abs.is_zero(); }

// An entry that holds no item counts as core, so the trimming in resolve_lr stops at it as it does
// at a significant item.
bool is_core(const RawMathItem& raw) {
  const MathItem* m = raw.item();
  return !m || m->significant();
}

// The answer rests on the current class, not on the character, so a forced class counts too. A
// true result also guarantees that the entry has an item with a component, which resolve_lr relies
// on when it dereferences both.
bool is_delimiter_candidate(const RawMathItem& raw) {
  const MathItem* m = raw.item();
  const Component* c = m ? m->component() : nullptr;
  if (!c) return false;
  uint8_t k = c->props.class_;
  return k == class_id(MathClass::Opening) || k == class_id(MathClass::Closing) || k == class_id(MathClass::Fence);
}

void give_lr_request(MathItem& item, const StretchInfo& request) {
  if (GlyphItem* g = item.get<GlyphItem>()) {
    g->stretch_x.reset();
    g->stretch_y = request;
  }
}

// A `mid` glyph waiting for an enclosing `lr` is stretched with it.
void stretch_mids(MathItem& item, const StretchInfo& request) {
  // The state moves from ToStretch to Stretched once. With nested `lr`, the inner one runs first
  // and claims the glyph, and the outer one then skips it.
  GlyphItem* g = item.get<GlyphItem>();
  if (!g || g->mid != MidState::ToStretch) return;
  g->mid = MidState::Stretched;
  g->stretch_x.reset();
  g->stretch_y = request;
}

bool has_class(const RawMathItem& raw, MathClass k) {
  const MathItem* m = raw.item();
  const Component* c = m ? m->component() : nullptr;
  return c && c->props.class_ == class_id(k);
}

}  // namespace

// The symbol is stored because the callers receive a reference, which could not point to a
// temporary.
const Content& symbol(MathResolver& r, char32_t c, Span span) {
  return r.store(foundations::SymbolElem::packed(c).spanned(span));
}

Abs resolve_abs(const Length& length, const StyleChain& styles) { return layout::resolve(length, styles); }

// Only the absolute part is resolved; the ratio is returned unchanged. At a text size of 10pt,
// 150% + 2em + 3pt gives em = 20 and abs = 23, and the result is 150% + 23pt.
SourceResult<Rel<Abs>> resolve_finite(const layout::Rel<Length>& rel, const StyleChain& styles, Span span,
                                      const char* what) {
  // The units count a product that overflows as zero; here that would
  // silently drop a size the script asked for, so it is an error. A ratio
  // must stay finite measured against the text size, the extent it is
  // usually taken of.
  double size = text::resolved_size(styles).get();
  double em = rel.abs.em.get() * size;
  double abs = rel.abs.abs.get() + (rel.abs.em.is_zero() ? 0.0 : em);
  if (!std::isfinite(em) || !std::isfinite(abs) || !std::isfinite(rel.rel.get() * size)) {
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(span, std::string(what) + " is too large to be laid out")});
  }
  return Rel<Abs>{rel.rel, Abs::of(abs)};
}

// `requested` keeps the unresolved size when it differs from 100%, so that resolve_stretch can
// later multiply a further size into it. The absolute part goes through resolve_abs, which turns
// an overflow into zero, so a size from a script has to pass resolve_finite first.
StretchInfo lr_request(const layout::Rel<Length>& size, const StyleChain& styles) {
  StretchInfo s = StretchInfo::make(size.rel, resolve_abs(size.abs, styles), Em::of(0.1), true);
  if (!is_full(size)) s.requested = size;
  return s;
}

// The body is resolved into the resolver's own buffer and then reworked there. A single remaining
// item is adjusted in place; a longer run is taken out, stripped of its delimiters, spaced, and
// put back as one fence or as one fence per aligned segment.
SourceResult<void> resolve_lr(const LrElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  // A full-size `lr` directly inside this one, possibly within an equation, is skipped and its
  // body used, so the outer size governs. An inner `lr` with its own size, say 120%, is kept and
  // resolved by itself.
  const Content* body = &elem.body;
  const Content* inner = body;
  if (inner->is<EquationElem>()) inner = &inner->payload<EquationElem>().body;
  if (inner->is<LrElem>() && is_full(inner->payload<LrElem>().get_size(styles).v)) {
    body = &inner->payload<LrElem>().body;
  }
  // Entries before `mark` belong to the caller and must stay untouched.
  size_t mark = r.items().size();
  if (auto done = r.resolve_into_self(*body, styles); !done) return done;
  auto& items = r.items();
  // Insignificant entries at both ends stay in the buffer outside the fence. If nothing else is
  // there, start equals end, and the single-item and edge steps are skipped.
  size_t start = mark, end = items.size();
  while (start < end && !is_core(items[start])) ++start;
  while (end > start && !is_core(items[end - 1])) --end;
  layout::Rel<Length> size = elem.get_size(styles).v;
  // Called for its error only: lr_request below would turn an overflowing length into zero without
  // a word.
  CV_TRY(Rel<Abs> resolved, resolve_finite(size, styles, span, "the size of the delimiters"));
  (void)resolved;
  StretchInfo request = lr_request(size, styles);

  // A lone fence gets the new request on its existing delimiters instead of being wrapped in a
  // second fence. A lone entry without an item is left alone.
  if (end - start == 1) {
    MathItem* only = items[start].item();
    if (!only) return {};
    if (FencedItem* fence = only->get<FencedItem>()) {
      if (fence->open) give_lr_request(*fence->open, request);
      if (fence->close) give_lr_request(*fence->close, request);
      MathItem& fbody = fence->body.item();
      Component* fc = fbody.component();
      // Only the direct members of the group are visited, or the body itself when it is not a
      // group.
      if (auto* group = fc ? std::get_if<GroupKind>(&fc->kind) : nullptr) {
        for (MathItem& m : group->items) stretch_mids(m, request);
      } else {
        stretch_mids(fbody, request);
      }
    } else if (only->is(MathKindTag::Glyph)) {
      // A glyph alone has no body beside it to take a ratio of, so only the absolute part of the
      // target remains: 150% + 2em at 10pt becomes a target of 20pt.
      StretchInfo glyph = request;
      glyph.target.rel = Ratio::zero();
      give_lr_request(*only, glyph);
    }
    return {};
  }

  // At least two entries are left here, so front and back are distinct. Position decides the
  // class: in `]0, 1[` the first bracket becomes Opening and the last Closing. Either side may
  // lack a delimiter.
  if (end > start) {
    if (is_delimiter_candidate(items[start])) {
      give_lr_request(*items[start].item(), request);
      items[start].item()->component()->props.class_ = class_id(MathClass::Opening);
    }
    if (is_delimiter_candidate(items[end - 1])) {
      give_lr_request(*items[end - 1].item(), request);
      items[end - 1].item()->component()->props.class_ = class_id(MathClass::Closing);
    }
  }
  for (size_t i = start; i < end; ++i) {
    if (MathItem* m = items[i].item()) stretch_mids(*m, request);
  }
  // The entries are moved out and their emptied places erased, so that the finished fences can go
  // in at `start`.
  std::vector<RawMathItem> taken(std::make_move_iterator(items.begin() + std::ptrdiff_t(start)),
                                 std::make_move_iterator(items.begin() + std::ptrdiff_t(end)));
  items.erase(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end));

  bool opening = !taken.empty() && has_class(taken.front(), MathClass::Opening);
  bool closing = !taken.empty() && has_class(taken.back(), MathClass::Closing);
  auto is_weak = [&](size_t i) {
    const MathItem* m = i < taken.size() ? taken[i].item() : nullptr;
    const SpacingItem* s = m ? m->spacing() : nullptr;
    return s && s->weak;
  };
  // Weak spacing right inside a delimiter has nothing to separate.
  std::vector<size_t> drop;
  // Both indices are collected before anything is erased. In a run of three, such as a delimiter,
  // a weak space and a delimiter, index 1 is also size - 2, and the drop[0] test keeps it from
  // being erased twice.
  if (opening && taken.size() > 1 && is_weak(1)) drop.push_back(1);
  if (closing && taken.size() >= 2 && is_weak(taken.size() - 2) && (drop.empty() || drop[0] != taken.size() - 2)) {
    drop.push_back(taken.size() - 2);
  }
  // Erasing from the back keeps the smaller index valid.
  for (auto it = drop.rbegin(); it != drop.rend(); ++it) taken.erase(taken.begin() + std::ptrdiff_t(*it));
  std::optional<MathItem> open, close;
  if (closing) {
    close = std::move(*taken.back().item());
    taken.pop_back();
  }
  if (opening) {
    open = std::move(*taken.front().item());
    taken.erase(taken.begin());
  }

  // The delimiters are out of the run by now, so this pass spaces the content alone.
  process::Preprocessed run = process::space_run(std::move(taken), false);
  bool multiline = run.row_breaks > 0 || run.has_align;
  if (closing) {
    // Walks back over insignificant items to the last significant one and looks no further.
    // Punctuation there, as in `(a,)`, gets a thin space before the closing delimiter, unless it
    // is in a script size or already has a right space.
    for (size_t i = run.items.size(); i-- > 0;) {
      MathItem* m = run.items[i].item();
      if (m && !m->significant()) continue;
      Component* c = m ? m->component() : nullptr;
      if (c && c->props.class_ == class_id(MathClass::Punctuation) && c->props.size >= MathSize::Text &&
          !c->props.rspace) {
        c->props.rspace = Em::of(kThinSpace);
      }
      break;
    }
  }

  std::vector<RawMathItem> out;
  if (!multiline) {
    std::vector<MathItem> group;
    group.reserve(run.items.size());
    // The dereference relies on `multiline` being false: a run without row breaks and alignment
    // points holds only items.
    for (RawMathItem& raw : run.items) group.push_back(std::move(*raw.item()));
    out.emplace_back(FencedItem::create(std::move(open), std::move(close),
                                        FencedBody{make_group(std::move(group), styles)}, true, styles, span));
  } else {
    std::vector<multiline::AlignedRow> rows = process::split_rows(std::move(run.items), styles);
    // All segments go into one shared object, and each fence refers to it with its index k, so
    // every fence has the content of all rows at hand for sizing.
    auto sizing = std::make_shared<SharedFenceSizing>();
    sizing->styles = styles;
    std::vector<std::pair<size_t, size_t>> shape;
    for (size_t ri = 0; ri < rows.size(); ++ri) {
      for (size_t si = 0; si < rows[ri].segments.size(); ++si) {
        sizing->items.push_back(std::move(rows[ri].segments[si]));
        shape.emplace_back(ri, si);
      }
    }
    size_t last_row = rows.size() - 1;
    // Rows of two and one segments give the shape (0,0), (0,1), (1,0) and the output fence,
    // alignment point, fence, line break, fence. The opening delimiter goes to the first fence and
    // the closing one to the last.
    for (size_t k = 0; k < shape.size(); ++k) {
      auto [ri, si] = shape[k];
      if (si > 0) {
        out.emplace_back(AlignPointMark{});
      } else if (ri > 0) {
        out.emplace_back(LinebreakMark{});
      }
      bool first = ri == 0 && si == 0;
      // The segments were moved out one by one, so the vector still has its length and can tell
      // which segment ends the row.
      bool last = ri == last_row && si + 1 == rows[ri].segments.size();
      std::optional<MathItem> o, c;
      if (first && open) o = std::move(open);
      if (last && close) c = std::move(close);
      out.emplace_back(FencedItem::create(std::move(o), std::move(c), FencedBody{FencedBody::Shared{sizing, k}}, true,
                                          styles, span));
    }
  }
  items.insert(items.begin() + std::ptrdiff_t(start), std::make_move_iterator(out.begin()),
               std::make_move_iterator(out.end()));
  return {};
}

// Nothing is stretched here, as the extent is not known yet. The glyphs are marked, and an
// enclosing resolve_lr finds them through stretch_mids.
SourceResult<void> resolve_mid(const MidElem& elem, MathResolver& r, const StyleChain& styles) {
  size_t mark = r.items().size();
  if (auto done = r.resolve_into_self(elem.body, styles); !done) return done;
  auto& items = r.items();
  for (size_t i = mark; i < items.size(); ++i) {
    MathItem* m = items[i].item();
    Component* c = m ? m->component() : nullptr;
    if (!c) continue;
    if (GlyphItem* g = c->get<GlyphItem>()) g->mid = MidState::ToStretch;
    // Relation also keeps the item from passing is_delimiter_candidate, so a `mid` at the edge of
    // an `lr` is not taken as its delimiter.
    c->props.class_ = class_id(MathClass::Relation);
  }
  return {};
}

SourceResult<void> resolve_delimiters(MathResolver& r, const StyleChain& styles, MathItem body,
                                      std::optional<char32_t> open, std::optional<char32_t> close, Span span) {
  // An absent character gives an empty side, not an error.
  auto delimiter = [&](std::optional<char32_t> ch) -> SourceResult<std::optional<MathItem>> {
    if (!ch) return std::optional<MathItem>();
    auto item = r.resolve_into_item(symbol(r, *ch, span), styles);
    if (!item) return diag::fail(std::move(item).error());
    if (GlyphItem* g = item->get<GlyphItem>()) {
      g->stretch_x.reset();
      // A ratio of 1.1 asks for 22pt around a body of 20pt, and the glyph may fall 0.1em short of
      // that.
      g->stretch_y = StretchInfo::make(Ratio::of(1.1), Abs::zero(), Em::of(0.1), true);
    }
    return std::optional<MathItem>(std::move(*item));
  };
  CV_TRY(std::optional<MathItem> o, delimiter(open));
  CV_TRY(std::optional<MathItem> c, delimiter(close));
  r.push(FencedItem::create(std::move(o), std::move(c), FencedBody{std::move(body)}, false, styles, span));
  return {};
}

SourceResult<void> resolve_stretch(const StretchElem& elem, MathResolver& r, const StyleChain& styles) {
  CV_TRY(MathItem item, r.resolve_into_item(elem.body, styles));
  layout::Rel<Length> size = elem.get_size(styles).v;
  bool differs = !is_full(size);
  // Checked before the glyph test, so an overflowing size is an error even when the body is not a
  // glyph and would not be stretched.
  CV_TRY(Rel<Abs> resolved, resolve_finite(size, styles, elem.body.span(), "the stretch size"));
  if (GlyphItem* g = item.get<GlyphItem>()) {
    // Both axes are treated alike. An axis without a request gets a fresh one; an existing request
    // is combined with the new size.
    for (std::optional<StretchInfo>* axis : {&g->stretch_x, &g->stretch_y}) {
      if (!*axis) {
        StretchInfo s = StretchInfo::make(resolved.rel, resolved.abs, Em::zero(), true);
        if (differs) s.requested = size;
        *axis = s;
        continue;
      }
      StretchInfo& s = **axis;
      // The earlier origin is folded in before it is overwritten; in the other order it would be
      // lost.
      s.fold_origin();
      s.origin = StretchInfo::Origin{true, resolved.rel, resolved.abs};
      if (differs) {
        if (s.requested) {
          layout::Rel<Length> old = *s.requested;
          // The new size is taken relative to the old one. An old 120% + 2pt with a new 50% + 1pt
          // gives a ratio of 0.6 and 1pt + 2pt * 0.5, so 60% + 2pt. Finite factors can still
          // overflow as a product, hence the second check.
          double ratio = old.rel.get() * size.rel.get();
          Length abs{size.abs.abs + old.abs.abs * size.rel.get(), size.abs.em + old.abs.em * size.rel.get()};
          if (!std::isfinite(ratio) || !abs.abs.is_finite() || !std::isfinite(abs.em.get())) {
            return diag::fail(diag::Diagnostics{
                diag::SourceDiagnostic::error(elem.body.span(), "the stretch size is too large to be laid out")});
          }
          s.requested = layout::Rel<Length>{Ratio::of(ratio), abs};
        } else {
          s.requested = size;
        }
      }
      // This drops a short fall from an earlier request, such as the 0.1em of lr_request. The
      // explicit mark keeps resolve_class from replacing the vertical request.
      s.short_fall = Em::zero();
      s.is_explicit = true;
    }
  }
  r.push(std::move(item));
  return {};
}

SourceResult<void> resolve_class(const ClassElem& elem, MathResolver& r, const StyleChain& styles) {
  CV_TRY(MathItem item, r.resolve_into_item(elem.body, styles));
  if (Component* c = item.component()) {
    uint8_t k = class_id(elem.class_);
    c->props.class_ = k;
    if (GlyphItem* g = c->get<GlyphItem>()) {
      g->char_class = k;
      // A glyph forced to Large in display size gets a vertical request that is not explicit. One
      // already set explicitly, by resolve_stretch for example, is kept.
      if (c->props.size == MathSize::Display && elem.class_ == MathClass::Large &&
          !(g->stretch_y && g->stretch_y->is_explicit)) {
        g->stretch_y = StretchInfo::make(Ratio::one(), Abs::zero(), Em::zero(), false);
      }
    }
    // resolve_inner_attach reads this to place top and bottom attachments: above and below in
    // display size for Large, in every size for Relation, and to the right for the other classes.
    c->props.limits = elem.class_ == MathClass::Large      ? Limits::Display
                      : elem.class_ == MathClass::Relation ? Limits::Always
                                                           : Limits::Never;
  }
  r.push(std::move(item));
  return {};
}

SourceResult<void> resolve_mathml(const Content& elem, const std::optional<Content>& body, MathResolver& r,
                                  const StyleChain& styles) {
  MathmlItem item;
  // The item keeps a pointer to `elem`, so the element has to outlive it.
  item.content = &elem;
  // The body is resolved only for the HTML target. For other targets `item.body` stays empty, and
  // errors inside the body do not surface here.
  if (foundations::target_of(styles) == foundations::Target::Html && body) {
    CV_TRY(MathItem resolved, r.resolve_into_item(r.store(*body), styles));
    item.body = std::move(resolved);
  }
  r.push(make_boxed(std::move(item), styles, kUnsetClass, elem.span()));
  return {};
}

}  // namespace lanyx_library::math::ir::resolve
