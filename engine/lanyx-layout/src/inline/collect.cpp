// Collection: a paragraph's children become one text, with a substitute
// text for every item, so that bidi and line breaking see one string.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <optional>

#include "inline_impl.hpp"
#include "lanyx_layout/modifiers.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_library/text/space.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;
namespace fd = lx::foundations;

// Builds the single string a paragraph is laid out from, and the records that tie its bytes back
// to styles, items and source spans. collect walks the children in order and feeds a Collector,
// which appends text or an item's substitute and keeps a segment for each styled run or item.
// textual_len must agree with what push_item appends: one byte for a space, three for a frame,
// none for a tag. The span runs must add up to the whole string, so each child's run is measured
// from the string's growth. The first error ends the collection.
size_t Item::textual_len() const {
  return std::visit(
      [](const auto& x) -> size_t {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ShapedText>)
          return x.text.size();
        else if constexpr (std::is_same_v<T, FixedSpace> || std::is_same_v<T, FrSpace>)
          return 1;
        else if constexpr (std::is_same_v<T, Frame>)
          return 3;
        else if constexpr (std::is_same_v<T, TagItem>)
          return 0;
        else
          return x.text.size();
      },
      v);
}

// Fractional spaces, tags and markers count as zero; a fractional space has no width until a
// line's free room is shared out.
Abs Item::natural_width() const {
  if (auto* t = text()) return t->width();
  if (auto* s = std::get_if<FixedSpace>(&v)) return s->amount;
  if (auto* f = std::get_if<Frame>(&v)) return f->width();
  return Abs::zero();
}

namespace {

// A text size, or a length of its top or bottom edge, past what a page
// holds: its glyphs would draw at no size at all, its line at no height.
// The error, at `span`, or else (text the engine made, such as a
// footnote's marker or a list's bullet) at the rule that set the value.
std::optional<lx::diag::SourceDiagnostic> text_too_large(const StyleChain& styles, Span span) {
  constexpr double kLargest = double(std::numeric_limits<float>::max()) * 127;
  auto fits = [&](Abs v) { return v.is_finite() && std::fabs(v.get()) <= kLargest; };
  auto error = [&](tx::TextElem::Field field, const char* message) {
    if (span.is_detached()) span = styles.span_of(tx::TextElem::elem(), uint8_t(field));
    return lx::diag::SourceDiagnostic::error(span, message);
  };
  Abs size = text_size(styles);
  // The size is checked before the edges because an edge given in em is resolved against it.
  if (!fits(size)) return error(tx::TextElem::Field::size, "text size is too large to lay out");
  const tx::TopEdge top = tx::TextElem::top_edge_in(styles);
  const tx::BottomEdge bottom = tx::TextElem::bottom_edge_in(styles);
  const auto* top_length = std::get_if<lx::layout::Length>(&top.v);
  const auto* bottom_length = std::get_if<lx::layout::Length>(&bottom.v);
  auto edge_fits = [&](const lx::layout::Length* edge) {
    // An edge that is not a length, such as a font metric, has no value to check here and passes.
    return !edge || fits(edge->abs + (edge->em.is_zero() ? Abs::zero() : edge->em.at(size)));
  };
  if (!edge_fits(top_length)) return error(tx::TextElem::Field::top_edge, "text edge is too large to lay out");
  if (!edge_fits(bottom_length)) return error(tx::TextElem::Field::bottom_edge, "text edge is too large to lay out");
  return std::nullopt;
}

constexpr std::string_view kObject = "\uFFFC";

class Collector {
 public:
  // The two extra segments are for the first-line and hanging indents.
  explicit Collector(size_t children) { segments_.reserve(children + 2); }

  void push_text(std::string_view text, const StyleChain& styles) {
    full_ += text;
    // Text in the same style extends the last segment, so that neighbors form one run: "Hello", "
    // " and "world" become one segment of 11 bytes. An item in between starts a new one.
    if (!segments_.empty() && !segments_.back().item && segments_.back().styles == styles) {
      segments_.back().len += text.size();
      return;
    }
    segments_.push_back(Segment{text.size(), styles, std::nullopt});
  }

  // Adds an item and its substitute text. Directly adjacent weak spaces collapse to the larger: 5
  // followed by 8 leaves one space of 8. The early return then appends nothing, so the text keeps
  // a single character for both.
  void push_item(Item item) {
    if (auto* space = std::get_if<FixedSpace>(&item.v);
        space && space->weak && !segments_.empty()) {
      if (auto& last = segments_.back().item) {
        if (auto* prev = std::get_if<FixedSpace>(&last->v); prev && prev->weak) {
          prev->amount = lx::layout::max(prev->amount, space->amount);
          return;
        }
      }
    }
    if (std::holds_alternative<FixedSpace>(item.v) || std::holds_alternative<FrSpace>(item.v))
      full_ += ' ';
    else if (std::holds_alternative<Frame>(item.v))
      full_ += kObject;
    else if (auto* m = std::get_if<Marker>(&item.v))
      full_ += m->text;
    // The segment's own length stays zero for an item; its share of the text is what textual_len
    // returns.
    segments_.push_back(Segment{0, StyleChain(), std::move(item)});
  }

