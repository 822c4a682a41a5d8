// Bibliographies: decoding their sources, and the bibliography element.
#include "lanyx_library/model/bibliography.hpp"

#include <algorithm>

#include "lanyx_csl/biblatex.hpp"
#include "lanyx_csl/entry.hpp"
#include "lanyx_csl/yaml_bibliography.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/loading/codecs.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/terms.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::model::bibliography {

using foundations::StyleChain;
using foundations::Value;
namespace caps = foundations::caps;

// ---- Decoding.

struct Bibliography::Data {
  // Turns bibliography sources into a shared, read-only table of entries and defines the elements
  // built on it. A call first loads its sources, then `decode` parses them, rejects empty and
  // duplicate keys and caches the outcome, and the result is stored in the element beside the
  // sources as written. Named arguments take one common path for calls and set rules. Later steps
  // record language and region, add default styles, realize the title and look up keys across the
  // bibliographies in the document.
  u128 hash = 0;
  std::vector<Item> entries;
  // Built together with `entries` in `decode` and frozen after that, so the stored positions stay
  // valid.
  std::unordered_map<uint64_t, size_t> index;  // label to position
};

// Computed from the loaded input, not from the decoded entries, so reading it costs nothing.
u128 Bibliography::hash() const { return data_->hash; }
const std::vector<Bibliography::Item>& Bibliography::entries() const { return data_->entries; }
size_t Bibliography::size() const { return data_->entries.size(); }
std::vector<Label> Bibliography::keys() const {
  std::vector<Label> out;
  for (const auto& item : data_->entries) out.push_back(item.first);
  return out;
}

// Default objects share one empty table. This keeps `data_` non-null, which is why the accessors
// can dereference it unchecked.
Bibliography::Bibliography() {
  static const auto empty = std::make_shared<const Data>();
  data_ = empty;
}

// The pointer leads into the shared table, so it is good for as long as some Bibliography holds
// that table. An unknown key gives null.
const lanyx_csl::Entry* Bibliography::get(Label key) const {
  auto it = data_->index.find(key.into_raw());
  return it == data_->index.end() ? nullptr : &data_->entries[it->second].second;
}

// Reports the first error alone, with its range in the text. An empty error list still yields a
// message, without a position.
loading::LoadError format_biblatex_error(const std::vector<lanyx_csl::biblatex::Error>& errors) {
  if (errors.empty()) return {"failed to parse BibLaTeX (something went wrong)", loading::TextPos::none(), {}};
  const auto& e = errors.front();
  return {"failed to parse BibLaTeX (" + e.description + ")", loading::TextPos::range(e.start, e.end), {}};
}

