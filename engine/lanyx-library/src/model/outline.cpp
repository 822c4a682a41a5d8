// Outlines, their entries and prefix records.
#include "lanyx_library/model/outline.hpp"

#include "block_spacing.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/location_type.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/repeat.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/terms.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations {
std::string debug_text(const introspection::Location& l) { return l.debug(); }
std::string debug_text(const model::Positive& p) { return std::to_string(p.v); }
}  // namespace lanyx_library::foundations

namespace lanyx_library::model {

using foundations::StyleChain;
using foundations::Value;
using introspection::Location;
using lanyx_utils::Str;
namespace caps = foundations::caps;

// The index check comes first because the later std::get on b throws if b holds the other
// alternative. Functions are compared by wrapping both in a Value and using its equality.
bool operator==(const OutlineIndent& a, const OutlineIndent& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const auto* r = std::get_if<foundations::Rel>(&a.v))
    return *r == std::get<foundations::Rel>(b.v);
  return Value::func(std::get<foundations::Func>(a.v)) ==
         Value::func(std::get<foundations::Func>(b.v));
}
// The alternative's index goes in before the payload, which keeps a relative length and a function
// apart in the hash even if their payloads fed it the same data.
void OutlineIndent::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_discriminant(v.index());
  if (const auto* r = std::get_if<foundations::Rel>(&v)) {
    r->hash_into(h);
  } else {
    foundations::hash_func(std::get<foundations::Func>(v), h);
  }
}
Value into_value(const OutlineIndent& i) {
  if (const auto* r = std::get_if<foundations::Rel>(&i.v)) return Value::relative(*r);
  return Value::func(std::get<foundations::Func>(i.v));
}
std::string debug_text(const OutlineIndent& i) {
  if (const auto* r = std::get_if<foundations::Rel>(&i.v)) return "Rel(" + layout::debug(*r) + ")";
  return "Func(" + std::string(Value::func(std::get<foundations::Func>(i.v)).repr().view()) + ")";
}

// The selector is built on the first call and copied out afterwards. It matches every heading, so
// an outline without an explicit target lists headings.
foundations::LocatableSelector default_outline_target() {
  static const foundations::LocatableSelector target{
      foundations::Selector::elem(HeadingElem::elem())};
  return target;
}

// A repeated "." with 0.15em between the dots. The content is packed once, on the first call, and
// later calls return copies of that one value.
Content default_outline_fill() {
  static const Content fill = [] {
    layout::RepeatElem r;
    r.body = text::TextElem::packed(std::string_view("."));
    r.gap.set(layout::Length::ems(0.15));
    return std::move(r).pack();
  }();
  return fill;
}

// Reads the hidden property that outline_show_set places in the styles of an outline's content.
// The result is empty when the chain holds no such property, and indented() turns that into an
// error.
std::optional<Content> OutlineEntry::parent_in(const StyleChain& styles) {
  const auto* p = styles.find_as<std::optional<Content>>(VTABLE, kParent);
  return p ? *p : std::nullopt;
}

// Looks up the element's outlining table at run time, since an entry can wrap any element. The
// returned pointer refers to the capability table and is not owned by the caller.
diag::StrResult<const foundations::OutlinableOps*> OutlineEntry::outlinable() const {
  const auto* ops = static_cast<const foundations::OutlinableOps*>(
      foundations::capability(element.elem(), caps::Outlinable));
  if (!ops) return diag::fail_message("cannot outline " + std::string(element.elem().name()));
  return ops;
}

// The message depends on why the location is absent. An element that could be outlined but was
// never located gets a hint towards a show rule, while one without the capability is reported as
// impossible to outline.
diag::HintedResult<Location> OutlineEntry::element_location() const {
  if (auto loc = element.location()) return *loc;
  std::string name(element.elem().name());
  if (foundations::can(element.elem(), caps::Outlinable)) {
    return diag::HintedString(name + " must have a location")
        .with_hint("try using a show rule to customize the outline.entry instead");
  }
  return diag::HintedString("cannot outline " + name);
}

namespace {
diag::Diagnostics error_at(Span span, diag::HintedString h) { return diag::at(span, h); }
}  // namespace

