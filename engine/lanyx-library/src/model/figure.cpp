// Figures, their kinds and captions.
#include "lanyx_library/model/figure.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/last_value.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "outlinable_caps.hpp"

namespace lanyx_library::layout {
// A figure's vertical placement as scripts read it.
static foundations::Value into_value(VAlignment v) { return into_value(Alignment::v(v)); }
static std::string debug_text(VAlignment v) { return std::string(debug(v)); }
}  // namespace lanyx_library::layout

namespace lanyx_library::model {

using foundations::Element;
using foundations::StyleChain;
using foundations::Value;
namespace caps = foundations::caps;

// ---- Kinds and captions as values.

void FigureKind::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The held alternative is hashed before its content, so an element and a name stay distinct even
  // if their contents feed the same bytes.
  h.write_discriminant(v.index());
  if (const auto* e = elem()) {
    e->hash_into(h);
  } else {
    h.write_str(name()->view());
  }
}
// An element kind becomes that element's function and a named kind a string, which are the two
// forms Cast<FigureKind> accepts. The counter selector in synthesize filters on this value, so a
// change here also changes which figures count together.
Value into_value(const FigureKind& k) {
  if (const auto* e = k.elem()) return Value::func(foundations::Func::element(&e->vtable()));
  return Value::str(*k.name());
}
std::string debug_text(const FigureKind& k) {
  if (const auto* e = k.elem()) return "Elem(" + e->debug() + ")";
  return "Name(" + foundations::debug_text(*k.name()) + ")";
}

Value into_value(const Caption& c) { return Value::content(c.v); }
std::string debug_text(const Caption& c) { return foundations::debug_text(c.v); }

namespace {

// The pattern is parsed once and shared. The unchecked dereference is fine because the text is a
// fixed, valid pattern.
std::optional<Numbering> default_figure_numbering() {
  static const Numbering shared(*NumberingPattern::from_str("1"));
  return shared;
}

// The first element in the body (the body included) that can give a figure
// its kind.
std::optional<Element> detect_kind(const Content& body) {
  auto found = foundations::content::traverse(body, [](const Content& c) -> std::optional<Content> {
    if (foundations::can(c.elem(), caps::FigureBodyKind)) return c;
    return std::nullopt;
  });
  // An empty result means that nothing in the body qualifies; synthesize then treats the figure as
  // an image.
  if (!found) return std::nullopt;
  return found->elem();
}

diag::SourceResult<std::monostate> fail_at(lanyx_syntax::Span span, std::string message) {
  return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(span, std::move(message))});
}

// The caption's own synthesis: its separator becomes fixed content.
void synthesize_caption(Content& caption, const StyleChain& styles) {
  // The separator is worked out from the caption's present state before the payload is opened for
  // writing. Once stored as custom content, it no longer depends on the styles in force when the
  // caption is shown.
  Content separator = FigureCaption::resolve_separator(caption, styles);
  caption.payload_mut<FigureCaption>().separator.set(Smart<Content>::custom(std::move(separator)));
}

diag::SourceResult<std::monostate> synthesize_caption_op(Content& elem, Engine&, const StyleChain& styles) {
  synthesize_caption(elem, styles);
  return std::monostate{};
}

// Figures of one kind get the same kind, counter and supplement, and most
// get no caption: a long transcript has a figure for every message.
struct LastFigureFields {
  foundations::LastValueFor<decltype(FigureElem::kind)> kind;
  foundations::LastValueFor<decltype(FigureElem::supplement)> supplement;
  foundations::LastValueFor<decltype(FigureElem::counter)> counter;
  foundations::LastValueFor<decltype(FigureElem::caption)> caption;
};