namespace {

// The parser gives a point, not a range, so the index serves as both start and end.
loading::LoadError format_yaml_error(const lanyx_csl::yaml::Error& e) {
  loading::TextPos pos =
      e.has_position ? loading::TextPos::range_line_col(e.index, e.index, e.line, e.column) : loading::TextPos::none();
  return {"failed to parse YAML (" + e.message + ")", pos, {}};
}

// The hash of a loaded list: what the decoded bibliography stands for.
struct LoadedKey {
  // Held by reference to avoid copying the loaded data for a lookup; the list has to outlive the
  // key.
  const std::vector<loading::Loaded>& items;
  template <class H>
  void hash_into(H& h) const {
    // The count and the flag per item keep different lists from feeding the same sequence, for
    // instance an item without a file from one with a file.
    h.write_usize(items.size());
    for (const auto& item : items) {
      h.write_u8(item.file ? 1 : 0);
      if (item.file) lanyx_utils::hash::feed(h, *item.file);
      // Errors carry the item's span, so the span belongs to the key: the same bytes loaded from
      // another place must not return an error pointing to the first one.
      h.write_u64(item.span.raw());
      h.write_u128(item.data.data ? item.data.data->digest() : 0);
    }
  }
};

using Library = std::vector<lanyx_csl::Entry>;

// One item's entries, or its error placed in its data.
diag::SourceResult<Library> decode_one(const loading::Loaded& item) {
  auto bytes = item.data.view();
  // Checked before parsing, because the bytes are viewed as text below without being converted.
  if (auto bad = loading::utf8_error(bytes)) return loading::placed(item, std::move(*bad), true);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Returns the error without placing it in the source. For raw bytes it may yet be dropped, when
  // the text turns out to be BibLaTeX.
  auto as_yaml = [&]() -> diag::Result<Library, loading::LoadError> {
    auto r = lanyx_csl::yaml::read(text);
    if (auto* e = std::get_if<lanyx_csl::yaml::Error>(&r)) return diag::fail(format_yaml_error(*e));
    return std::get<Library>(std::move(r));
  };
  if (item.file) {
    // The extension alone decides the format of a file, in either case: `refs.BIB` is read as
    // `bib`. A file without one gets an empty string and ends at the unknown format error, with no
    // guessing from its contents.
    auto ext = item.file->path().path.extension();
    std::string lower(ext ? *ext : std::string_view());
    // The cast matters because `std::tolower` is undefined for negative values, which a plain char
    // may hold.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "yml" || lower == "yaml") {
      auto r = as_yaml();
      if (!r) return loading::placed(item, std::move(r).error(), false);
      return std::move(*r);
    }
    if (lower == "bib") {
      auto r = lanyx_csl::biblatex::parse(text);
      if (auto* errors = std::get_if<std::vector<lanyx_csl::biblatex::Error>>(&r))
        return loading::placed(item, format_biblatex_error(*errors), false);
      return std::get<Library>(std::move(r));
    }
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(item.span, "unknown bibliography format (must be .yaml/.yml or .bib)")});
  }
  // Bytes: YAML when it reads as YAML, else BibLaTeX when that finds
  // entries; otherwise the error of the format the text looks more like.
  auto yaml = as_yaml();
  if (yaml) return std::move(*yaml);
  auto bib = lanyx_csl::biblatex::parse(text);
  const auto* bib_errors = std::get_if<std::vector<lanyx_csl::biblatex::Error>>(&bib);
  // A parse without errors that finds no entries does not count as success, since text that is not
  // BibLaTeX at all can end that way.
  if (!bib_errors && !std::get<Library>(bib).empty()) return std::get<Library>(std::move(bib));
  size_t colons = std::count(text.begin(), text.end(), ':');
  size_t braces = std::count(text.begin(), text.end(), '{');
  // BibLaTeX is rich in braces and YAML in colons, and a tie goes to BibLaTeX. A broken `@book{a,
  // title = {T}` has two braces and no colon, so its BibLaTeX error is shown; `a: b: {` has two
  // colons and one brace and gets the YAML error. When BibLaTeX parsed but was empty, the YAML
  // error is used whatever the counts.
  if (bib_errors && braces >= colons) return loading::placed(item, format_biblatex_error(*bib_errors), false);
  return loading::placed(item, std::move(yaml).error(), false);
}

}  // namespace

diag::SourceResult<Bibliography> Bibliography::decode(const std::vector<loading::Loaded>& sources) {
  using Out = diag::SourceResult<Bibliography>;
  // One cache for the whole program. The function passed to it captures nothing, so its result can
  // depend on the key alone; anything new it reads must also go into `LoadedKey::hash_into`.
  static lanyx_utils::memo::Cache<Out, LoadedKey> cache("Bibliography::decode");
  return cache.call(
      [](const LoadedKey& key) -> Out {
        auto timing = lanyx_timing::scope("load bibliography");
        auto data = std::make_shared<Data>();
        data->hash = lanyx_utils::hash::hash128(key);
        std::vector<std::string> duplicates;
        for (const auto& item : key.items) {
          auto library = decode_one(item);
          if (!library) return diag::fail(std::move(library).error());
          for (auto& entry : *library) {
            // An empty key could not be cited, and it ends the decoding at once, unlike
            // duplicates.
            if (entry.key.empty()) {
              return diag::fail(diag::Diagnostics{
                  diag::SourceDiagnostic::error(item.span, "bibliography contains entry with empty key")});
            }
            Label label = Label::intern(entry.key);
            if (data->index.count(label.into_raw())) {
              // Duplicates are gathered across the sources so that one error can name them
              // together. Each repeat is listed: keys a, b, then b, a, a give "b, a, a".
              duplicates.push_back(entry.key);
              continue;
            }
            // The index goes first, while the size of `entries` is still the position the new
            // entry will get. Swapping the two lines would make each position one too high.
            data->index.emplace(label.into_raw(), data->entries.size());
            data->entries.emplace_back(label, std::move(entry));
          }
        }
        if (!duplicates.empty()) {
          std::string joined;
          for (const auto& d : duplicates) joined += (joined.empty() ? "" : ", ") + d;
          // `front()` is valid here, since a duplicate can come only from an item in the list.
          return diag::fail(diag::Diagnostics{
              diag::SourceDiagnostic::error(key.items.front().span, "duplicate bibliography keys: " + joined)});
        }
        return Bibliography(std::shared_ptr<const Data>(std::move(data)));
      },
      LoadedKey{sources});
}

