// Citations and citation groups.
#include "lanyx_library/model/cite.hpp"

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
// The cast of an array of content, which a group's children share with matrix rows.
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::model::cite {

using foundations::StyleChain;
using foundations::Value;
namespace caps = foundations::caps;

namespace {

// Turns the arguments of a citation call or set rule into a `CiteElem` or a `Styles` map, and
// casts citation forms and keys to and from script values. `construct_cite` and `set_cite` both
// pass their arguments to `take_named`, which parses the named ones and hands each one present to
// the caller's `put`. A failed parse or style load ends the call with that error. The casts at the
// end work from the same form table that gives forms their names and debug text.
struct FormInfo {
  std::string_view name, docs, debug;
};
// Row order must match the values of `CitationForm`: `from_value` returns `CitationForm(i)` for
// the row it matches, and `into_value` and `debug_text` index back with `size_t(f)`. "prose" sits
// in row 1, so it casts to `CitationForm(1)` and prints as "Prose". Moving a row without the
// enumerator would silently swap forms.
constexpr FormInfo kForms[] = {
    {"normal", "Display in the standard way for the active style.", "Normal"},
    {"prose", "Produces a citation that is suitable for inclusion in a sentence.", "Prose"},
    {"full", "Mimics a bibliography entry, with full information about the cited work.", "Full"},
    {"author", "Shows only the cited work's author(s).", "Author"},
    {"year", "Shows only the cited work's year.", "Year"},
};

// The named fields in field order; a given style is loaded at once.
template <class Put>
diag::SourceResult<std::monostate> take_named(Engine& engine, foundations::Args& args, Put&& put) {
  // The optional is nested. Only the outer layer, which is empty when the argument is absent, is
  // tested, so an explicitly empty supplement still reaches `put` and can override an earlier set
  // rule.
  auto supplement = args.named<std::optional<Content>>("supplement");
  if (!supplement) return diag::fail(std::move(supplement).error());
  if (*supplement) put(CiteElem::Field::supplement, std::move(**supplement));
  auto form = args.named<std::optional<CitationForm>>("form");
  if (!form) return diag::fail(std::move(form).error());
  if (*form) put(CiteElem::Field::form, **form);
  // The span is kept so that a warning or error from loading points at the style argument.
  auto style = args.named<lanyx_syntax::Spanned<Smart<bibliography::CslSource>>>("style");
  if (!style) return diag::fail(std::move(style).error());
  if (*style) {
    const auto& given = (*style)->v;
    // An explicit auto is also put, as a default `CiteStyle`, instead of being skipped like an
    // absent argument. There is nothing to load for it.
    if (given.is_auto()) {
      put(CiteElem::Field::style, CiteStyle());
    } else {
      auto loaded = bibliography::CslStyle::load(
          engine, lanyx_syntax::Spanned<bibliography::CslSource>{given.custom_value(), (*style)->span});
      if (!loaded) return diag::fail(std::move(loaded).error());
      put(CiteElem::Field::style, CiteStyle::custom(std::move(*loaded)));
    }
  }
  return std::monostate{};
}

diag::SourceResult<Content> construct_cite(Engine& engine, foundations::Args& args) {
  auto key = args.expect<CiteKey>("key");
  if (!key) return diag::fail(std::move(key).error());
  CiteElem e = CiteElem::of(key->label);
  // The field tag is ignored and the type of the value picks the member, so the types that
  // `take_named` puts must stay distinct. The last branch takes whatever is neither a supplement
  // nor a form.
  auto named = take_named(engine, args, [&](CiteElem::Field, auto v) {
    using T = decltype(v);
    if constexpr (std::is_same_v<T, std::optional<Content>>)
      e.supplement.set(std::move(v));
    else if constexpr (std::is_same_v<T, std::optional<CitationForm>>)
      e.form.set(v);
    else
      e.style.set(std::move(v));
  });
  if (!named) return diag::fail(std::move(named).error());
  return Content::make(std::move(e));
}

// Reads only the named arguments, since the key belongs to a single citation and has no place in a
// set rule.
diag::SourceResult<foundations::Styles> set_cite(Engine& engine, foundations::Args& args) {
  foundations::Styles s;
  auto named = take_named(engine, args, [&](CiteElem::Field f, auto v) {
    // The enumerator of the field doubles as its index in the element's vtable. `v` goes in with
    // the type that `take_named` gave it, so that must be the type the field is read back as.
    foundations::styles::set(s, CiteElem::VTABLE, uint8_t(f), std::move(v));
  });
  if (!named) return diag::fail(std::move(named).error());
  return s;
}

diag::SourceResult<std::monostate> synthesize(Content& elem, Engine&, const StyleChain& styles) {
  elem.payload_mut<CiteElem>().synthesize(styles);
  return std::monostate{};
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize};
// `Locatable` is a bare marker here and carries no operations, while `Synthesize` needs the table
// that leads to `CiteElem::synthesize`.
constexpr foundations::CapabilityEntry kCiteCaps[] = {{&caps::Locatable, nullptr}, {&caps::Synthesize, &kSynthesize}};
constexpr foundations::CapabilityEntry kGroupCaps[] = {{&caps::Locatable, nullptr}};

}  // namespace

Value into_value(CitationForm f) { return Value::str(foundations::Str(kForms[size_t(f)].name)); }
std::string debug_text(CitationForm f) { return std::string(kForms[size_t(f)].debug); }
Value into_value(const CiteKey& k) { return Value::label(k.label); }

// Overwrites both fields with the values in force in the chain passed in, so the citation keeps
// the language of its own place in the document.
void CiteElem::synthesize(const StyleChain& styles) {
  lang.set(text::TextElem::lang_in(styles));
  region.set(text::TextElem::region_in(styles));
}

// `lang` and `region` are recorded for generation and stay out of the field
// table: scripts can neither name, set nor read them.
LANYX_ELEMENT_DEFINE(CiteElem, LANYX_CITE_FIELDS)
LANYX_ELEMENT_VTABLE(CiteElem, .name = "cite", .title = "Cite", .docs = "Cite a work from the bibliography.",
                     .file = __FILE__, .type_name = "CiteElem",
                     .fields = std::span<const foundations::FieldVtable>(lnx_fields_CiteElem.data(), 4),
                     .construct = &construct_cite, .set = &set_cite, .capabilities = kCiteCaps);

LANYX_ELEMENT_DEFINE(CiteGroup, LANYX_CITE_GROUP_FIELDS)
LANYX_ELEMENT_VTABLE(CiteGroup, .name = "cite-group", .title = "Cite Group", .docs = "A group of citations.",
                     .file = __FILE__, .type_name = "CiteGroup", .capabilities = kGroupCaps);

}  // namespace lanyx_library::model::cite