// An element without numbering is a normal case and yields an empty optional, not an error. That
// test precedes the location lookup, so an unnumbered element needs no location here. Otherwise
// its counter is displayed as it stands at the element's location, and the element's own prefix
// hook wraps the numbers.
diag::SourceResult<std::optional<Content>> OutlineEntry::prefix(Engine& engine,
                                                                const StyleChain& styles,
                                                                Span span) const {
  auto ops = outlinable();
  if (!ops) return diag::fail(error_at(span, ops.error()));
  auto numbering = (*ops)->refable.numbering(element);
  if (!numbering) return std::optional<Content>();
  auto loc = element_location();
  if (!loc) return diag::fail(error_at(span, loc.error()));
  auto numbers = introspection::counter_display_at((*ops)->refable.counter(element), engine, *loc,
                                                   &styles, *numbering, span);
  if (!numbers) return std::move(numbers).error();
  return std::optional<Content>((*ops)->prefix(element, std::move(*numbers)));
}

diag::SourceResult<Content> OutlineEntry::page(Engine& engine, const StyleChain& styles,
                                               Span span) const {
  auto loc = element_location();
  if (!loc) return diag::fail(error_at(span, loc.error()));
  // The numbering comes from the page the element sits on, not from the page holding the outline.
  // Where that page has none, the pattern "1" is used, so a listed element still shows a plain
  // number.
  auto numbering =
      introspection::introspect(engine, introspection::PageNumberingIntrospection{{*loc, span}});
  Numbering n = numbering ? *numbering : Numbering(*NumberingPattern::from_str("1"));
  return introspection::counter_display_at(introspection::Counter::page(), engine, *loc, &styles, n,
                                           span);
}

// Joins body, filler and page number into one sequence. The filler takes a 1fr share of the line,
// which pushes the page number to the far edge whether or not a visible fill is set.
diag::SourceResult<Content> OutlineEntry::build_inner(const StyleChain& styles, Content body,
                                                      Content page) const {
  std::vector<Content> parts;
  text::TextDir dir = text::TextElem::dir_in(styles);
  // An explicit text direction wins; otherwise the direction follows from the text language.
  // indented() resolves it the same way, so both agree on which side an entry starts.
  layout::Dir resolved = dir.v ? *dir.v : text::TextElem::lang_in(styles).dir();
  if (resolved == layout::Dir::RTL) {
    // Keeps the body's own order inside an entry laid out left to right.
    parts.push_back(text::TextElem::packed(char32_t(0x202B)));
    parts.push_back(std::move(body));
    // U+202C closes the embedding opened by U+202B. Without it the right-to-left embedding would
    // run on over the fill and the page number.
    parts.push_back(text::TextElem::packed(char32_t(0x202C)));
  } else {
    parts.push_back(std::move(body));
  }
  std::optional<Content> fill = get_fill(styles);
  if (fill) {
    // The fill sits in a box 1fr wide, so a repeated pattern has a definite width to fill. The
    // spaces on both sides keep it off the body and the page number.
    layout::BoxElem box;
    box.width.set(layout::Sizing::fr(layout::Fr::of(1)));
    box.body.set(std::optional<Content>(*fill));
    parts.push_back(text::space::SpaceElem::shared());
    parts.push_back(std::move(box).pack());
    parts.push_back(text::space::SpaceElem::shared());
  } else {
    // With the fill set to none, a bare fractional space still moves the page number to the end of
    // the line.
    layout::HElem h;
    h.amount = layout::Spacing::fr(layout::Fr::of(1));
    parts.push_back(std::move(h).pack());
  }
  // U+2060 is a word joiner: it forbids a line break at this spot, so the page number cannot wrap
  // onto a line of its own.
  parts.push_back(text::TextElem::packed(char32_t(0x2060)));
  parts.push_back(std::move(page));
  return foundations::content::sequence(std::move(parts));
}

// The body is fetched first, so an element that cannot be outlined fails before any page lookup is
// made.
diag::SourceResult<Content> OutlineEntry::inner(Engine& engine, const StyleChain& styles,
                                                Span span) const {
  auto b = body();
  if (!b) return std::move(b).error();
  auto p = page(engine, styles, span);
  if (!p) return std::move(p).error();
  return build_inner(styles, std::move(*b), std::move(*p));
}