  void push_span(size_t len, Span span) { spans_.push_back({len, span}); }
  size_t len() const { return full_.size(); }
  std::string_view full() const { return full_; }

  // Moves everything out, so the collector is spent afterwards.
  Collected finish() && {
    return Collected{std::move(full_), std::move(segments_), std::move(spans_)};
  }

  // The character before the end of the text that is not default-ignorable.
  std::optional<char32_t> previous_visible() const {
    size_t end = full_.size();
    while (end > 0) {
      auto [c, n] = decode_before(full_, end);
      if (!is_default_ignorable(c)) return c;
      end -= n;
    }
    return std::nullopt;
  }

 private:
  std::string full_;
  std::vector<Segment> segments_;
  SpanRuns spans_;
};

}  // namespace

lx::diag::SourceResult<Collected> collect(std::span<const lx::realize::Pair> children,
                                          Engine& engine, lx::introspection::SplitLocator& locator,
                                          Size region, const ParConfig& config) {
  Collector c(children.size());
  // Quotes pair within one paragraph only.
  tx::SmartQuoter quoter;
  if (!config.first_line_indent.is_zero()) {
    c.push_item(Item{FixedSpace{config.first_line_indent, false}});
    c.push_span(1, Span::detached());
  }
  // The negative space pulls the first line back by the hanging indent. With a first-line indent
  // of 10 and a hanging indent of 4, the two spaces add up to 6. Neither is weak, so neither
  // merges with a weak space that follows.
  if (!config.hanging_indent.is_zero()) {
    c.push_item(Item{FixedSpace{-config.hanging_indent, false}});
    c.push_span(1, Span::detached());
  }

  for (const lx::realize::Pair& pair : children) {
    const Content& child = *pair.content;
    const StyleChain& styles = pair.styles;
    size_t before = c.len();
    if (child.is<tx::space::SpaceElem>()) {
      c.push_text(" ", styles);
    } else if (child.is<tx::TextElem>()) {
      if (auto too_large = text_too_large(styles, child.span())) {
        return lanyx_base::fail(lx::diag::Diagnostics{std::move(*too_large)});
      }
      Dir dir = tx::resolved_dir(styles);
      // Text that runs against the paragraph's direction is enclosed in an embedding, closed by
      // U+202C. The two marks add six bytes, which count towards this child's span run.
      bool embed = dir != config.dir;
      std::string run;
      if (embed) run += dir == Dir::RTL ? "\u202B" : "\u202A";
      std::string_view text = child.payload<tx::TextElem>().text.view();
      if (auto which = tx::TextElem::letter_case_in(styles))
        run += tx::convert_case(text, *which);
      else
        run += text;
      if (embed) run += "\u202C";
      c.push_text(run, styles);
    } else if (child.is<lx::layout::HElem>()) {
      const auto& h = child.payload<lx::layout::HElem>();
      bool weak = h.get_weak(styles);
      if (const Fr* fr = h.amount.as_fr()) {
        // Zero spacing leaves no item and no character behind, so it cannot separate two weak
        // spaces.
        if (fr->is_zero()) continue;
        c.push_item(Item{FrSpace{*fr, std::nullopt}});
      } else {
        const Rel<Length>& rel = *h.amount.as_rel();
        if (rel.rel.is_zero() && rel.abs.is_zero()) continue;
        Abs size = rel.abs.em.is_zero() ? Abs::zero() : text_size(styles);
        // Ratios refer to the region's width: 10% + 5 + 2em, in a region 400 wide with text of
        // size 10, gives 40 + 5 + 20 = 65.
        Abs abs = rel.rel.of_abs(region.x) + rel.abs.abs + rel.abs.em.at(size);
        // An infinite amount would make the line, and so its frame, infinite.
        if (!abs.is_finite()) {
          return lanyx_base::fail(lx::diag::Diagnostics{
              lx::diag::SourceDiagnostic::error(child.span(), "spacing is too large to lay out")});
        }
        c.push_item(Item{FixedSpace{abs, weak}});
      }
    } else if (child.is<tx::linebreak::LinebreakElem>()) {
      bool justify = child.payload<tx::linebreak::LinebreakElem>().get_justify(styles);
      // Both characters force a line break; the different character records whether the line
      // before it is to be justified.
      c.push_text(justify ? "\u2028" : "\n", styles);
    } else if (child.is<tx::SmartQuoteElem>()) {
      const auto& q = child.payload<tx::SmartQuoteElem>();
      bool double_ = q.get_double_(styles);
      if (!q.get_enabled(styles)) {
        c.push_text(double_ ? "\"" : "'", styles);
      } else {
        fd::Smart<tx::SmartQuoteDict> custom = q.get_quotes(styles);
        tx::SmartQuotes marks = tx::SmartQuotes::get(custom, tx::TextElem::lang_in(styles),
                                                     tx::TextElem::region_in(styles),
                                                     q.get_alternative(styles));
        // The quoter remembers open quotes from one call to the next, and the choice depends on
        // the text pushed so far, so children must be handled in order.
        c.push_text(quoter.quote(c.previous_visible(), marks, double_), styles);
      }
    } else if (child.is<lx::layout::InlineElem>()) {
      // Inline elements (equations) are isolated, so their contents never
      // reorder with the text around them.
      c.push_item(Item{Marker{"\u2066"}});
      lx::introspection::Locator loc = locator.next(child.span());
      auto items = child.payload<lx::layout::InlineElem>().body(engine, loc, styles, region);
      if (!items.ok()) return lanyx_base::fail(std::move(items).error());
      for (lx::layout::InlineItem& item : *items) {
        if (auto* space = std::get_if<lx::layout::InlineSpace>(&item.v)) {
          c.push_item(Item{FixedSpace{space->width, space->weak}});
        } else {
          Frame frame = std::move(std::get<Frame>(item.v));
          modifiers::modify_frame(frame, modifiers::FrameModifiers::get_in(styles), std::nullopt);
          apply_shift(engine, styles, frame);
          c.push_item(Item{std::move(frame)});
        }
      }
      // Closes the isolate opened above. An element with one frame thus takes nine bytes, three
      // for each mark and three for the frame.
      c.push_item(Item{Marker{"\u2069"}});
    } else if (child.is<lx::layout::BoxElem>()) {
      lx::introspection::Locator loc = locator.next(child.span());
      lx::layout::Sizing width = child.payload<lx::layout::BoxElem>().get_width(styles);
      // A box of fractional width cannot be laid out until the line's free room is known, so what
      // its layout needs is stored instead. The item points to the child, which must outlive the
      // collected result.
      if (const Fr* fr = width.as_fr()) {
        c.push_item(Item{FrSpace{*fr, FrBox{&child, loc, styles}}});
      } else {
        // A linked box gets one link area as a whole, none inside.
        auto mods = modifiers::FrameModifiers::get_in(styles);
        fd::Styles unlinked = modifiers::without_link();
        StyleChain box_styles = mods.dest ? styles.chain(unlinked) : styles;
        auto frame = layout_box(child, engine, loc, box_styles, region);
        if (!frame.ok()) return lanyx_base::fail(std::move(frame).error());
        modifiers::modify_frame(*frame, mods, std::nullopt);
        apply_shift(engine, styles, *frame);
        c.push_item(Item{std::move(*frame)});
      }
    } else if (child.is<lx::introspection::TagElem>()) {
      // A tag adds no text but keeps its place among the segments. It too points into the child's
      // content.
      c.push_item(Item{TagItem{&child.payload<lx::introspection::TagElem>().tag}});
    } else {
      engine.warn(lx::diag::SourceDiagnostic::warning(
          child.span(), std::string(child.elem().name()) +
                            " may not occur inside of a paragraph and was ignored"));
    }
    // Measured from the text rather than the child, since case conversion, direction marks and
    // merged spaces all change the length. An ignored child or a tag yields a run of length zero.
    c.push_span(c.len() - before, child.span());
  }
  return std::move(c).finish();
}

// Tells whether laying out these children could depend on the region's height. Boxes and inline
// elements receive the whole region in collect, whereas spacing reads just its width; one such
// child is enough for true, and an empty list gives false.
bool reads_region_height(std::span<const lx::realize::Pair> children) {
  // A list of the kinds that read only the width, so that a kind added to
  // collection later counts as reading the height until it is listed here.
  for (const lx::realize::Pair& pair : children) {
    const Content& c = *pair.content;
    bool width_only = c.is<tx::space::SpaceElem>() || c.is<tx::TextElem>() || c.is<lx::layout::HElem>() ||
                      c.is<tx::linebreak::LinebreakElem>() || c.is<tx::SmartQuoteElem>() ||
                      c.is<lx::introspection::TagElem>();
    if (!width_only) return true;
  }
  return false;
}

}  // namespace lanyx_layout::inline_
