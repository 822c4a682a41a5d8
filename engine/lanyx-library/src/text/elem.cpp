// The text element: its property table, set rule, constructor and the
// internal cells of show rules.
#include "lanyx_library/text/elem.hpp"

#include <unicode/utf8.h>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/gradient.hpp"
#include "lanyx_library/visualize/tiling.hpp"

namespace lanyx_library::text {

using diag::SourceResult;
using foundations::Args;
using foundations::Value;

// The setting has two states held in one bool: on shows as auto and off as none. into_value()
// below is the inverse of the cast's from_value(), so a value survives the round trip.
std::string debug_text(CjkLatinSpacing v) { return v.on ? "Auto" : "Custom(None)"; }
Value into_value(CjkLatinSpacing v) { return v.on ? Value::auto_() : Value(); }

// The list is built once, on the first call, and handed out by copy, so a caller may change its
// own list without affecting the default.
FontList default_font_list() {
  static const FontList list{{FontFamily::with_coverage("Libertinus Serif", std::nullopt)}};
  return list;
}

visualize::Paint default_fill() {
  static const visualize::Paint black{visualize::Color(visualize::ProcessColor::luma(0.f, 1.f))};
  return black;
}

}  // namespace lanyx_library::text

namespace lanyx_library::foundations {
// An explicit specialization has to be declared before the first use that would instantiate it.
// That is why the text namespace is closed here and reopened below, ahead of the set rule that
// casts to this type.
template <>
struct Cast<text::CjkLatinSpacing> {
  static CastInfo input() { return CastInfo::type(types::kAuto) + CastInfo::type(types::kNone); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is_auto() || v.is_none(); }
  // Only auto and none are accepted; a bool is refused although the result is stored as one. The
  // error is derived from input(), so it follows the types announced there.
  static HintedResult<text::CjkLatinSpacing> from_value(Value v) {
    if (v.is_auto()) return text::CjkLatinSpacing{true};
    if (v.is_none()) return text::CjkLatinSpacing{false};
    return input().error(v);
  }
};
}  // namespace lanyx_library::foundations