namespace {
// Turns a length with an em part into an absolute one at the current text size: 1.2em at 10pt
// gives 12pt. A result that is not finite becomes zero, so it cannot spread through the sums in
// indented().
layout::Abs at_size(layout::Length l, const StyleChain& styles) {
  layout::Abs size = text::resolved_size(styles);
  layout::Abs r = l.at(size);
  return r.is_finite() ? r : layout::Abs::zero();
}
}  // namespace

// Builds the entry as a block whose inset is the level's indent plus a prefix column, then pulls
// the prefix back into that column with negative space. Wrapped lines of the inner content
// therefore line up under its first line. In automatic mode the column width comes from the
// records that the outline's entries leave in the document.
diag::SourceResult<Content> OutlineEntry::indented(Engine& engine, const StyleChain& styles,
                                                   Span span, std::optional<Content> prefix,
                                                   Content inner, layout::Length gap) const {
  std::optional<Content> parent = parent_in(styles);
  // The outline must be in the styles and must already have a location, because that location is
  // the key everything below depends on.
  if (!parent || !parent->location()) {
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(span, "must be called within the context of an outline")});
  }
  // This one location seeds the measuring locator, filters the record query and is stored in the
  // new record. The three must agree, or entries would align with those of another outline.
  const Location key = *parent->location();
  const uint64_t level = this->level.v;
  // prefix_width is the bare measured width, while own also includes the gap. Both stay zero when
  // there is no prefix.
  layout::Abs prefix_width, own;
  if (prefix) {
    // Layout is reached through the library's routine table, so a table without the frame routine
    // stops the program here before the pointer is called.
    const Routines* routines = (*engine.library)->routines;
    if (!routines || !routines->layout_frame) {
      lanyx_utils::panic("outline entries need the frame layout routine");
    }
    // Measured unbounded, on a locator of the outline's own, so that the
    // measurement hands out no locations of the real layout.
    auto link = introspection::LocatorLink::measuring(key, span);
    introspection::Locator locator(0, &link);
    layout::Region region{layout::Size{layout::Abs::inf(), layout::Abs::inf()},
                          layout::Axes<bool>{false, false}};
    auto frame = routines->layout_frame(engine, *prefix, locator, styles, region);
    if (!frame) return std::move(frame).error();
    prefix_width = frame->width();
    own = prefix_width + at_size(gap, styles);
  }
  const auto& o = parent->payload<OutlineElem>();
  Smart<OutlineIndent> indent = o.get_indent(styles);
  layout::Abs indent_abs;
  layout::Ratio indent_ratio = layout::Ratio::zero();
  layout::Abs aligned = own;
  bool automatic = indent.is_auto();
  // Scales a relative length by the number of levels above this one. With 10% + 1em at level 3 and
  // 10pt text, times is 2, giving a ratio of 20% and 20pt. Level 1 gives zero. The ratio is kept
  // apart because it can be resolved only once the block's container is known.
  auto relative = [&](foundations::Rel r) {
    double times = double(level - 1);
    indent_ratio = layout::Ratio::of(r.rel.get() * times);
    indent_abs = at_size(r.abs * times, styles);
  };
  if (!automatic) {
    const OutlineIndent& custom = indent.custom_value();
    if (const auto* r = std::get_if<foundations::Rel>(&custom.v)) {
      relative(*r);
    } else {
      foundations::Context here(std::nullopt, &styles);
      auto shown = std::get<foundations::Func>(custom.v).call(
          engine, foundations::TrackedContext(here), size_t(level - 1));
      if (!shown) return std::move(shown).error();
      auto cast = foundations::Cast<foundations::Rel>::from_value(std::move(*shown));
      if (!cast) return diag::fail(diag::at(span, cast.error()));
      relative(*cast);
    }
  } else {
    // Collects the prefix records whose key is this outline's location. They come from the
    // document, not from a list built during this call, so an entry can also align with entries
    // that follow it.
    auto records = introspection::introspect(
        engine, introspection::QueryIntrospection{
                    {foundations::Selector::elem(
                         PrefixInfo::elem(),
                         foundations::Selector::Filters{{uint8_t(PrefixInfo::Field::key),
                                                         introspection::location_value(key)}}),
                     span}});
    PrefixWidths widths =
        determine_prefix_widths(std::vector<Content>(records.begin(), records.end()));
    // Stands in for a level that has no recorded prefix, such as one whose entries are all
    // unnumbered.
    layout::Abs fallback = at_size(layout::Length::ems(1.2), styles);
    // Levels start at 1 and table slots at 0. The size test is needed because the table ends at
    // the deepest recorded level, and a slot inside it can still be empty.
    auto width_at = [&](uint64_t l) {
      size_t i = l - 1;
      return i < widths.size() && widths[i] ? *widths[i] : fallback;
    };
    // The indent is the sum of the prefix columns of all shallower levels. With recorded widths of
    // 25pt at level 1, none at level 2 and 10pt text, a level 3 entry is indented by 25 + 12 =
    // 37pt.
    for (uint64_t l = 1; l < level; ++l) indent_abs = indent_abs + width_at(l);
    // The entry's own width takes part in the maximum, so the column fits this prefix even when
    // its record is not among those found.
    if (prefix) aligned = layout::max(own, width_at(level));
  }
  std::vector<Content> parts;
  if (prefix) {
    // With a custom indent nobody reads the widths, so no record is emitted.
    if (automatic) {
      PrefixInfo record;
      record.key = key;
      // The record stores the entry's own width including the gap, not the aligned one. Storing
      // the aligned width would feed the maximum back into itself, and a column could then never
      // shrink.
      record.width = own;
      record.level = level;
      parts.push_back(std::move(record).pack());
    }
    auto h = [](layout::Abs a) {
      layout::HElem e;
      e.amount =
          layout::Spacing::rel(foundations::Rel{layout::Ratio::zero(), layout::Length{a, {}}});
      return std::move(e).pack();
    };
    // The two spaces around the prefix cancel out. With a 12pt prefix, a 5pt gap and a 25pt
    // column, the line moves back 25pt, the prefix takes 12pt and the second space adds 13pt, so
    // the inner content starts exactly at the inset edge.
    parts.push_back(h(-aligned));
    parts.push_back(
        pdf::PdfMarkerTag::make(*prefix, pdf::MarkerKind{pdf::MarkerKind::Tag::Label, false}));
    parts.push_back(h(aligned - prefix_width));
  } else {
    // Without a prefix there is no column to reserve, so the entry is inset by the level's indent
    // alone.
    aligned = layout::Abs::zero();
  }
  parts.push_back(std::move(inner));
  layout::BlockElem block;
  layout::Sides<std::optional<foundations::Rel>> inset;
  // The ratio part stays relative and the absolute part is already resolved. Adding the column
  // here is what the negative space before the prefix relies on.
  foundations::Rel start{indent_ratio, layout::Length{indent_abs + aligned, {}}};
  text::TextDir dir = text::TextElem::dir_in(styles);
  layout::Dir resolved = dir.v ? *dir.v : text::TextElem::lang_in(styles).dir();
  // The inset goes on the side where the text starts, so in right-to-left text the hierarchy steps
  // in from the right.
  switch (resolved) {
    case layout::Dir::LTR:
      inset.left = start;
      break;
    case layout::Dir::RTL:
      inset.right = start;
      break;
    case layout::Dir::TTB:
      inset.top = start;
      break;
    case layout::Dir::BTT:
      inset.bottom = start;
      break;
  }
  block.inset.set(inset);
  block.body.set(std::optional<layout::BlockBody>(
      layout::BlockBody{foundations::content::sequence(std::move(parts))}));
  return std::move(block).pack().spanned(span);
}

