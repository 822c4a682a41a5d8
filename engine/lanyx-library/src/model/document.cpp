// The document element and its metadata, assets and the title.
#include "lanyx_library/model/document.hpp"

#include "block_spacing.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::foundations {
// These overloads are how the date, path and asset types reach scripts and debug output. A date
// stays a typed value, while a bundle path becomes a plain string.
Value into_value(const Datetime& d) { return Value::datetime(d); }
std::string debug_text(const Datetime& d) { return datetime::repr(d); }
Value into_value(const BundlePath& p) { return Value::str(Str(p.path.as_str())); }
std::string debug_text(const BundlePath& p) { return p.debug(); }
// Asset bytes borrow the representation of a bytes value, so both print the same way.
std::string debug_text(const model::AssetData& d) {
  return std::string(Value::bytes(d.bytes).repr().view());
}
CastInfo Cast<Datetime>::input() { return CastInfo::type(types::kDatetime); }
bool Cast<Datetime>::castable(const Value& v) { return v.is(Kind::Datetime); }
// The kind is checked before the value is read as a datetime. Other kinds end in the cast's own
// error, with no conversion tried from strings.
HintedResult<Datetime> Cast<Datetime>::from_value(Value v) {
  if (!castable(v)) return error(v);
  return v.as_datetime();
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::model {

using foundations::StyleChain;
using foundations::Value;
namespace caps = foundations::caps;

namespace {
// The position of a name is the numeric value of its DocumentFormat. Writing a format indexes this
// table and reading one turns the found index back into the enum, so the order must follow the
// enum.
constexpr const char* kFormatNames[] = {"pdf", "png", "svg", "html"};
}

Value into_value(DocumentFormat f) { return Value::str(Str(kFormatNames[size_t(f)])); }
std::string debug_text(DocumentFormat f) {
  // Parallel to kFormatNames and indexed the same way; a new format needs an entry at the same
  // position in both tables.
  static constexpr const char* kDebug[] = {"Paged(Pdf)", "Paged(Png)", "Paged(Svg)", "Html"};
  return kDebug[size_t(f)];
}

Value into_value(const AssetData& d) { return Value::bytes(d.bytes); }

// A body given on the element or by style wins. An automatic body falls back to the title set on
// the document, and only when that is absent too does the caller get an error with two hints.
diag::HintedResult<Content> TitleElem::resolve_body(const StyleChain& styles) const {
  Smart<Content> b = get_body(styles);
  if (b.is_custom()) return b.custom_value();
  if (auto title = DocumentElem::title_in(styles)) return *title;
  return diag::HintedString("document title was not set")
      .with_hint("set the title with `set document(title: [...])`")
      .with_hint("or provide an explicit body with `title[..]`");
}

namespace {
// Tells whether this style list itself sets the field. A lookup through a chain also yields a
// value for an unset field, so it can't tell "set to the default" from "not set". Entries that
// aren't properties are skipped.
bool holds(const foundations::Styles& styles, foundations::Element elem, uint8_t id) {
  for (const auto& entry : foundations::styles::entries(styles)) {
    if (const auto* p = entry->property(); p && p->is(elem, id)) return true;
  }
  return false;
}
std::vector<std::string> strings(const Strings& s) {
  std::vector<std::string> out;
  // Each item is copied into an owned string, so the metadata doesn't depend on the lifetime of
  // the style values.
  for (const Str& item : s.items) out.emplace_back(item.view());
  return out;
}
}  // namespace

// Overwrites only the fields that these styles set and leaves the rest as they were. Several style
// lists can therefore be applied in turn: if the first sets title and author and the second only
// the title, the author from the first remains.
void DocumentInfo::populate(const foundations::Styles& styles) {
  using F = DocumentElem::Field;
  const auto elem = DocumentElem::elem();
  StyleChain chain(styles);
  if (holds(styles, elem, uint8_t(F::title))) {
    auto t = DocumentElem::title_in(chain);
    // A title explicitly set to none clears an earlier one, unlike a title that isn't set at all.
    // Formatting is dropped, since the metadata holds plain text.
    title = t ? std::optional<std::string>(foundations::content::plain_text(*t)) : std::nullopt;
  }
  if (holds(styles, elem, uint8_t(F::author))) author = strings(DocumentElem::author_in(chain));
  if (holds(styles, elem, uint8_t(F::description))) {
    auto d = DocumentElem::description_in(chain);
    // As with the title, an explicit none erases the earlier description.
    description =
        d ? std::optional<std::string>(foundations::content::plain_text(*d)) : std::nullopt;
  }
  if (holds(styles, elem, uint8_t(F::keywords)))
    keywords = strings(DocumentElem::keywords_in(chain));
  if (holds(styles, elem, uint8_t(F::date))) date = DocumentElem::date_in(chain);
}

// The first style list that sets a language or region decides the locale; once it is custom, later
// calls return at once. This is the reverse of populate, where later values replace earlier ones.
void DocumentInfo::populate_locale(const foundations::Styles& styles) {
  if (locale.is_custom()) return;
  using F = text::TextElem::Field;
  const auto elem = text::TextElem::elem();
  StyleChain chain(styles);
  std::optional<text::Locale> found;
  // Language and region are gathered into one locale. Setting just the language leaves the region
  // empty, and setting just the region pairs it with the language of a default Locale.
  if (holds(styles, elem, uint8_t(F::lang)))
    found = text::Locale{text::TextElem::lang_in(chain), std::nullopt};
  if (holds(styles, elem, uint8_t(F::region))) {
    if (!found) found = text::Locale{};
    found->region = text::TextElem::region_in(chain);
  }
  // With neither field set, the locale stays automatic, so a later call can still fill it.
  if (found) locale = Smart<text::Locale>::custom(*found);
}

namespace {
// A constructed document gives its body the metadata set on it, as set rules
// would.
foundations::Styles document_show_set(const Content& elem, const StyleChain&) {
  const auto& d = elem.payload<DocumentElem>();
  using F = DocumentElem::Field;
  foundations::Styles out;
  // Copies a field only if it was given on this element. Writing unset fields as well would hide
  // values from outer set rules. The is_set test also guards the dereference of local().
  auto put = [&](F f, const auto& settable) {
    if (settable.is_set())
      foundations::styles::set(out, DocumentElem::VTABLE, uint8_t(f), *settable.local());
  };
  put(F::format, d.format);
  put(F::title, d.title);
  put(F::author, d.author);
  put(F::description, d.description);
  put(F::keywords, d.keywords);
  put(F::date, d.date);
  return out;
}

// Large and bold, sticking to what follows.
foundations::Styles title_show_set(const Content&, const StyleChain&) {
  foundations::Styles out;
  // The size is relative: with 10pt text around it, a title comes to 17pt.
  text::TextElem::set_property(out, text::TextElem::Field::size,
                               text::TextSize{layout::Length::ems(1.7)});
  text::TextElem::set_property(out, text::TextElem::Field::weight, text::FontWeight{700});
  set_block_spacing(out, 1.125, 0.75);
  foundations::styles::set(out, layout::BlockElem::VTABLE,
                           uint8_t(layout::BlockElem::Field::sticky), true);
  return out;
}

diag::SourceResult<Content> construct_asset(Engine&, foundations::Args& args) {
  // The path is taken before the data, so a call lacking both reports the path. Both must convert
  // before an element is built.
  auto path = args.expect<BundlePath>("path");
  if (!path) return std::move(path).error();
  auto data = args.expect<AssetData>("data");
  if (!data) return std::move(data).error();
  return AssetElem{std::move(*path), std::move(*data)}.pack();
}

constexpr foundations::ShowSetOps kDocumentShowSet{&document_show_set};
constexpr foundations::ShowSetOps kTitleShowSet{&title_show_set};
// Locatable is a bare marker without operations, hence the null pointer; ShowSet needs its
// function table.
constexpr foundations::CapabilityEntry kDocumentCaps[] = {{&caps::Locatable, nullptr},
                                                          {&caps::ShowSet, &kDocumentShowSet}};
constexpr foundations::CapabilityEntry kAssetCaps[] = {{&caps::Locatable, nullptr}};
constexpr foundations::CapabilityEntry kTitleCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::ShowSet, &kTitleShowSet}};
}  // namespace