// ---- The element's values.

bool operator==(const SourceList& a, const SourceList& b) {
  // Compares the items by hash and in order. `single` is not looked at, so a lone source equals an
  // array holding just that source.
  if (a.items.size() != b.items.size()) return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    if (lanyx_utils::hash::hash128(a.items[i]) != lanyx_utils::hash::hash128(b.items[i])) return false;
  }
  return true;
}

// Gives back the form the user wrote: a bare source stays bare, and an array of one remains an
// array because `single` is false for it.
Value into_value(const SourceList& s) {
  if (s.single && s.items.size() == 1) return s.items.front().into_value();
  foundations::Array out;
  for (const auto& item : s.items) out.push_back(item.into_value());
  return Value::array(std::move(out));
}

Value into_value(const Sources& s) { return into_value(s.source); }

// Built on first use and shared afterwards. The dereference requires the name to exist among the
// built-in styles, so renaming it there means changing it here.
StyleValue default_style() {
  static const StyleValue style = [] {
    BuiltinStyle ieee = *BuiltinStyle::by_name("ieee");
    return StyleValue{CslSource{CslSource::Named{ieee, std::nullopt}}, CslStyle::from_archived(ieee)};
  }();
  return style;
}

namespace {

// The named fields in field order; a given style is loaded at once, so a
// bad one fails where the call or the set rule stands.
template <class Put>
diag::SourceResult<std::monostate> take_named(Engine& engine, foundations::Args& args, Put&& put) {
  using F = BibliographyElem::Field;
  // Each argument has three outcomes: a failed conversion returns its error, an absent one skips
  // `put` so that the field stays unset, and a given one is handed on. With several bad arguments,
  // the first in this order is reported.
  auto title = args.named<Smart<std::optional<Content>>>("title");
  if (!title) return diag::fail(std::move(title).error());
  if (*title) put(F::title, std::move(**title));
  auto full = args.named<bool>("full");
  if (!full) return diag::fail(std::move(full).error());
  if (*full) put(F::full, **full);
  auto style = args.named<lanyx_syntax::Spanned<CslSource>>("style");
  if (!style) return diag::fail(std::move(style).error());
  if (*style) {
    auto loaded = CslStyle::load(engine, **style);
    if (!loaded) return diag::fail(std::move(loaded).error());
    put(F::style, std::move(*loaded));
  }
  auto target = args.named<Smart<foundations::LocatableSelector>>("target");
  if (!target) return diag::fail(std::move(target).error());
  if (*target) put(F::target, std::move(**target));
  auto group = args.named<std::optional<Smart<Str>>>("group");
  if (!group) return diag::fail(std::move(group).error());
  if (*group) put(F::group, std::move(**group));
  return std::monostate{};
}

diag::SourceResult<Content> construct_bibliography(Engine& engine, foundations::Args& args) {
  auto given = args.expect<lanyx_syntax::Spanned<SourceList>>("sources");
  if (!given) return diag::fail(std::move(given).error());
  std::vector<loading::Loaded> loaded;
  // Items in an array have no spans of their own here, so they share the span of the whole
  // argument.
  for (const auto& source : given->v.items) {
    auto l = loading::load(lanyx_syntax::Spanned<loading::DataSource>{source, given->span}, engine.world);
    if (!l) return diag::fail(std::move(l).error());
    loaded.push_back(std::move(*l));
  }
  // Comes before the named arguments are read, so a bad source is reported ahead of a bad style or
  // title.
  auto decoded = Bibliography::decode(loaded);
  if (!decoded) return diag::fail(std::move(decoded).error());
  BibliographyElem e;
  e.sources = Sources{std::move(given->v), std::move(*decoded)};
  auto named = take_named(engine, args, [&](BibliographyElem::Field, auto v) {
    using T = decltype(v);
    // The target field is chosen by the value's type and the field id is ignored. This works
    // because the five fields have five different types; a new field repeating one of them would
    // land in the wrong place. The last branch takes `group`.
    if constexpr (std::is_same_v<T, Smart<std::optional<Content>>>) {
      e.title.set(std::move(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      e.full.set(v);
    } else if constexpr (std::is_same_v<T, StyleValue>) {
      e.style.set(std::move(v));
    } else if constexpr (std::is_same_v<T, Smart<foundations::LocatableSelector>>) {
      e.target.set(std::move(v));
    } else {
      e.group.set(std::move(v));
    }
  });
  if (!named) return diag::fail(std::move(named).error());
  return Content::make(std::move(e));
}

diag::SourceResult<foundations::Styles> set_bibliography(Engine& engine, foundations::Args& args) {
  foundations::Styles s;
  auto named = take_named(engine, args, [&](BibliographyElem::Field f, auto v) {
    // Stores by field id instead of by type, since a style map is addressed that way. `sources` is
    // not read here, so it has to be given in a call.
    foundations::styles::set(s, BibliographyElem::VTABLE, uint8_t(f), std::move(v));
  });
  if (!named) return diag::fail(std::move(named).error());
  return s;
}

diag::SourceResult<std::monostate> synthesize(Content& elem, Engine&, const StyleChain& styles) {
  // Copies the language and region in force at the element, so they can later be read from it
  // without its style chain.
  auto& e = elem.payload_mut<BibliographyElem>();
  e.lang.set(text::TextElem::lang_in(styles));
  e.region.set(text::TextElem::region_in(styles));
  return std::monostate{};
}

foundations::Styles show_set(const Content&, const StyleChain&) {
  foundations::Styles out;
  // Writes an explicit empty numbering, which is different from leaving it unset: it takes the
  // place of a numbering set for the document's headings.
  foundations::styles::set(out, HeadingElem::VTABLE, uint8_t(HeadingElem::Field::numbering),
                           std::optional<Numbering>());
  foundations::Rel em{layout::Ratio::zero(), layout::Length::ems(1)};
  foundations::styles::set(out, layout::PadElem::VTABLE, uint8_t(layout::PadElem::Field::left), em);
  return out;
}

Str local_name(const text::Lang& lang, const text::Region* region) {
  return Str(
      text::lang::localized_str(lang, region ? std::optional<text::Region>(*region) : std::nullopt, "bibliography"));
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize};
constexpr foundations::ShowSetOps kShowSet{&show_set};
// Locatable is a bare marker without operations, hence the null; the other two point to their
// tables above.
constexpr foundations::CapabilityEntry kCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Synthesize, &kSynthesize}, {&caps::ShowSet, &kShowSet}};

}  // namespace