// Errors point at the outlined element itself, as this method receives no call span.
diag::SourceResult<Content> OutlineEntry::body() const {
  auto ops = outlinable();
  if (!ops) return diag::fail(error_at(element.span(), ops.error()));
  return (*ops)->body(element);
}

// ---- Gathering.

diag::SourceResult<std::vector<GatheredEntry>> realize_iter(const Content& outline, Engine& engine,
                                                            const StyleChain& styles) {
  const auto& o = outline.payload<OutlineElem>();
  foundations::LocatableSelector target = o.get_target(styles);
  auto found = introspection::introspect(
      engine, introspection::QueryIntrospection{{target.selector, outline.span()}});
  std::optional<Positive> depth = o.get_depth(styles);
  // With no depth set the limit is the largest 64-bit value, so the level test passes for every
  // element.
  uint64_t limit = depth ? depth->v : UINT64_MAX;
  std::vector<GatheredEntry> out;
  for (const Content& elem : found) {
    const auto* ops = static_cast<const foundations::OutlinableOps*>(
        foundations::capability(elem.elem(), caps::Outlinable));
    // One matched element without the capability fails the whole outline, even if it would have
    // been left out. The error points at the outline, whose target selected it.
    if (!ops) {
      return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(
          outline.span(), "cannot outline " + std::string(elem.elem().name()))});
    }
    uint64_t level = ops->level(elem);
    OutlineEntry entry;
    entry.level = Positive{level};
    entry.element = elem;
    // An entry is included when its element wants to be outlined and its level is within the
    // depth. With depth 2, a level 2 heading stays and a level 3 one is dropped.
    out.push_back({std::move(entry).pack().spanned(outline.span()), level,
                   ops->outlined(elem) && level <= limit});
  }
  return out;
}