// Fills in everything later steps read from the stored fields: kind, supplement, counter, caption
// and locale. The order matters: the supplement and the counter key depend on the kind, and the
// caption receives all of them. A failure returns before anything is written to the figure.
diag::SourceResult<std::monostate> synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& fig = elem.payload<FigureElem>();
  std::optional<Numbering> numbering = fig.get_numbering(styles);

  // A kind given explicitly or by style is used as it is; only an automatic one looks into the
  // body.
  Smart<FigureKind> given = fig.get_kind(styles);
  FigureKind kind = given.is_custom() ? given.custom_value()
                                      : FigureKind{detect_kind(fig.body).value_or(visualize::ImageElem::elem())};

  std::optional<Content> supplement;
  SupplementField s = fig.get_supplement(styles);
  // Three cases follow. Automatic looks up a localized name, a given supplement is resolved, and
  // an explicit none matches neither branch and leaves the supplement empty.
  if (s.is_auto()) {
    std::optional<Content> name;
    // Only element kinds can have a local name. A named kind such as "diagram" finds none, so it
    // needs an explicit supplement as soon as the figure is numbered.
    if (const auto* e = kind.elem(); e && e->vtable().local_name) {
      text::Locale locale = text::Locale::get_in(styles);
      const text::Region* region = locale.region ? &*locale.region : nullptr;
      lanyx_utils::Str term = e->vtable().local_name(locale.lang, region);
      // An empty term counts as no translation, so a numbered figure reports the missing
      // supplement instead of showing a bare number.
      if (!term.view().empty()) name = text::TextElem::packed(term);
    }
    if (numbering && !name) return fail_at(elem.span(), "please specify the figure's supplement");
    // Without numbering, a missing name is harmless and becomes empty content.
    supplement = name ? *name : Content::empty();
  } else if (const auto& given_supplement = s.custom_value()) {
    // The supplement is resolved against the first element of the figure's kind in the body. If
    // the kind is a name or no such element is found, it gets the whole body.
    Content target = fig.body;
    if (const auto* e = kind.elem()) {
      if (auto first = foundations::content::query_first_naive(fig.body, foundations::Selector::elem(*e)))
        target = *first;
    }
    auto resolved = given_supplement->resolve(engine, styles, target);
    if (!resolved) return std::move(resolved).error();
    supplement = std::move(*resolved);
  }

  // The counter matches figures whose kind field equals this kind, so each kind is numbered
  // separately. An image, a table and another image get 1, 1 and 2.
  introspection::Counter counter(introspection::CounterKey::selector(foundations::Selector::elem(
      FigureElem::elem(), foundations::Selector::Filters{{uint8_t(FigureElem::Field::kind), into_value(kind)}})));

  std::optional<Caption> caption = fig.get_caption(styles);
  if (caption) {
    // The caption takes its own copies of the figure's data, since FigureCaption::realize sees
    // only the caption and not the figure around it.
    Content& c = caption->v;
    synthesize_caption(c, styles);
    auto& cap = c.payload_mut<FigureCaption>();
    cap.kind.set(kind);
    cap.supplement.set(supplement);
    cap.numbering.set(numbering);
    cap.counter.set(counter);
    // The location may still be absent; a caption without one shows its body alone.
    cap.figure_location = elem.location();
  }

  // One set of last values per thread lets successive figures share equal fields without locking.
  thread_local LastFigureFields last;
  // All reads through fig are finished by now. The writes below change the same element, so new
  // reads of the old fields belong above this line.
  auto& out = elem.payload_mut<FigureElem>();
  last.kind.set(out.kind, Smart<FigureKind>::custom(std::move(kind)));
  // An absent supplement is stored as a custom none and not as automatic, so readers can tell that
  // it has been decided.
  last.supplement.set(out.supplement,
                      SupplementField::custom(supplement ? std::optional<Supplement>(Supplement{std::move(*supplement)})
                                                         : std::nullopt));
  last.counter.set(out.counter, std::move(counter));
  last.caption.set(out.caption, std::move(caption));
  // Kept outside the declared fields, which is why hash_figure and debug_figure add it by hand.
  out.locale = text::Locale::get_in(styles);
  return std::monostate{};
}

