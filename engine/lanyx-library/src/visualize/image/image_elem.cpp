// The image element: its value types' casts, construction that loads the
// source at once, the set rule, synthesis of the locale, and its table.
#include "lanyx_library/visualize/image_elem.hpp"

#include <array>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/text/terms.hpp"

namespace lanyx_library::visualize {

namespace {

using foundations::CastInfo;
using foundations::Dict;
using foundations::HintedResult;
using foundations::HintedString;
using foundations::Kind;
using foundations::Str;
using foundations::Value;
namespace types = foundations::types;

// One accepted string and its description. Both are views, so they must point at storage that
// lives on, such as the literals below.
struct Named {
  std::string_view name;
  std::string_view docs;
};

// The position in each of these tables is cast straight to the matching enum, so the entries must
// follow the enumerator order. Swapping "png" and "jpg" here would silently swap the formats.
constexpr Named kExchange[] = {
    {"png", "Raster format for illustrations and transparent graphics."},
    {"jpg", "Lossy raster format suitable for photos."},
    {"gif",
     "Raster format that is typically used for short animated clips. Lanyx can load GIFs, but "
     "they will become static."},
    {"webp", "Raster format that supports both lossy and lossless compression."},
};
constexpr Named kVector[] = {
    {"svg", "The vector graphics format of the web."},
    {"pdf", "A page of a PDF document."},
};
constexpr Named kEncodings[] = {
    {"rgb8", "Red, green, and blue with one byte per channel."},
    {"rgba8", "Red, green, blue, and alpha with one byte per channel."},
    {"luma8", "A single byte channel representing brightness."},
    {"lumaa8", "Brightness and alpha with one byte per channel."},
};
// into_value also indexes this table with the enum value, so order matters in both directions.
constexpr Named kFits[] = {
    {"cover",
     "The image should completely cover the area (preserves aspect ratio by cropping the "
     "image only horizontally or vertically). This is the default."},
    {"contain",
     "The image should be fully contained in the area (preserves aspect ratio; doesn't "
     "crop the image; one dimension can be narrower than specified)."},
    {"stretch",
     "The image should be stretched so that it exactly fills the area, even if this means "
     "that the image will be distorted (doesn't preserve aspect ratio and doesn't crop the "
     "image)."},
};
constexpr Named kScalings[] = {
    {"smooth", "Scale with a smoothing algorithm such as bilinear interpolation."},
    {"pixelated",
     "Scale with nearest neighbor or a similar algorithm to preserve the pixelated look of "
     "the image."},
};

// Joins the names with + into one description of what is accepted, used for documentation and for
// cast errors. It starts from the first entry since there is no empty CastInfo to begin with.
template <size_t N>
CastInfo names_input(const Named (&names)[N]) {
  CastInfo c = CastInfo::value(Value::str(Str(names[0].name)), names[0].docs);
  for (size_t i = 1; i < N; ++i)
    c = c + CastInfo::value(Value::str(Str(names[i].name)), names[i].docs);
  return c;
}
// Linear search with an exact comparison. The index doubles as the enum value: "gif" is found at 2
// in kExchange, and the cast returns ExchangeFormat(2). Other kinds of value and unknown strings
// give no index.
template <size_t N>
std::optional<size_t> name_index(const Named (&names)[N], const Value& v) {
  if (!v.is(Kind::Str)) return std::nullopt;
  for (size_t i = 0; i < N; ++i)
    if (v.as_str() == names[i].name) return i;
  return std::nullopt;
}

}  // namespace

// The variant index is compared first, because the next step reads both sides as the same
// alternative. The loaded bytes count too: the same path with changed contents is unequal. The
// file id and span of the loaded data are left out.
bool operator==(const LoadedSource& a, const LoadedSource& b) {
  if (a.source.v.index() != b.source.v.index()) return false;
  if (a.source.is_path() ? !(a.source.path() == b.source.path())
                         : !foundations::bytes::equal(a.source.bytes(), b.source.bytes()))
    return false;
  return foundations::bytes::equal(a.loaded.data, b.loaded.data);
}

// Gives back what the user wrote, a path or bytes, and drops the loaded data.
Value into_value(const LoadedSource& s) { return s.source.into_value(); }
// Inverse of the ImageFormat cast: named formats become strings, and a pixel format becomes a dict
// with the three keys that the PixelFormat cast takes.
Value into_value(const ImageFormat& f) {
  if (!f.is_raster()) return Value::str(Str(name_of(f.as_vector())));
  const RasterFormat& r = f.as_raster();
  if (r.is_exchange()) return Value::str(Str(name_of(r.as_exchange())));
  const PixelFormat& p = r.as_pixel();
  Dict d;
  foundations::dict::insert(d, Str("encoding"), Value::str(Str(name_of(p.encoding))));
  foundations::dict::insert(d, Str("width"), Value::integer(int64_t(p.width)));
  foundations::dict::insert(d, Str("height"), Value::integer(int64_t(p.height)));
  return Value::dict(std::move(d));
}
Value into_value(const Smart<ImageFormat>& f) {
  return f.is_auto() ? Value::auto_() : into_value(f.custom_value());
}
// Reads the name by enum value, so a new enumerator needs a table entry or the index runs past the
// end.
Value into_value(ImageFit f) { return Value::str(Str(kFits[size_t(f)].name)); }
Value into_value(ImageScaling s) { return Value::str(Str(kScalings[size_t(s)].name)); }

// Prints the length of the data instead of its contents, which keeps the output short for large
// images.
std::string debug_text(const LoadedSource& s) {
  return "Derived { source: " + s.source.debug() + ", derived: Loaded { file: " +
         (s.loaded.file ? "Some(" + foundations::repr_str(s.loaded.file->path().path.as_str()) + ")"
                        : std::string("None")) +
         ", data: Bytes(" + std::to_string(s.loaded.data.size()) + ") } }";
}
std::string debug_text(const ImageFormat& f) { return f.debug(); }
// A second list tied to the enumerator order of ImageFit; it has to grow together with kFits.
std::string debug_text(ImageFit f) {
  constexpr const char* kNames[] = {"Cover", "Contain", "Stretch"};
  return kNames[size_t(f)];
}
std::string debug_text(ImageScaling s) {
  return s == ImageScaling::Smooth ? "Smooth" : "Pixelated";
}

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

using visualize::ExchangeFormat;
using visualize::ImageFit;
using visualize::ImageFormat;
using visualize::ImageScaling;
using visualize::PixelEncoding;
using visualize::PixelFormat;
using visualize::RasterFormat;
using visualize::VectorFormat;

CastInfo Cast<ExchangeFormat>::input() { return visualize::names_input(visualize::kExchange); }
bool Cast<ExchangeFormat>::castable(const Value& v) {
  return visualize::name_index(visualize::kExchange, v).has_value();
}
// The same pattern serves all enum casts here: look the name up, cast the index, and otherwise
// build an error that lists the accepted values. castable runs the same lookup, so the two agree
// on what is accepted.
HintedResult<ExchangeFormat> Cast<ExchangeFormat>::from_value(Value v) {
  if (auto i = visualize::name_index(visualize::kExchange, v)) return ExchangeFormat(*i);
  return input().error(v);
}

CastInfo Cast<VectorFormat>::input() { return visualize::names_input(visualize::kVector); }
bool Cast<VectorFormat>::castable(const Value& v) {
  return visualize::name_index(visualize::kVector, v).has_value();
}
HintedResult<VectorFormat> Cast<VectorFormat>::from_value(Value v) {
  if (auto i = visualize::name_index(visualize::kVector, v)) return VectorFormat(*i);
  return input().error(v);
}

CastInfo Cast<PixelEncoding>::input() { return visualize::names_input(visualize::kEncodings); }
bool Cast<PixelEncoding>::castable(const Value& v) {
  return visualize::name_index(visualize::kEncodings, v).has_value();
}
HintedResult<PixelEncoding> Cast<PixelEncoding>::from_value(Value v) {
  if (auto i = visualize::name_index(visualize::kEncodings, v)) return PixelEncoding(*i);
  return input().error(v);
}

CastInfo Cast<PixelFormat>::input() { return CastInfo::type(types::kDict); }
// Looks at the kind alone. A dict with wrong contents passes here, and its error comes from
// from_value.
bool Cast<PixelFormat>::castable(const Value& v) { return v.is(Kind::Dict); }
// Each key is taken out of a local dict, so that the final check can tell which entries are left
// over. The first failure ends the cast.
HintedResult<PixelFormat> Cast<PixelFormat>::from_value(Value v) {
  if (!v.is(Kind::Dict)) return input().error(v);
  Dict d = v.as_dict();
  PixelFormat out;
  auto encoding = dict::take(d, "encoding");
  if (!encoding) return HintedString(std::move(encoding).error());
  auto e = Cast<PixelEncoding>::from_value(std::move(*encoding));
  if (!e) return std::move(e).error();
  out.encoding = *e;
  // Pairs each key with the member it fills, so width and height share the same checks. Converting
  // through uint32_t leaves the range check to that cast.
  for (auto [key, slot] :
       {std::pair<std::string_view, uint32_t*>{"width", &out.width}, {"height", &out.height}}) {
    auto raw = dict::take(d, key);
    if (!raw) return HintedString(std::move(raw).error());
    auto n = Cast<uint32_t>::from_value(std::move(*raw));
    if (!n) return std::move(n).error();
    *slot = *n;
  }
  // This has to run after the three takes; before them, the expected keys would still be in the
  // dict.
  if (auto done = dict::finish(d, {"encoding", "width", "height"}); !done)
    return HintedString(std::move(done).error());
  return out;
}

// The description is the union of both alternatives, so an error mentions the names as well as the
// dict form.
CastInfo Cast<RasterFormat>::input() {
  return Cast<ExchangeFormat>::input() + Cast<PixelFormat>::input();
}
bool Cast<RasterFormat>::castable(const Value& v) {
  return Cast<ExchangeFormat>::castable(v) || Cast<PixelFormat>::castable(v);
}
// The alternatives cannot overlap, since names need a string and pixel formats a dict. Once one is
// castable, its own error is returned, so a dict with a bad width reports the width and not a
// general mismatch.
HintedResult<RasterFormat> Cast<RasterFormat>::from_value(Value v) {
  if (Cast<ExchangeFormat>::castable(v)) {
    auto f = Cast<ExchangeFormat>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return RasterFormat::exchange(*f);
  }
  if (Cast<PixelFormat>::castable(v)) {
    auto p = Cast<PixelFormat>::from_value(std::move(v));
    if (!p) return std::move(p).error();
    return RasterFormat::pixel(*p);
  }
  // The value is still intact here, because it is moved just inside the branches that return.
  return input().error(v);
}

CastInfo Cast<ImageFormat>::input() {
  return Cast<RasterFormat>::input() + Cast<VectorFormat>::input();
}
bool Cast<ImageFormat>::castable(const Value& v) {
  return Cast<RasterFormat>::castable(v) || Cast<VectorFormat>::castable(v);
}
// Raster is tried before vector. No name occurs in both tables, so "svg" fails the raster test and
// reaches the vector branch; a name added to both would resolve to raster.
HintedResult<ImageFormat> Cast<ImageFormat>::from_value(Value v) {
  if (Cast<RasterFormat>::castable(v)) {
    auto f = Cast<RasterFormat>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return ImageFormat::raster(std::move(*f));
  }
  if (Cast<VectorFormat>::castable(v)) {
    auto f = Cast<VectorFormat>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return ImageFormat::vector(*f);
  }
  return input().error(v);
}

CastInfo Cast<ImageFit>::input() { return visualize::names_input(visualize::kFits); }
bool Cast<ImageFit>::castable(const Value& v) {
  return visualize::name_index(visualize::kFits, v).has_value();
}
// Gives the enum from the position in kFits: "contain" is at 1 and becomes ImageFit(1).
HintedResult<ImageFit> Cast<ImageFit>::from_value(Value v) {
  if (auto i = visualize::name_index(visualize::kFits, v)) return ImageFit(*i);
  return input().error(v);
}

CastInfo Cast<ImageScaling>::input() { return visualize::names_input(visualize::kScalings); }
bool Cast<ImageScaling>::castable(const Value& v) {
  return visualize::name_index(visualize::kScalings, v).has_value();
}
HintedResult<ImageScaling> Cast<ImageScaling>::from_value(Value v) {
  if (auto i = visualize::name_index(visualize::kScalings, v)) return ImageScaling(*i);
  return input().error(v);
}

// The element's own construct and set rule load what they cast; this cast
// serves the field table, and takes only bytes, which need no world.
CastInfo Cast<visualize::LoadedSource>::input() { return Cast<loading::DataSource>::input(); }
bool Cast<visualize::LoadedSource>::castable(const Value& v) {
  return Cast<loading::DataSource>::castable(v);
}
// Builds a loaded source without reading a file: the bytes serve as both the source and the loaded
// data, with no file id and a detached span.
HintedResult<visualize::LoadedSource> Cast<visualize::LoadedSource>::from_value(Value v) {
  auto source = Cast<loading::DataSource>::from_value(std::move(v));
  if (!source) return std::move(source).error();
  // Resolving a path takes the place where it was written and access to the world, and a bare
  // value carries neither.
  if (source->is_path()) return HintedString("a path must be loaded where it is written");
  // Must be read before the return statement, whose first initializer moves the source away.
  Bytes bytes = source->bytes();
  return visualize::LoadedSource{
      std::move(*source), loading::Loaded{std::nullopt, lanyx_syntax::Span::detached(), bytes}};
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::visualize {

// LANYX_IMAGE_FIELDS is also expanded in debug_image, so a field added to it shows up there.
// take_named and assign list the fields by hand and must be extended separately.
LANYX_ELEMENT_DEFINE(ImageElem, LANYX_IMAGE_FIELDS)

namespace {

using foundations::Args;
using foundations::CapabilityEntry;
using foundations::Content;
using foundations::Styles;
using lanyx_syntax::Spanned;
namespace caps = foundations::caps;

// Keeps the source next to its contents, so later steps can still tell a path from bytes. Loading
// comes first because the source is moved into the result afterwards.
diag::SourceResult<LoadedSource> load_source(Engine& engine, Spanned<loading::DataSource> source) {
  auto loaded = loading::load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  return LoadedSource{std::move(source.v), std::move(*loaded)};
}

// `icc` as a data source is loaded where the call is evaluated.
diag::SourceResult<std::optional<Smart<LoadedSource>>> take_icc(Engine& engine, Args& args) {
  // Taken as a data source and not as the field's own type, because the LoadedSource cast refuses
  // paths. The span is kept for loading and its errors.
  auto icc = args.named<Spanned<Smart<loading::DataSource>>>("icc");
  if (!icc) return diag::fail(std::move(icc).error());
  // There are three outcomes: an empty optional if the argument is absent, auto if it was given as
  // auto, and a loaded profile otherwise. Absent and auto must stay apart, since an explicit auto
  // in a set rule is a value to store.
  if (!*icc) return std::optional<Smart<LoadedSource>>();
  const Spanned<Smart<loading::DataSource>>& given = **icc;
  if (given.v.is_auto()) return std::optional(Smart<LoadedSource>());
  auto loaded =
      load_source(engine, Spanned<loading::DataSource>{given.v.custom_value(), given.span});
  if (!loaded) return diag::fail(std::move(loaded).error());
  return std::optional(Smart<LoadedSource>::custom(std::move(*loaded)));
}

// The named fields after `source`, in field order; each argument given is
// handed to `put` with its field id.
template <class Put>
diag::SourceResult<std::monostate> take_named(Engine& engine, Args& args, Put&& put) {
// Stops at the first argument that fails to cast and skips absent ones, so `put` sees just what
// the caller wrote. The outer optional stands for absence: for alt, a given none is still passed
// on as an empty inner optional.
#define LNX_IMAGE_TAKE(T, id, name)                                          \
  {                                                                          \
    auto r = args.named<T>(name);                                            \
    if (!r) return diag::fail(std::move(r).error());                         \
    if (*r) put(ImageElem::Field::id, foundations::Value(), std::move(**r)); \
  }
  // The types here also select the member in assign, so they must match the field types exactly.
  LNX_IMAGE_TAKE(Smart<ImageFormat>, format, "format")
  LNX_IMAGE_TAKE(Smart<foundations::Rel>, width, "width")
  LNX_IMAGE_TAKE(layout::Sizing, height, "height")
  LNX_IMAGE_TAKE(std::optional<Str>, alt, "alt")
  LNX_IMAGE_TAKE(foundations::NonZero<uint64_t>, page, "page")
  LNX_IMAGE_TAKE(ImageFit, fit, "fit")
  LNX_IMAGE_TAKE(Smart<ImageScaling>, scaling, "scaling")
#undef LNX_IMAGE_TAKE
  auto icc = take_icc(engine, args);
  // The profile is loaded last, after the other arguments have been cast, so a bad argument there
  // is reported without reading the profile.
  if (!icc) return diag::fail(std::move(icc).error());
  if (*icc) put(ImageElem::Field::icc, foundations::Value(), std::move(**icc));
  return std::monostate{};
}

// Picks the member by the type of the value and ignores the field id. This works because the eight
// fields have eight different types; a new field that reuses one of them would overwrite the
// existing member, and a type not listed would end up in the icc branch.
template <class T>
void assign(ImageElem& e, ImageElem::Field f, T v) {
  (void)f;
  // The choice must be made at compile time: take_named instantiates this for each field type, and
  // the other branches would not compile for it.
  if constexpr (std::is_same_v<T, Smart<ImageFormat>>) {
    e.format.set(std::move(v));
  } else if constexpr (std::is_same_v<T, Smart<foundations::Rel>>) {
    e.width.set(std::move(v));
  } else if constexpr (std::is_same_v<T, layout::Sizing>) {
    e.height.set(std::move(v));
  } else if constexpr (std::is_same_v<T, std::optional<Str>>) {
    e.alt.set(std::move(v));
  } else if constexpr (std::is_same_v<T, foundations::NonZero<uint64_t>>) {
    e.page.set(v);
  } else if constexpr (std::is_same_v<T, ImageFit>) {
    e.fit.set(v);
  } else if constexpr (std::is_same_v<T, Smart<ImageScaling>>) {
    e.scaling.set(v);
  } else {
    e.icc.set(std::move(v));
  }
}

// The source is the one required argument, and it is loaded before the named ones are looked at,
// so a missing file is reported ahead of a wrong width. Fields that were not given are left
// untouched in the element.
diag::SourceResult<Content> construct_image(Engine& engine, Args& args) {
  auto source = args.expect<Spanned<loading::DataSource>>("source");
  if (!source) return diag::fail(std::move(source).error());
  auto loaded = load_source(engine, std::move(*source));
  if (!loaded) return diag::fail(std::move(loaded).error());
  ImageElem e;
  e.source = std::move(*loaded);
  auto named = take_named(
      engine, args, [&](ImageElem::Field f, const Value&, auto v) { assign(e, f, std::move(v)); });
  if (!named) return diag::fail(std::move(named).error());
  return Content::make(std::move(e));
}

// Shares take_named with the constructor, so both accept the same named arguments. The source is
// not among them, and a style cannot supply it.
diag::SourceResult<Styles> set_image(Engine& engine, Args& args) {
  Styles s;
  auto named = take_named(engine, args, [&](ImageElem::Field f, const Value&, auto v) {
    // The style is stored under the element's vtable and the field id, so here the id matters,
    // unlike in assign.
    foundations::styles::set(s, ImageElem::VTABLE, uint8_t(f), std::move(v));
  });
  if (!named) return diag::fail(std::move(named).error());
  return s;
}

// Copies the locale in force at this point of the style chain into the element, where later steps
// can read it without the styles. Before this has run, the locale may be empty, which hashing and
// debug output allow for.
diag::SourceResult<std::monostate> synthesize_image(Content& elem, Engine&,
                                                    const foundations::StyleChain& styles) {
  elem.payload_mut<ImageElem>().locale = text::Locale::get_in(styles);
  return std::monostate{};
}

// The name is looked up under "figure", not "image". The region comes as a pointer that may be
// null, which is turned into an empty optional for the lookup.
Str image_local_name(const text::Lang& lang, const text::Region* region) {
  return Str(
      text::lang::localized_str(lang, region ? std::optional(*region) : std::nullopt, "figure"));
}

// Adds the locale to the hash of the declared fields, because it is not one of them: without it,
// the same image in two languages would hash alike.
lanyx_utils::u128 hash_image(const foundations::content_detail::Header* box) {
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  // The cast is unchecked, so the header must belong to an ImageElem; the vtable entry below ties
  // this function to that type.
  const auto& e = static_cast<const foundations::content_detail::Inner<ImageElem>*>(box)->payload;
  ImageElem::hash_fields(e, sink);
  // Presence flags keep the input unambiguous: no locale feeds a 0, a language without region
  // feeds 1, the language and 0, and one with region feeds 1, the language, 1 and the region.
  sink.write_discriminant(e.locale ? 1 : 0);
  if (e.locale) {
    lanyx_utils::hash::feed(sink, e.locale->lang);
    sink.write_discriminant(e.locale->region ? 1 : 0);
    if (e.locale->region) lanyx_utils::hash::feed(sink, *e.locale->region);
  }
  return hasher.finish128();
}

// German without a region prints as "Some(Locale { lang: de, region: None })".
std::string debug_locale(const std::optional<text::Locale>& l) {
  if (!l) return "None";
  std::string region = l->region ? "Some(" + std::string(l->region->as_str()) + ")" : "None";
  return "Some(Locale { lang: " + std::string(l->lang.as_str()) + ", region: " + region + " })";
}

// Collects name and text pairs and leaves the layout to debug_struct, where `pretty` takes effect.
// The macro expansion fills `parts` for the declared fields, and the locale is appended by hand
// for the same reason as in the hash.
std::string debug_image(const Content& c, bool pretty) {
  const ImageElem& e = c.payload<ImageElem>();
  std::vector<std::pair<std::string_view, std::string>> parts;
  LANYX_IMAGE_FIELDS(LNX_F_DEBUG, ImageElem)
  parts.emplace_back("locale", debug_locale(e.locale));
  return foundations::elem_impl::debug_struct("ImageElem", parts, pretty);
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize_image};
// Synthesize carries a table with the function to call. The other entries have no table, so their
// presence in the list is the whole information.
constexpr CapabilityEntry kImageCaps[] = {{&caps::Synthesize, &kSynthesize},
                                          {&caps::Locatable, nullptr},
                                          {&caps::Taggable, nullptr},
                                          {&caps::FigureBodyKind, nullptr}};

}  // namespace

// Ties the functions above to the element type. The hash and debug entries are written by hand
// because both must include the locale.
LANYX_ELEMENT_VTABLE(ImageElem, .name = "image", .title = "Image",
                     .docs = "A raster or vector graphic.", .file = __FILE__,
                     .type_name = "ImageElem", .construct = &construct_image, .set = &set_image,
                     .local_name = image_local_name, .capabilities = kImageCaps, .hash = hash_image,
                     .debug = debug_image);

}  // namespace lanyx_library::visualize