diag::SourceResult<std::vector<Content>> realize_flat(const Content& outline, Engine& engine,
                                                      const StyleChain& styles) {
  auto all = realize_iter(outline, engine, styles);
  if (!all) return std::move(all).error();
  std::vector<Content> out;
  for (auto& g : *all) {
    if (g.included) out.push_back(std::move(g.entry));
  }
  return out;
}

// Nests the included entries by level in one pass, always attaching to the most recent branch. A
// skipped level creates no placeholder node: a level 3 entry right after a level 1 entry becomes
// its direct child.
diag::SourceResult<std::vector<OutlineNode>> realize_tree(const Content& outline, Engine& engine,
                                                          const StyleChain& styles) {
  auto all = realize_iter(outline, engine, styles);
  if (!all) return std::move(all).error();
  std::vector<OutlineNode> roots;
  uint64_t cap = 0;  // the smallest level omitted since the last listed entry
  for (auto& g : *all) {
    if (!g.included) {
      cap = cap == 0 ? g.level : std::min(cap, g.level);
      continue;
    }
    // An omitted element still closes the branches at its level and deeper. After listed levels 1
    // and 2 and an omitted level 2, a listed level 3 gets limit 2. It is then placed beside the
    // listed level 2 under level 1, not beneath an entry it does not belong to.
    uint64_t limit = cap == 0 ? g.level : std::min(cap, g.level);
    // Omissions count for just the next listed entry, whose position already reflects them.
    cap = 0;
    if (roots.empty() || roots.back().level >= limit) {
      roots.push_back({std::move(g.entry), g.level, {}});
      continue;
    }
    // Follows the last child down while it lies above the limit. The pointer stays valid because
    // nothing is inserted until the walk has ended. The root test above guarantees that the
    // starting node is itself below the limit in level.
    OutlineNode* at = &roots.back();
    while (!at->children.empty() && at->children.back().level < limit) at = &at->children.back();
    at->children.push_back({std::move(g.entry), g.level, {}});
  }
  return roots;
}

// Three cases: automatic takes the localized word for an outline, explicit content is used as
// given, and an explicit none returns no title at all.
std::optional<Content> realize_title(const Content& outline, const StyleChain& styles) {
  const auto& o = outline.payload<OutlineElem>();
  Smart<std::optional<Content>> title = o.get_title(styles);
  Content body;
  if (title.is_auto()) {
    body = text::TextElem::packed(text::lang::LocalName{"outline"}.local_name_in(styles));
  } else if (title.custom_value()) {
    body = *title.custom_value();
  } else {
    return std::nullopt;
  }
  HeadingElem h;
  // Depth 1 is set explicitly, so a heading depth set in the document does not change the title's
  // rank.
  h.depth.set(Positive{1});
  h.body = std::move(body);
  return std::move(h).pack().spanned(outline.span());
}