// Fails in every case, pointing at the element's span. Metadata set through a `set` rule doesn't
// construct an element and so doesn't pass through here.
diag::SourceResult<Content> document_rule(const Content& elem, Engine&, const StyleChain&) {
  return diag::fail(diag::Diagnostics{
      diag::SourceDiagnostic::error(
          elem.span(), "constructing a document is only supported in the bundle target")
          .with_hint("try enabling the bundle target")
          .with_hint("or use a `set document(..)` rule to configure metadata")});
}
diag::SourceResult<Content> asset_rule(const Content& elem, Engine&, const StyleChain&) {
  return diag::fail(diag::Diagnostics{
      diag::SourceDiagnostic::error(elem.span(), "assets are only supported in the bundle target")
          .with_hint("try enabling the bundle target")});
}

LANYX_ELEMENT_DEFINE(DocumentElem, LANYX_DOCUMENT_FIELDS)
LANYX_ELEMENT_VTABLE(DocumentElem, .name = "document", .title = "Document",
                     .docs = "The root element of a document and its metadata.", .file = __FILE__,
                     .type_name = "DocumentElem", .capabilities = kDocumentCaps);

// Unlike the document and title, an asset names its own constructor, so script arguments go
// through construct_asset.
LANYX_ELEMENT_DEFINE(AssetElem, LANYX_ASSET_FIELDS)
LANYX_ELEMENT_VTABLE(AssetElem, .name = "asset", .title = "Asset",
                     .docs = "A file placed in the output bundle.", .file = __FILE__,
                     .type_name = "AssetElem", .construct = &construct_asset,
                     .capabilities = kAssetCaps);

