/*
 * Writes a math item tree as indented text by a depth-first walk, parents before children. dump
 * starts the walk at depth 0; line prints one item and calls itself one level deeper for its
 * children, directly or through opt for slots that may be empty and rows for aligned rows. They
 * all append to one string passed by reference, so the order of the calls is the order of the
 * output. Most attributes appear only when set, so a missing word in the dump also carries
 * meaning.
 */
#include "lanyx_testing/math_ir_dump.hpp"

#include <fmt/format.h>

#include <cmath>

#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_testing {

namespace ir = lanyx_library::math::ir;
using ir::MathItem;
using lanyx_library::layout::Abs;
using lanyx_library::layout::Em;

namespace {

// The class number is the index into the table, so 2 gives "binary" and the order of the names
// must not change. Numbers from 15 up print "?" instead of reading past the end.
const char* class_name(uint8_t k) {
  static const char* kNames[] = {"normal",   "alphabetic", "binary", "closing", "diacritic",
                                 "fence",    "glyphpart",  "large",  "opening", "punctuation",
                                 "relation", "space",      "unary",  "vary",    "special"};
  return k < 15 ? kNames[k] : "?";
}

// The enum value indexes the table without a bounds check, so MathSize must keep the values 0 to 3
// in this order.
const char* size_name(lanyx_library::math::MathSize s) {
  static const char* kNames[] = {"SS", "S", "T", "D"};
  return kNames[size_t(s)];
}

std::string num(double v) {
  if (v == 0) return "0";
  double eighteenths = v * 18;
  // The tolerance absorbs floating-point error in the product. A value of 1/6 times 18 is 3 and
  // prints "3/18"; 0.1 gives 1.8, which is not whole, and prints as "0.1".
  if (std::abs(eighteenths - std::round(eighteenths)) < 1e-9) return fmt::format("{}/18", std::lround(eighteenths));
  return fmt::format("{:g}", v);
}

std::string pt(Abs a) { return fmt::format("{:g}pt", a.to_pt()); }

// Ratios are printed as percentages. An explicit y target of ratio 1.5 plus 2pt gives "
// y=[150%+2pt x]"; the short fall, the origin and the request appear between the two only when
// present.
std::string stretch(const char* axis, const ir::StretchInfo& s) {
  std::string out = fmt::format(" {}=[{:g}%+{}", axis, s.target.rel.get() * 100, pt(s.target.abs));
  if (!s.short_fall.is_zero()) out += fmt::format(" sf={:g}", s.short_fall.get());
  if (s.origin.is_explicit) out += fmt::format(" o={:g}%+{}", s.origin.ratio.get() * 100, pt(s.origin.abs));
  if (s.requested) {
    out += fmt::format(" req={:g}%+{}+{:g}em", s.requested->rel.get() * 100, pt(s.requested->abs.abs),
                       s.requested->abs.em.get());
  }
  if (s.is_explicit) out += " x";
  return out + "]";
}

// Declared ahead because rows and line call each other.
void line(std::string& out, int depth, const std::string& label, const MathItem& item);

void rows(std::string& out, int depth, const std::vector<ir::multiline::AlignedRow>& rs, const char* word) {
  for (const auto& row : rs) {
    out += std::string(size_t(depth) * 2, ' ') + word + "\n";
    // Every segment after the first is labelled "&", so the alignment points of a row can be seen
    // in the dump.
    for (size_t s = 0; s < row.segments.size(); ++s) line(out, depth + 1, s ? "&" : "", row.segments[s]);
  }
}

// An empty slot prints nothing at all, so a missing label means the slot is not filled.
void opt(std::string& out, int depth, const char* label, const std::optional<MathItem>& item) {
  if (item) line(out, depth, label, *item);
}

void line(std::string& out, int depth, const std::string& label, const MathItem& item) {
  std::string head = std::string(size_t(depth) * 2, ' ') + (label.empty() ? "" : label + " ");
  if (const auto* s = item.spacing()) {
    out += head + fmt::format("Spacing {}+{}em{}\n", pt(s->amount.abs), s->amount.em.get(), s->weak ? " weak" : "");
    return;
  }
  if (item.is_space()) {
    out += head + "Space\n";
    return;
  }
  if (item.is_tag()) {
    out += head + "Tag\n";
    return;
  }
  // Spacing, spaces and tags have returned by now. The pointer is dereferenced unchecked, so
  // whatever gets here must be a component; a new item form without one needs its own branch
  // above.
  const ir::Component& c = *item.component();
  const ir::MathProperties& p = c.props;
  head += std::string(ir::kind_name(c.tag()));
  if (p.class_ != ir::kUnsetClass) head += fmt::format(" {}", class_name(p.class_));
  head += fmt::format(" {}", size_name(p.size));
  if (p.cramped) head += " cramped";
  // Tests whether spacing is set, not its amount: a set value of zero prints "l=0", while an unset
  // one prints nothing.
  if (p.lspace) head += " l=" + num(p.lspace->get());
  if (p.rspace) head += " r=" + num(p.rspace->get());
  // Any other limits value is left out of the line.
  if (p.limits == ir::Limits::Display) head += " limits=display";
  if (p.limits == ir::Limits::Always) head += " limits=always";
  if (p.spaced) head += " spaced";
  if (p.transparent) head += " transparent";
  if (p.lspace_suppressed) head += " no-l";
  // Kinds with children, and primes, write their own line and return. The remaining kinds put
  // their details in tail and break to the shared write at the end.
  std::string tail;
  const int d = depth + 1;
  switch (c.tag()) {
    case ir::MathKindTag::Group:
      out += head + "\n";
      for (const MathItem& m : std::get<ir::GroupKind>(c.kind).items) line(out, d, "", m);
      return;
    case ir::MathKindTag::Multiline: {
      const auto& m = std::get<ir::MultilineItem>(c.kind);
      out += head + (m.axis_centred ? " axis" : "") + "\n";
      rows(out, d, m.rows, "row");
      return;
    }
    case ir::MathKindTag::Radical: {
      const auto* r = c.get<ir::RadicalItem>();
      out += head + "\n";
      line(out, d, "radicand:", r->radicand);
      line(out, d, "sign:", r->sign);
      opt(out, d, "index:", r->index);
      return;
    }
    case ir::MathKindTag::Fenced: {
      const auto* f = c.get<ir::FencedItem>();
      std::string shared;
      // Shows the item's index in the shared sizing and then the number of items there, as in
      // "shared=1/3".
      if (const auto* s = f->body.shared()) shared = fmt::format(" shared={}/{}", s->index, s->sizing->items.size());
      out += head + (f->balanced ? " balanced" : "") + shared + "\n";
      opt(out, d, "open:", f->open);
      line(out, d, "body:", f->body.item());
      opt(out, d, "close:", f->close);
      return;
    }
    case ir::MathKindTag::Fraction: {
      const auto* f = c.get<ir::FractionItem>();
      out += head + fmt::format(" side={}{}\n", f->side_space.get(), f->line ? " line" : "");
      line(out, d, "num:", f->numerator);
      line(out, d, "den:", f->denominator);
      return;
    }
    case ir::MathKindTag::SkewedFraction: {
      const auto* f = c.get<ir::SkewedFractionItem>();
      out += head + "\n";
      line(out, d, "num:", f->numerator);
      line(out, d, "den:", f->denominator);
      line(out, d, "slash:", f->slash);
      return;
    }
    case ir::MathKindTag::Table: {
      const auto* t = c.get<ir::TableItem>();
      // Both tables are indexed by enum value, so their order must match the enums.
      static const char* kAlign[] = {"start", "center", "end"};
      static const char* kAlt[] = {"none", "left", "right"};
      std::string augment;
      if (t->augment) {
        augment = " augment=h(";
        // Each offset is followed by a comma, the last one too. Horizontal lines at 1 and 2 with
        // no vertical ones print " augment=h(1,2,)v()".
        for (int64_t o : t->augment->hline.items()) augment += fmt::format("{},", o);
        augment += ")v(";
        for (int64_t o : t->augment->vline.items()) augment += fmt::format("{},", o);
        augment += ")";
      }
      out += head + fmt::format(" align={} alt={} gap=({:g}%+{}, {:g}%+{}){}\n", kAlign[size_t(t->align)],
                                kAlt[size_t(t->alternation)], t->gap.x.rel.get() * 100, pt(t->gap.x.abs),
                                t->gap.y.rel.get() * 100, pt(t->gap.y.abs), augment);
      // Rows sit one level below the table, cells two and segments three. For a table at depth 0
      // these are indents of 2, 4 and 6 spaces.
      for (const auto& row : t->cells) {
        out += std::string(size_t(d) * 2, ' ') + "row\n";
        for (const auto& cell : row) {
          out += std::string(size_t(d + 1) * 2, ' ') + "cell\n";
          for (size_t s = 0; s < cell.segments.size(); ++s) line(out, d + 2, s ? "&" : "", cell.segments[s]);
        }
      }
      return;
    }
    case ir::MathKindTag::Scripts: {
      const auto* s = c.get<ir::ScriptsItem>();
      out += head + "\n";
      line(out, d, "base:", s->base);
      opt(out, d, "t:", s->t);
      opt(out, d, "b:", s->b);
      opt(out, d, "tl:", s->tl);
      opt(out, d, "bl:", s->bl);
      opt(out, d, "tr:", s->tr);
      opt(out, d, "br:", s->br);
      return;
    }
    case ir::MathKindTag::Accent: {
      const auto* a = c.get<ir::AccentItem>();
      out += head + (a->is_bottom ? " bottom" : "") + (a->dotless ? " dotless" : "") +
             (a->exact_frame_width ? " exact" : "") + "\n";
      line(out, d, "base:", a->base);
      line(out, d, "accent:", a->accent);
      return;
    }
    case ir::MathKindTag::Cancel: {
      const auto* k = c.get<ir::CancelItem>();
      out += head + fmt::format(" length={:g}%+{} stroke={}{}{}\n", k->length.rel.get() * 100, pt(k->length.abs),
                                pt(k->stroke.thickness), k->cross ? " cross" : "", k->inverted ? " inverted" : "");
      line(out, d, "body:", k->body);
      return;
    }
    case ir::MathKindTag::Line: {
      const auto* l = c.get<ir::LineItem>();
      // Any position other than Over prints as "under".
      out += head + (l->position == ir::LinePosition::Over ? " over" : " under") + "\n";
      line(out, d, "body:", l->body);
      return;
    }
    case ir::MathKindTag::Primes:
      out += head + fmt::format(" {}\n", c.get<ir::PrimesItem>()->count);
      return;
    case ir::MathKindTag::Text:
      tail = fmt::format(" \"{}\"", std::get<ir::TextKind>(c.kind).text.view());
      break;
    case ir::MathKindTag::Number:
      tail = fmt::format(" \"{}\"", std::get<ir::NumberKind>(c.kind).text.view());
      break;
    case ir::MathKindTag::Glyph: {
      const auto* g = c.get<ir::GlyphItem>();
      tail = fmt::format(" \"{}\"", g->text.view());
      // The character's own class is shown only where it differs from the class of the item, which
      // the head already gives.
      if (g->char_class != p.class_) tail += fmt::format(" char={}", class_name(g->char_class));
      // Any other mid state prints nothing.
      if (g->mid == ir::MidState::ToStretch) tail += " mid";
      if (g->mid == ir::MidState::Stretched) tail += " mid-stretched";
      if (g->stretch_x) tail += stretch("x", *g->stretch_x);
      if (g->stretch_y) tail += stretch("y", *g->stretch_y);
      // Only the feature tags are printed, so two glyphs whose features differ just in value look
      // the same here.
      for (const auto& [tag, value] : lanyx_library::text::TextElem::features_in(c.styles).pairs) {
        tail += fmt::format(" feat={}", tag.text());
      }
      break;
    }
    // These print their head line only, with no sign of what they hold.
    case ir::MathKindTag::Box:
    case ir::MathKindTag::External:
      break;
    case ir::MathKindTag::Mathml: {
      const auto* m = c.get<ir::MathmlItem>();
      out += head + "\n";
      opt(out, d, "body:", m->body);
      return;
    }
  }
  out += head + tail + "\n";
}

}  // namespace

// The root has no label and no indent. The result ends with a newline, as every printed item does,
// so expected text in a test needs one too.
std::string dump(const MathItem& item) {
  std::string out;
  line(out, 0, "", item);
  return out;
}

}  // namespace lanyx_testing