namespace {
// Keeps the widest record per level. Level 1 widths of 20pt and 25pt and one level 3 width of 40pt
// give the table 25pt, empty, 40pt. Levels must start at 1, as the slot is the level minus one.
PrefixWidths widths_impl(const std::vector<Content>& records) {
  PrefixWidths table;
  for (const Content& c : records) {
    if (!c.is<PrefixInfo>()) continue;
    const auto& r = c.payload<PrefixInfo>();
    size_t i = r.level - 1;
    // Grows to the deepest level seen so far; slots in between stay empty, and indented() reads
    // those as its fallback.
    if (table.size() <= i) table.resize(i + 1);
    table[i] = table[i] ? layout::max(*table[i], r.width) : r.width;
  }
  return table;
}
}  // namespace

// Each automatically indented entry asks for the table with its outline's records, so the result
// is cached by the record list and not worked out anew for every entry.
PrefixWidths determine_prefix_widths(const std::vector<Content>& records) {
  static lanyx_utils::memo::Cache<PrefixWidths, const std::vector<Content>&> cache(
      "determine_prefix_widths");
  return cache.call(&widths_impl, records);
}

// ---- Elements.

namespace {
// Its entries are spaced by the leading, unjustified; its title heading is
// neither numbered nor listed; entries find it through a hidden property.
foundations::Styles outline_show_set(const Content& elem, const StyleChain& styles) {
  foundations::Styles out;
  foundations::styles::set(out, HeadingElem::VTABLE, uint8_t(HeadingElem::Field::outlined), false);
  foundations::styles::set(out, HeadingElem::VTABLE, uint8_t(HeadingElem::Field::numbering),
                           std::optional<Numbering>());
  // Stretched word spaces would disturb the line that the fractional fill already stretches to
  // full width.
  foundations::styles::set(out, ParElem::VTABLE, uint8_t(ParElem::Field::justify), false);
  foundations::styles::set(out, layout::BlockElem::VTABLE, uint8_t(layout::BlockElem::Field::above),
                           Smart<layout::Spacing>::custom(layout::Spacing::rel(foundations::Rel{
                               layout::Ratio::zero(), ParElem::leading_in(styles)})));
  // Stores the outline element itself, location included. parent_in reads it back, and indented()
  // takes both the indent setting and the record key from it.
  foundations::styles::set(out, OutlineEntry::VTABLE, OutlineEntry::kParent,
                           std::optional<Content>(elem));
  return out;
}

Str outline_local_name(const text::Lang& lang, const text::Region* region) {
  return Str(
      text::lang::localized_str(lang, region ? std::optional<text::Region>(*region) : std::nullopt, "outline"));
}

// Nests the entry element in the outline's scope, which makes it reachable as outline.entry, for
// instance in show rules.
void outline_scope(foundations::Scope& s) {
  s.define("entry", Value::func(foundations::Func::element(&OutlineEntry::VTABLE)));
}

}  // namespace
}  // namespace lanyx_library::model

namespace lanyx_library::model {
// The entry methods' receiver: content that must be an outline entry.
struct EntrySelf {
  Content entry;
  // Valid because the cast below builds this type only after checking that the content is an
  // outline entry.
  const OutlineEntry& get() const { return entry.payload<OutlineEntry>(); }
};
}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::EntrySelf> {
  static CastInfo input() { return Cast<Content>::input(); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  // The element type is tested before the receiver is built, so calling a method on other content
  // gives an error message and never reaches the payload access in get().
  static HintedResult<model::EntrySelf> from_value(Value v) {
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    if (!c->is<model::OutlineEntry>()) return HintedString("expected outline entry");
    return model::EntrySelf{std::move(*c)};
  }
};
}  // namespace lanyx_library::foundations