namespace lanyx_library::foundations {

namespace cite = model::cite;

CastInfo Cast<cite::CitationForm>::input() {
  std::vector<CastInfo> list;
  for (const auto& f : cite::kForms) list.push_back(CastInfo::value(Value::str(Str(f.name)), f.docs));
  return CastInfo::union_of(std::move(list));
}
// The match is exact and case-sensitive: "year" casts, "Year" does not.
bool Cast<cite::CitationForm>::castable(const Value& v) {
  if (!v.is(Kind::Str)) return false;
  for (const auto& f : cite::kForms)
    if (v.as_str().view() == f.name) return true;
  return false;
}
HintedResult<cite::CitationForm> Cast<cite::CitationForm>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    for (size_t i = 0; i < std::size(cite::kForms); ++i)
      if (v.as_str().view() == cite::kForms[i].name) return cite::CitationForm(i);
  }
  return input().error(v);
}

CastInfo Cast<cite::CiteKey>::input() { return CastInfo::type(types::kLabel); }
bool Cast<cite::CiteKey>::castable(const Value& v) { return v.is(Kind::Label); }
HintedResult<cite::CiteKey> Cast<cite::CiteKey>::from_value(Value v) {
  if (v.is(Kind::Label)) return cite::CiteKey{v.as_label()};
  return input().error(v);
}

std::string debug_text(const cite::CiteKey& k) { return std::string(Value::label(k.label).repr().view()); }
std::string debug_text(cite::CitationForm f) { return cite::debug_text(f); }

}  // namespace lanyx_library::foundations