bool BibliographyElem::has(Engine& engine, Label key, lanyx_syntax::Span span) {
  auto found =
      introspection::introspect(engine, introspection::QueryIntrospection{{foundations::Selector::elem(VTABLE), span}});
  // Looks through the bibliographies one by one and stops at the first that knows the key, with
  // one hash lookup for each.
  for (const Content& c : found) {
    if (c.payload<BibliographyElem>().sources.derived.has(key)) return true;
  }
  return false;
}

std::optional<Content> BibliographyElem::realize_title(const Content& elem, const StyleChain& styles) {
  const auto& e = elem.payload<BibliographyElem>();
  Smart<std::optional<Content>> title = e.get_title(styles);
  std::optional<Content> body;
  // The title has three states: auto gives the localized word, custom content is used as it is,
  // and an explicit none returns no heading at all.
  if (title.is_auto()) {
    text::Lang lang = text::TextElem::lang_in(styles);
    std::optional<text::Region> region = text::TextElem::region_in(styles);
    body = text::TextElem::packed(text::lang::localized_str(lang, region, "bibliography"));
  } else if (title.custom_value()) {
    body = *title.custom_value();
  } else {
    return std::nullopt;
  }
  HeadingElem heading;
  heading.depth.set(Positive{1});
  heading.body = std::move(*body);
  // The heading takes over the bibliography's span, so messages about it point to the
  // bibliography.
  return std::move(heading).pack().spanned(elem.span());
}