// Figures do not break, and their content is centred.
foundations::Styles show_set(const Content&, const StyleChain&) {
  foundations::Styles out;
  foundations::styles::set(out, layout::BlockElem::VTABLE, uint8_t(layout::BlockElem::Field::breakable), false);
  foundations::styles::set(out, layout::AlignElem::VTABLE, uint8_t(layout::AlignElem::Field::alignment),
                           layout::Alignment::kCenter);
  return out;
}

// The figure's own numbering after materialization; "1" when unset.
std::optional<Numbering> own_numbering(const Content& elem) {
  // The stored field has two levels. An unset field gives "1", while an explicit none is a value
  // of its own and stays none.
  return elem.payload<FigureElem>().numbering.local().value_or(default_figure_numbering());
}

std::optional<introspection::CounterUpdate> count(const Content& elem) {
  // An unnumbered figure doesn't advance the counter, so it leaves no gap in the numbers of those
  // around it.
  if (!own_numbering(elem)) return std::nullopt;
  return introspection::CounterUpdate::step(1);
}

Content ref_supplement(const Content& elem) { return stored_supplement(elem.payload<FigureElem>().supplement.local()); }
introspection::Counter ref_counter(const Content& elem) {
  const auto& c = elem.payload<FigureElem>().counter.local();
  // Both the field and the counter inside it must be present. Otherwise the counter over all
  // figures, regardless of kind, stands in.
  if (c && *c) return **c;
  return introspection::Counter::of(FigureElem::elem());
}
std::optional<Numbering> ref_numbering(const Content& elem) { return own_numbering(elem); }

bool outlined(const Content& elem) {
  const auto& fig = elem.payload<FigureElem>();
  bool has_caption = fig.caption.local() && *fig.caption.local();
  // An explicit false always keeps the figure out. Even when outlining is on, which is the
  // default, the figure needs a caption or a numbering, as an entry would otherwise have nothing
  // to show.
  return fig.outlined.local().value_or(true) && (has_caption || own_numbering(elem));
}
uint64_t outline_level(const Content&) { return 1; }
Content outline_prefix(const Content& elem, Content numbers) {
  Content supplement = ref_supplement(elem);
  // Returning the bare numbers avoids a leading no-break space. With a supplement "Figure" and
  // number 3, the prefix is "Figure", a no-break space and "3".
  if (is_empty_sequence(supplement)) return numbers;
  return foundations::content::sequence(
      {std::move(supplement), text::TextElem::packed(char32_t(0xA0)), std::move(numbers)});
}
Content outline_body(const Content& elem) {
  const auto& caption = elem.payload<FigureElem>().caption.local();
  // The cast to FigureCaption relies on each Caption wrapping that element, which Cast<Caption>
  // ensures. Only the caption's body goes to the outline, since outline_prefix supplies the
  // number.
  if (caption && *caption) return (*caption)->v.payload<FigureCaption>().body;
  return Content::empty();
}

void figure_scope(foundations::Scope& s) {
  // Makes the caption element reachable as `figure.caption` in scripts.
  s.define("caption", Value::func(foundations::Func::element(&FigureCaption::VTABLE)));
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize};
constexpr foundations::ShowSetOps kShowSet{&show_set};
constexpr foundations::CountOps kCount{&count};
constexpr foundations::OutlinableOps kOutlinable{
    {&ref_supplement, &ref_counter, &ref_numbering}, &outlined, &outline_level, &outline_prefix, &outline_body};
constexpr auto kFigureCaps = outlinable_caps(kSynthesize, kShowSet, kCount, kOutlinable);

constexpr foundations::SynthesizeOps kCaptionSynthesize{&synthesize_caption_op};
constexpr foundations::CapabilityEntry kCaptionCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::Synthesize, &kCaptionSynthesize}};