LANYX_ELEMENT_DEFINE(TitleElem, LANYX_TITLE_FIELDS)
LANYX_ELEMENT_VTABLE(TitleElem, .name = "title", .title = "Title", .docs = "A document title.",
                     .file = __FILE__, .type_name = "TitleElem", .capabilities = kTitleCaps);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {

// This list is written by hand beside kFormatNames. A new format has to be added to both, or the
// described and accepted inputs drift apart.
CastInfo Cast<model::DocumentFormat>::input() {
  return CastInfo::value(Value::str(Str("pdf")),
                         "High-fidelity document and graphics format, with focus on "
                         "exact\nreproduction in print.") +
         CastInfo::value(Value::str(Str("png")),
                         "Raster format for illustrations and transparent graphics.") +
         CastInfo::value(Value::str(Str("svg")), "The vector graphics format of the web.") +
         CastInfo::value(Value::str(Str("html")), "The document format of the web.");
}
// The comparison is exact, so "PDF" in capitals is refused.
bool Cast<model::DocumentFormat>::castable(const Value& v) {
  if (!v.is(Kind::Str)) return false;
  for (const char* name : model::kFormatNames) {
    if (v.as_str().view() == name) return true;
  }
  return false;
}
HintedResult<model::DocumentFormat> Cast<model::DocumentFormat>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    // The bound must equal the length of kFormatNames. For example, "svg" matches at i = 2 and
    // gives DocumentFormat(2), which into_value writes as "svg" again. A string without a match
    // falls through to the error.
    for (size_t i = 0; i < 4; ++i) {
      if (v.as_str().view() == model::kFormatNames[i]) return model::DocumentFormat(i);
    }
  }
  return error(v);
}

CastInfo Cast<model::AssetData>::input() {
  return CastInfo::type(types::kStr) + CastInfo::type(types::kBytes);
}
bool Cast<model::AssetData>::castable(const Value& v) {
  // Text is tested through the string cast and not by kind, so whatever that cast accepts also
  // counts as asset data.
  return Cast<Str>::castable(v) || v.is(Kind::Bytes);
}
HintedResult<model::AssetData> Cast<model::AssetData>::from_value(Value v) {
  if (v.is(Kind::Bytes)) return model::AssetData{v.as_bytes()};
  // The result of the string cast is dereferenced unchecked, which relies on castable having just
  // accepted the same value.
  if (Cast<Str>::castable(v))
    return model::AssetData{Bytes::wrap(*Cast<Str>::from_value(std::move(v)))};
  return error(v);
}

}  // namespace lanyx_library::foundations