Content CslIndentElem::pack(Content body) {
  CslIndentElem e;
  e.body = std::move(body);
  return Content::make(std::move(e));
}

// `lang` and `region` are recorded for generation and stay out of the field
// table: scripts can neither name, set nor read them.
LANYX_ELEMENT_DEFINE(BibliographyElem, LANYX_BIBLIOGRAPHY_FIELDS)
LANYX_ELEMENT_VTABLE(BibliographyElem, .name = "bibliography", .title = "Bibliography",
                     .docs = "A bibliography or reference listing.", .file = __FILE__, .type_name = "BibliographyElem",
                     .fields = std::span<const foundations::FieldVtable>(lnx_fields_BibliographyElem.data(), 6),
                     .construct = &construct_bibliography, .set = &set_bibliography, .local_name = &local_name,
                     .capabilities = kCaps);

// This element and the next share a field list and have no capabilities. They mark parts of a
// rendered entry.
LANYX_ELEMENT_DEFINE(CslLightElem, LANYX_CSL_BODY_FIELDS)
LANYX_ELEMENT_VTABLE(CslLightElem, .name = "csl-light", .title = "Csl Light",
                     .docs = "A part of a rendered entry in light weight.", .file = __FILE__,
                     .type_name = "CslLightElem");
LANYX_ELEMENT_DEFINE(CslIndentElem, LANYX_CSL_BODY_FIELDS)
LANYX_ELEMENT_VTABLE(CslIndentElem, .name = "csl-indent", .title = "Csl Indent",
                     .docs = "An indented part of a rendered entry.", .file = __FILE__, .type_name = "CslIndentElem");

}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::foundations {

namespace bib = model::bibliography;

CastInfo Cast<bib::SourceList>::input() { return Cast<loading::DataSource>::input() + CastInfo::type(types::kArray); }
// An array passes without a look at its items; these are checked one by one in `from_value`.
bool Cast<bib::SourceList>::castable(const Value& v) {
  return Cast<loading::DataSource>::castable(v) || v.is(Kind::Array);
}
HintedResult<bib::SourceList> Cast<bib::SourceList>::from_value(Value v) {
  bib::SourceList out;
  // A bare source is tried before an array, and this is the one branch that sets `single`, on
  // which the conversion back and the debug text depend.
  if (Cast<loading::DataSource>::castable(v)) {
    auto one = Cast<loading::DataSource>::from_value(std::move(v));
    if (!one) return diag::fail(std::move(one).error());
    out.items.push_back(std::move(*one));
    out.single = true;
    return out;
  }
  if (!v.is(Kind::Array)) return input().error(v);
  // The first item that fails to convert ends the cast. An empty array is accepted and gives an
  // empty list.
  for (const Value& item : v.as_array()) {
    auto r = Cast<loading::DataSource>::from_value(item);
    if (!r) return diag::fail(std::move(r).error());
    out.items.push_back(std::move(*r));
  }
  return out;
}

// Fails for every value, because loading needs the engine and a span, which a cast does not
// receive. `construct_bibliography` builds the Sources directly.
HintedResult<bib::Sources> Cast<bib::Sources>::from_value(Value) {
  return diag::fail(HintedString("bibliography sources must be loaded where they are written"));
}

std::string debug_text(const bib::Bibliography& b) { return "Bibliography(" + std::to_string(b.size()) + " entries)"; }

// Brackets show whether an array was written: one source prints bare if `single` is set and in
// brackets otherwise.
std::string debug_text(const bib::Sources& s) {
  std::string list;
  for (const auto& item : s.source.items) list += (list.empty() ? "" : ", ") + item.debug();
  return debug_derived(s.source.single ? list : "[" + list + "]", debug_text(s.derived));
}

}  // namespace lanyx_library::foundations