namespace lanyx_library::text {

namespace {

using Field = TextElem::Field;

void plain(const Content& c, std::string& out) { out += c.payload<TextElem>().text.view(); }
// Connects plain() to the PlainText capability. Since plain() appends to the string it is given,
// text from several elements can be gathered in one buffer.
constexpr foundations::PlainTextOps kPlain{&plain};
constexpr foundations::CapabilityEntry kCaps[] = {{&foundations::caps::PlainText, &kPlain}};

// Runs of text are the most common leaves, so their debug form stays short:
// the text itself, unescaped.
std::string text_debug(const Content& c, bool) { return "Text(" + c.payload<TextElem>().text.to_string() + ")"; }

// Text shows as the markup that makes it, the way a space shows as `[ ]`.
Str text_repr(const Content& c) { return Str("[" + c.payload<TextElem>().text.to_string() + "]"); }

// The body is an argument of the constructor and not a field of the element, so its name is
// answered with no id. Other names go through the generic lookup.
std::optional<uint8_t> text_field_id(const foundations::ContentVtable& self, std::string_view name) {
  if (name == "body") return std::nullopt;
  return foundations::generic_field_id(self, name);
}

// Reads one named argument and sets its property when given.
template <class T>
std::optional<diag::Diagnostics> set_named(Args& args, Styles& s, std::string_view name, Field f) {
  // There are three outcomes: a failed cast, an argument that was not given, and a value. The two
  // dereferences below unwrap the result and then the optional. For a property that is itself
  // optional, such as region, an explicit none therefore sets the property to empty, while leaving
  // it out sets nothing.
  auto r = args.template named<T>(name);
  if (!r) return std::move(r).error();
  if (*r) TextElem::set_property(s, f, std::move(**r));
  return std::nullopt;
}

// A gradient relative to itself cannot follow the glyphs of a text run.
std::optional<diag::Diagnostics> check_fill(const visualize::Paint& fill, lanyx_syntax::Span span) {
  // Stays null for a plain color, which has no placement to check. Only gradients and tilings
  // carry one.
  const visualize::Placement* placement = nullptr;
  if (const auto* g = std::get_if<foundations::Gradient>(&fill.paint)) placement = &visualize::fields_of(*g).relative;
  if (const auto* t = std::get_if<foundations::Tiling>(&fill.paint)) placement = &visualize::fields_of(*t).relative;
  if (!placement) return std::nullopt;
  const visualize::Placement& rel = *placement;
  // Auto and an explicit parent both pass; only a custom choice of self is refused.
  if (rel.is_custom() && rel.custom_value() == visualize::RelativeTo::Self_) {
    diag::SourceDiagnostic e =
        diag::SourceDiagnostic::error(span, "gradients and tilings on text must be relative to the parent");
    e.hints.push_back("make sure to set `relative: auto` on your text fill");
    return diag::Diagnostics{std::move(e)};
  }
  return std::nullopt;
}

// A family the book has no face of is a likely typo: warn, and keep the
// list all the same (fallback still finds a face).
void check_fonts(Engine& engine, const FontList& list, lanyx_syntax::Span span) {
  const FontBook& book = world_book(engine.world).get();
  for (const FontFamily& f : list.families) {
    // A family counts as unknown both when the book has no entry and when its entry lists no
    // faces. The loop goes on after a warning, so each unknown family in the list is named.
    const std::vector<size_t>* faces = book.family(f.name.view());
    if (!faces || faces->empty()) {
      engine.warn(diag::SourceDiagnostic::warning(span, "unknown font family: " + f.name.to_string()));
    }
  }
}

// Records a property for each argument that was given and leaves the others out, so they are not
// overridden by this rule. Processing ends at the first error, without collecting later ones. Size
// and fill may also be given by position; the rest are read by name.
SourceResult<Styles> text_set(Engine& engine, Args& args) {
  Styles s;
#define LNX_TRY(expr) \
  if (auto err = (expr)) return std::move(*err);
  {
    // The span travels with the list so that a warning can point at the font argument itself.
    auto font = args.template named<lanyx_syntax::Spanned<FontList>>("font");
    if (!font) return std::move(font).error();
    if (*font) {
      // Has to come before the next line, which moves the list out.
      check_fonts(engine, (*font)->v, (*font)->span);
      TextElem::set_property(s, Field::font, std::move((*font)->v));
    }
  }
  LNX_TRY(set_named<bool>(args, s, "fallback", Field::fallback));
  LNX_TRY(set_named<FontStyle>(args, s, "style", Field::style));
  LNX_TRY(set_named<FontWeight>(args, s, "weight", Field::weight));
  LNX_TRY(set_named<FontStretch>(args, s, "stretch", Field::stretch));
  {
    // The named form wins, and a positional value is looked for only when it is absent. find()
    // goes by type, so in text(12pt, red)[Hi] the length is picked up here and the color by the
    // fill block below.
    auto named = args.template named<TextSize>("size");
    if (!named) return std::move(named).error();
    std::optional<TextSize> size = std::move(*named);
    if (!size) {
      auto found = args.template find<TextSize>();
      if (!found) return std::move(found).error();
      size = std::move(*found);
    }
    if (size) TextElem::set_property(s, Field::size, *size);
  }
  {
    auto named = args.template named<lanyx_syntax::Spanned<visualize::Paint>>("fill");
    if (!named) return std::move(named).error();
    std::optional<lanyx_syntax::Spanned<visualize::Paint>> fill = std::move(*named);
    if (!fill) {
      auto found = args.template find<lanyx_syntax::Spanned<visualize::Paint>>();
      if (!found) return std::move(found).error();
      fill = std::move(*found);
    }
    if (fill) {
      // A fill that cannot be used on text ends the whole rule with an error, before the property
      // is recorded.
      LNX_TRY(check_fill(fill->v, fill->span));
      TextElem::set_property(s, Field::fill, fill->v);
    }
  }
  // Stroke is optional in itself, so passing none records an explicit absence, unlike omitting the
  // argument.
  LNX_TRY(set_named<std::optional<visualize::Stroke<layout::Length>>>(args, s, "stroke", Field::stroke));
  LNX_TRY(set_named<layout::Length>(args, s, "tracking", Field::tracking));
  LNX_TRY(set_named<foundations::Rel>(args, s, "spacing", Field::spacing));
  LNX_TRY(set_named<CjkLatinSpacing>(args, s, "cjk-latin-spacing", Field::cjk_latin_spacing));
  LNX_TRY(set_named<layout::Length>(args, s, "baseline", Field::baseline));
  LNX_TRY(set_named<bool>(args, s, "overhang", Field::overhang));
  LNX_TRY(set_named<TopEdge>(args, s, "top-edge", Field::top_edge));
  LNX_TRY(set_named<BottomEdge>(args, s, "bottom-edge", Field::bottom_edge));
  LNX_TRY(set_named<Lang>(args, s, "lang", Field::lang));
  LNX_TRY(set_named<std::optional<Region>>(args, s, "region", Field::region));
  LNX_TRY(set_named<Smart<WritingScript>>(args, s, "script", Field::script));
  LNX_TRY(set_named<TextDir>(args, s, "dir", Field::dir));
  LNX_TRY(set_named<Smart<bool>>(args, s, "hyphenate", Field::hyphenate));
  LNX_TRY(set_named<Costs>(args, s, "costs", Field::costs));
  LNX_TRY(set_named<bool>(args, s, "kerning", Field::kerning));
  LNX_TRY(set_named<Alternates>(args, s, "alternates", Field::alternates));
  LNX_TRY(set_named<StylisticSets>(args, s, "stylistic-set", Field::stylistic_set));
  LNX_TRY(set_named<bool>(args, s, "ligatures", Field::ligatures));
  LNX_TRY(set_named<bool>(args, s, "discretionary-ligatures", Field::discretionary_ligatures));
  LNX_TRY(set_named<bool>(args, s, "historical-ligatures", Field::historical_ligatures));
  LNX_TRY(set_named<Smart<NumberType>>(args, s, "number-type", Field::number_type));
  LNX_TRY(set_named<Smart<NumberWidth>>(args, s, "number-width", Field::number_width));
  LNX_TRY(set_named<bool>(args, s, "slashed-zero", Field::slashed_zero));
  LNX_TRY(set_named<bool>(args, s, "fractions", Field::fractions));
  LNX_TRY(set_named<FontFeatures>(args, s, "features", Field::features));
  LNX_TRY(set_named<FontVariations>(args, s, "variations", Field::variations));
#undef LNX_TRY
  // May be empty if no arguments were given, which is not an error.
  return s;
}

// Reuses the set rule for the properties and then wraps the body in them. The result is the body
// with styles attached, so no TextElem is created here. text_set() must run first: it takes the
// positional size and fill out of the arguments before the body is expected.
SourceResult<Content> text_construct(Engine& engine, Args& args) {
  auto styles = text_set(engine, args);
  if (!styles) return std::move(styles).error();
  auto body = args.template expect<Content>("body");
  if (!body) return std::move(body).error();
  // The call is where its properties are set, as a set rule's are: what an
  // error about them in the engine's own text points at.
  foundations::styles::set_span(*styles, args.span);
  // Comes after the span is set, so the shared styles already carry it when they are attached to
  // the body.
  foundations::styles::share(*styles);
  return foundations::content::styled_with_map(std::move(*body), std::move(*styles));
}

}  // namespace

// Hooks in the functions above in place of generic behavior. Construct and set share text_set(),
// so a property handled there works in both a call and a set rule.
LANYX_ELEMENT_DEFINE(TextElem, LANYX_TEXT_FIELDS)
LANYX_ELEMENT_VTABLE(TextElem, .name = "text", .title = "Text",
                     .docs = "Customizes the look and layout of text in a variety of ways.", .file = __FILE__,
                     .type_name = "TextElem", .field_id = &text_field_id, .construct = &text_construct,
                     .set = &text_set, .capabilities = kCaps, .debug = &text_debug, .repr = &text_repr);

// Fills in the text alone. The other properties are not stored on the element and are left to the
// styles around it.
Content TextElem::packed(Str text) {
  TextElem e;
  e.text = std::move(text);
  return std::move(e).pack();
}
Content TextElem::packed(std::string_view text) { return packed(Str(text)); }
// Encodes one code point as UTF-8, for which four bytes are the maximum. The macro checks neither
// the code point nor the buffer, so c must be a valid scalar value. It advances n by the bytes
// written: U+00E9 becomes C3 A9 and n ends at 2.
Content TextElem::packed(char32_t c) {
  char buf[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, UChar32(c));
  return packed(Str(std::string_view(buf, size_t(n))));
}

namespace {
// Readers and setters both go through this conversion, so they address the same cell. The
// enumerators have to fit into eight bits.
constexpr uint8_t id(TextInternal i) { return uint8_t(i); }
}  // namespace

// Folds the cells along the chain, starting from a default delta, so nested changes combine
// instead of the nearest one hiding the rest. Italic toggles and decorations are read the same
// way.
WeightDelta TextElem::weight_delta_in(const StyleChain& s) {
  return s.get_folded<WeightDelta>(VTABLE, id(TextInternal::WeightDelta), WeightDelta{});
}
ItalicToggle TextElem::italic_toggle_in(const StyleChain& s) {
  return s.get_folded<ItalicToggle>(VTABLE, id(TextInternal::ItalicToggle), ItalicToggle{});
}
// Read as uint64_t because that is the type set_span_offset() stores; size_t can be a distinct
// type on some platforms, and reader and writer must agree. Without a cell the offset is 0.
size_t TextElem::span_offset_in(const StyleChain& s) {
  const uint64_t* v = s.find_as<uint64_t>(VTABLE, id(TextInternal::SpanOffset));
  return v ? size_t(*v) : 0;
}
// Looks up one cell without folding. A missing cell and a cell holding nullopt give the same
// answer, so callers cannot tell them apart. Small capitals and shift settings follow this
// pattern.
std::optional<Case> TextElem::letter_case_in(const StyleChain& s) {
  const auto* v = s.find_as<std::optional<Case>>(VTABLE, id(TextInternal::LetterCase));
  return v ? *v : std::nullopt;
}
std::optional<Smallcaps> TextElem::small_capitals_in(const StyleChain& s) {
  const auto* v = s.find_as<std::optional<Smallcaps>>(VTABLE, id(TextInternal::SmallCapitals));
  return v ? *v : std::nullopt;
}
// Folding keeps the decorations of enclosing styles: the fold for this type puts outer entries
// before inner ones. With no cell the list is empty.
Decorations TextElem::decorations_in(const StyleChain& s) {
  return s.get_folded<Decorations>(VTABLE, id(TextInternal::Decorations), Decorations{});
}
std::optional<ShiftSettings> TextElem::shift_settings_in(const StyleChain& s) {
  const auto* v = s.find_as<std::optional<ShiftSettings>>(VTABLE, id(TextInternal::ScriptShift));
  return v ? *v : std::nullopt;
}
// Takes just the decorations to add at this level. They are merged with the outer ones on reading,
// so passing an already merged list would repeat entries.
void TextElem::set_decorations(Styles& s, Decorations v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::Decorations), std::move(v));
}
// Storing nullopt is different from not calling this: it writes a cell with an empty value. The
// same holds for letter case and small capitals.
void TextElem::set_shift_settings(Styles& s, std::optional<ShiftSettings> v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::ScriptShift), std::move(v));
}
// Stores the change for this level, not the total; weight_delta_in() does the combining.
void TextElem::set_weight_delta(Styles& s, WeightDelta v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::WeightDelta), v);
}
void TextElem::set_italic_toggle(Styles& s, ItalicToggle v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::ItalicToggle), v);
}
// Widened to uint64_t to match the type that span_offset_in() looks up.
void TextElem::set_span_offset(Styles& s, size_t v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::SpanOffset), uint64_t(v));
}
void TextElem::set_letter_case(Styles& s, std::optional<Case> v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::LetterCase), v);
}
void TextElem::set_small_capitals(Styles& s, std::optional<Smallcaps> v) {
  foundations::styles::set(s, VTABLE, id(TextInternal::SmallCapitals), v);
}

}  // namespace lanyx_library::text