namespace lanyx_library::model {
namespace {

// Shared by the contextual methods. A call made where no styles are known fails here, with the
// error placed at the call.
diag::SourceResult<const StyleChain*> styles_of(const foundations::TrackedContext& context,
                                                Span span) {
  auto s = foundations::context_styles(context);
  if (!s) return diag::fail(diag::at(span, s.error()));
  return *s;
}

diag::SourceResult<Value> entry_prefix(Engine& engine, foundations::TrackedContext context,
                                       Span span, EntrySelf self) {
  auto styles = styles_of(context, span);
  if (!styles) return std::move(styles).error();
  auto p = self.get().prefix(engine, **styles, span);
  if (!p) return std::move(p).error();
  // An absent prefix becomes a default Value, which user code can pass straight on as the prefix
  // argument of indented.
  return *p ? Value::content(**p) : Value();
}
diag::SourceResult<Content> entry_page(Engine& engine, foundations::TrackedContext context,
                                       Span span, EntrySelf self) {
  auto styles = styles_of(context, span);
  if (!styles) return std::move(styles).error();
  return self.get().page(engine, **styles, span);
}
diag::SourceResult<Content> entry_indented(Engine& engine, foundations::TrackedContext context,
                                           Span span, EntrySelf self, std::optional<Content> prefix,
                                           Content inner, layout::Length gap) {
  auto styles = styles_of(context, span);
  if (!styles) return std::move(styles).error();
  return self.get().indented(engine, **styles, span, std::move(prefix), std::move(inner), gap);
}
// The receiver, prefix and inner content are required, while gap must be given by name. Its
// default is produced by a function, since a Value cannot be stored in this constexpr table.
constexpr foundations::NativeParam kIndentedParams[] = {
    foundations::native::required("self", ""),
    foundations::native::required("prefix", "The numbering prefix, or none."),
    foundations::native::required("inner", "The body, fill and page number."),
    foundations::native::named("gap", "The space between prefix and inner content.",
                               [] { return Value::length(layout::Length::ems(0.5)); }),
};
diag::SourceResult<Content> entry_inner(Engine& engine, foundations::TrackedContext context,
                                        Span span, EntrySelf self) {
  auto styles = styles_of(context, span);
  if (!styles) return std::move(styles).error();
  return self.get().inner(engine, **styles, span);
}
// Looks up the table itself instead of calling OutlineEntry::body, so that an error is placed at
// the method call and not at the outlined element.
diag::SourceResult<Content> entry_body(Span span, EntrySelf self) {
  auto ops = self.get().outlinable();
  if (!ops) return diag::fail(diag::at(span, ops.error()));
  return (*ops)->body(self.get().element);
}

constexpr foundations::NativeParam kSelfParams[] = {foundations::native::required("self", "")};
}  // namespace

LANYX_NATIVE(kEntryPrefix, entry_prefix, kSelfParams, .file = "model/outline", .name = "prefix",
             .title = "Prefix",
             .docs =
                 "The content which is displayed in place of the referred element at its entry in "
                 "the outline.",
             .qualified_name = "OutlineEntry::prefix", .contextual = true);
LANYX_NATIVE(kEntryIndented, entry_indented, kIndentedParams, .file = "model/outline",
             .name = "indented", .title = "Indented",
             .docs = "Lays out an entry's prefix and inner content with hanging indentation.",
             .qualified_name = "OutlineEntry::indented", .contextual = true);
LANYX_NATIVE(kEntryInner, entry_inner, kSelfParams, .file = "model/outline", .name = "inner",
             .title = "Inner", .docs = "The body, the fill and the page number of this entry.",
             .qualified_name = "OutlineEntry::inner", .contextual = true);
// Not marked contextual, unlike its siblings: the body comes from the element alone and needs
// neither styles nor a location.
LANYX_NATIVE(kEntryBody, entry_body, kSelfParams, .file = "model/outline", .name = "body",
             .title = "Body", .docs = "The body of the outlined element, without its number.",
             .qualified_name = "OutlineEntry::body");
LANYX_NATIVE(
    kEntryPage, entry_page, kSelfParams, .file = "model/outline", .name = "page", .title = "Page",
    .docs = "The page number of this entry's element, formatted with its page's numbering.",
    .qualified_name = "OutlineEntry::page", .contextual = true);

namespace {
void entry_scope(foundations::Scope& s) {
  s.define(&kEntryIndented);
  s.define(&kEntryPrefix);
  s.define(&kEntryInner);
  s.define(&kEntryBody);
  s.define(&kEntryPage);
}

// The cast relies on this function being registered for PrefixInfo alone, as the header does not
// say here which payload follows it.
lanyx_utils::u128 hash_prefix_info(const foundations::content_detail::Header* box) {
  const auto& p = static_cast<const foundations::content_detail::Inner<PrefixInfo>*>(box)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  PrefixInfo::hash_fields(p, sink);
  // Level and width are fed in explicitly, so records of the same outline with different
  // measurements hash differently.
  sink.write_u64(p.level);
  p.width.hash_into(sink);
  return hasher.finish128();
}
std::string debug_prefix_info(const Content& c, bool pretty) {
  const auto& p = c.payload<PrefixInfo>();
  // The width is printed as "inset" because it covers the prefix and its gap, not the bare prefix.
  return foundations::elem_impl::debug_struct("PrefixInfo",
                                              {{"key", p.key.debug()},
                                               {"level", std::to_string(p.level)},
                                               {"inset", layout::debug(p.width)}},
                                              pretty);
}

constexpr foundations::ShowSetOps kOutlineShowSet{&outline_show_set};
constexpr std::string_view kOutlineKeywords[] = {"Table of Contents", "toc"};
constexpr foundations::CapabilityEntry kOutlineCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::ShowSet, &kOutlineShowSet}};
constexpr foundations::CapabilityEntry kEntryCaps[] = {{&caps::Locatable, nullptr},
                                                       {&caps::Taggable, nullptr}};