// Hashes the declared fields and then the locale, so equal figures in different languages hash
// apart. The cast requires that the box holds a FigureElem, which follows from this function being
// registered only in that element's vtable.
lanyx_utils::u128 hash_figure(const foundations::content_detail::Header* box) {
  const auto& f = static_cast<const foundations::content_detail::Inner<FigureElem>*>(box)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  FigureElem::hash_fields(f, sink);
  // The presence byte comes first and separates a missing locale from a present one.
  sink.write_u8(f.locale.has_value());
  if (f.locale) {
    sink.write_str(f.locale->rfc_3066());
  }
  return hasher.finish128();
}
std::string debug_figure(const Content& c, bool pretty) {
  using foundations::debug_text;
  const auto& f = c.payload<FigureElem>();
  return foundations::elem_impl::debug_struct(
      "FigureElem",
      {{"body", debug_text(f.body)},
       {"alt", debug_text(f.alt)},
       {"placement", debug_text(f.placement)},
       {"scope", debug_text(f.scope)},
       {"caption", debug_text(f.caption)},
       {"kind", debug_text(f.kind)},
       {"supplement", debug_text(f.supplement)},
       {"numbering", debug_text(f.numbering)},
       {"gap", debug_text(f.gap)},
       {"outlined", debug_text(f.outlined)},
       {"counter", debug_text(f.counter)},
       {"locale", f.locale ? "Some(" + f.locale->rfc_3066() + ")" : std::string("None")}},
      pretty);
}

// Adds the figure's location to the declared fields. Two captions with the same text in different
// figures thus hash apart, as they must, since their numbers may differ.
lanyx_utils::u128 hash_caption(const foundations::content_detail::Header* box) {
  const auto& f = static_cast<const foundations::content_detail::Inner<FigureCaption>*>(box)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  FigureCaption::hash_fields(f, sink);
  sink.write_u8(f.figure_location.has_value());
  if (f.figure_location) f.figure_location->hash_into(sink);
  return hasher.finish128();
}
std::string debug_caption(const Content& c, bool pretty) {
  using foundations::debug_text;
  const auto& f = c.payload<FigureCaption>();
  return foundations::elem_impl::debug_struct(
      "FigureCaption",
      {{"position", debug_text(f.position)},
       {"separator", debug_text(f.separator)},
       {"body", debug_text(f.body)},
       {"kind", debug_text(f.kind)},
       {"supplement", debug_text(f.supplement)},
       {"numbering", debug_text(f.numbering)},
       {"counter", debug_text(f.counter)},
       {"figure_location", f.figure_location ? "Some(" + f.figure_location->debug() + ")" : std::string("None")}},
      pretty);
}

}  // namespace

// The caption's own separator counts if the figure has a caption; otherwise the result depends on
// styles and language alone.
Content FigureElem::resolve_separator(const Content& elem, const StyleChain& styles) {
  std::optional<Caption> caption = elem.payload<FigureElem>().get_caption(styles);
  if (caption) return FigureCaption::resolve_separator(caption->v, styles);
  return FigureCaption::local_separator_in(styles);
}

// ---- Captions.

Content FigureCaption::local_separator_in(const StyleChain& styles) {
  // A separator set by style takes precedence over the language. A style value of automatic is
  // passed over like a missing one.
  if (const auto* s = styles.find_as<Smart<Content>>(VTABLE, uint8_t(Field::separator)); s && s->is_custom()) {
    return s->custom_value();
  }
  const text::Lang code = text::TextElem::lang_in(styles);
  std::string_view lang = code.as_str();
  // Used for any language without a case below.
  std::string_view separator = ": ";
  if (lang == "zh") {
    // A lone em space, with no punctuation.
    separator = "\u2003";
  } else if (lang == "fr") {
    // A full stop, a no-break space, an en dash and an ordinary space. The no-break space keeps
    // the dash from starting a new line.
    separator = ".\u00A0\u2013 ";
  } else if (lang == "ru") {
    separator = ". ";
  }
  return text::TextElem::packed(separator);
}

Content FigureCaption::resolve_separator(const Content& elem, const StyleChain& styles) {
  // Unset and explicitly automatic separators end in the same lookup. After synthesize_caption has
  // run, the field is custom and the first return applies.
  const auto& own = elem.payload<FigureCaption>().separator.local();
  if (own) {
    if (own->is_custom()) return own->custom_value();
    return local_separator_in(styles);
  }
  return local_separator_in(styles);
}

// Builds supplement, number, separator and body from what synthesize stored. For a supplement
// "Figure" and number 2 in English, the result reads "Figure 2: " followed by the body.
diag::SourceResult<Content> FigureCaption::realize(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& cap = elem.payload<FigureCaption>();
  Content body = cap.body;
  const auto& supplement = cap.supplement.local();
  const auto& numbering = cap.numbering.local();
  const auto& counter = cap.counter.local();
  // For each field the first test asks whether it was set and the second whether it isn't none. A
  // caption made outside a figure, or in one without numbering or supplement, therefore shows just
  // its body.
  if (!(supplement && *supplement && numbering && *numbering && counter && *counter && cap.figure_location)) {
    return body;
  }
  // The count is taken at the figure's location and not the caption's, so the number doesn't
  // depend on where the caption is placed.
  auto number =
      introspection::counter_display_at(**counter, engine, *cap.figure_location, &styles, **numbering, elem.span());
  if (!number) return std::move(number).error();
  Content shown = **supplement;
  // An empty supplement gets no no-break space, so the number starts the line.
  if (!is_empty_sequence(shown))
    shown = foundations::content::add(std::move(shown), text::TextElem::packed(char32_t(0xA0)));
  return foundations::content::sequence(
      {std::move(shown), std::move(*number), resolve_separator(elem, styles), std::move(body)});
}

// The hash and debug overrides are needed because the locale lies outside the field list. The
// caption does the same for its figure location.
LANYX_ELEMENT_DEFINE(FigureElem, LANYX_FIGURE_FIELDS)
LANYX_ELEMENT_VTABLE(FigureElem, .name = "figure", .title = "Figure", .docs = "A figure with an optional caption.",
                     .file = __FILE__, .type_name = "FigureElem", .build_scope = &figure_scope,
                     .capabilities = kFigureCaps, .hash = &hash_figure, .debug = &debug_figure);

LANYX_ELEMENT_DEFINE(FigureCaption, LANYX_FIGURE_CAPTION_FIELDS)
LANYX_ELEMENT_VTABLE(FigureCaption, .name = "caption", .title = "Caption", .docs = "The caption of a figure.",
                     .file = __FILE__, .type_name = "FigureCaption", .capabilities = kCaptionCaps,
                     .hash = &hash_caption, .debug = &debug_caption);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {

CastInfo Cast<model::FigureKind>::input() { return CastInfo::type(types::kFunc) + CastInfo::type(types::kStr); }
bool Cast<model::FigureKind>::castable(const Value& v) { return Cast<Func>::castable(v) || v.is(Kind::Str); }
HintedResult<model::FigureKind> Cast<model::FigureKind>::from_value(Value v) {
  if (v.is(Kind::Str)) return model::FigureKind{v.as_str()};
  if (Cast<Func>::castable(v)) {
    // Being a function isn't enough: it must belong to an element, or the conversion's error is
    // passed on.
    auto e = element_from_value(std::move(v));
    if (!e) return std::move(e).error();
    return model::FigureKind{*e};
  }
  return input().error(v);
}

CastInfo Cast<model::Caption>::input() { return CastInfo::type(types::kContent); }
bool Cast<model::Caption>::castable(const Value& v) { return Cast<Content>::castable(v); }
HintedResult<model::Caption> Cast<model::Caption>::from_value(Value v) {
  auto c = Cast<Content>::from_value(std::move(v));
  if (!c) return std::move(c).error();
  // Content that is already a caption keeps its settings, and other content becomes the body of a
  // new one. Either way the result wraps a FigureCaption, which the payload accesses in synthesize
  // and outline_body depend on.
  if (c->is<model::FigureCaption>()) return model::Caption{std::move(*c)};
  model::FigureCaption caption;
  caption.body = std::move(*c);
  return model::Caption{std::move(caption).pack()};
}

}  // namespace lanyx_library::foundations