constexpr foundations::CapabilityEntry kPrefixCaps[] = {{&caps::Locatable, nullptr},
                                                        {&caps::QueryExcluded, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(OutlineElem, LANYX_OUTLINE_FIELDS)
LANYX_ELEMENT_VTABLE(OutlineElem, .name = "outline", .title = "Outline",
                     .docs = "A table of contents, figures, or other elements.", .file = __FILE__,
                     .type_name = "OutlineElem", .keywords = kOutlineKeywords,
                     .local_name = &outline_local_name, .build_scope = &outline_scope,
                     .capabilities = kOutlineCaps);

LANYX_ELEMENT_DEFINE(OutlineEntry, LANYX_OUTLINE_ENTRY_FIELDS)
LANYX_ELEMENT_VTABLE(OutlineEntry, .name = "entry", .title = "Outline Entry",
                     .docs = "Represents an entry line in an outline.", .file = __FILE__,
                     .type_name = "OutlineEntry", .build_scope = &entry_scope,
                     .capabilities = kEntryCaps);

// These are internal records created by OutlineEntry::indented. The construct and set slots hold
// the refusing and empty handlers, so documents do not build or style them like ordinary elements.
LANYX_ELEMENT_DEFINE(PrefixInfo, LANYX_PREFIX_INFO_FIELDS)
LANYX_ELEMENT_VTABLE(PrefixInfo, .name = "prefix-info", .title = "Prefix Info",
                     .docs = "The width of an outline entry's prefix.", .file = __FILE__,
                     .type_name = "PrefixInfo", .construct = &foundations::construct_refused,
                     .set = &foundations::set_nothing, .capabilities = kPrefixCaps,
                     .hash = &hash_prefix_info, .debug = &debug_prefix_info);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
CastInfo Cast<model::OutlineIndent>::input() {
  return CastInfo::type(types::kRelative) + CastInfo::type(types::kFunc);
}
bool Cast<model::OutlineIndent>::castable(const Value& v) {
  return Cast<Rel>::castable(v) || Cast<Func>::castable(v);
}
HintedResult<model::OutlineIndent> Cast<model::OutlineIndent>::from_value(Value v) {
  // Each branch checks castable before moving the value out, so when neither type fits, v is still
  // intact for the error message at the end.
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from_value(std::move(v));
    if (!r) return std::move(r).error();
    return model::OutlineIndent{*r};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return model::OutlineIndent{std::move(*f)};
  }
  return input().error(v);
}
}  // namespace lanyx_library::foundations
