// Strokes: casts of caps, joins, dash patterns and strokes, the stroke
// constructor, source text, the stroke value, resolution and fixing.
#include "lanyx_library/visualize/stroke.hpp"

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::visualize {

using foundations::Arc;
using foundations::Bounds;
using foundations::CastInfo;
using foundations::Dict;
using foundations::Kind;
using foundations::Value;
using lanyx_utils::Str;
using lanyx_utils::hash::DynSink;

namespace {

// Converts strokes between user values, a partly specified form and a fully fixed form. Input
// arrives through the casts or the constructor and becomes a Stroke<Length> whose parts may each
// be auto, which is then wrapped in a dynamic value that can be compared, hashed and printed. For
// use, resolve turns font-relative lengths into absolute ones, and unwrap_or then fills the auto
// parts from a fallback to give a FixedStroke. The name tables are shared by printing and parsing,
// so their order ties text to the enum values in both directions.
constexpr std::string_view kCapNames[] = {"butt", "round", "square"};
// Indexed by the numeric value of LineJoin, as the table above is by LineCap. Reordering either
// the enum or its table alone would change both the printed names and the parsed ones.
constexpr std::string_view kJoinNames[] = {"miter", "round", "bevel"};

// One predefined pattern. The docs text is shown in the cast description and is not parsed, so it
// must be kept in step with the points by hand.
struct NamedDash {
  std::string_view name;
  std::string_view docs;
  std::vector<double> pts;  // a negative entry is "dot"
};

// The table is built on the first call and lives until the program ends, so references to it stay
// valid. The entry "solid" has no points: it yields a pattern with an empty array, which is still
// a pattern and not the same as none.
const std::vector<NamedDash>& named_dashes() {
  static const std::vector<NamedDash> table = {
      {"solid", "`{()}`", {}},
      {"dotted", "`{(\"dot\", 2pt)}`", {-1, 2}},
      {"densely-dotted", "`{(\"dot\", 1pt)}`", {-1, 1}},
      {"loosely-dotted", "`{(\"dot\", 4pt)}`", {-1, 4}},
      {"dashed", "`{(3pt, 3pt)}`", {3, 3}},
      {"densely-dashed", "`{(3pt, 2pt)}`", {3, 2}},
      {"loosely-dashed", "`{(3pt, 6pt)}`", {3, 6}},
      {"dash-dotted", "`{(3pt, 2pt, \"dot\", 2pt)}`", {3, 2, -1, 2}},
      {"densely-dash-dotted", "`{(3pt, 1pt, \"dot\", 1pt)}`", {3, 1, -1, 1}},
      {"loosely-dash-dotted", "`{(3pt, 4pt, \"dot\", 4pt)}`", {3, 4, -1, 4}},
  };
  return table;
}

std::string length_text(const Length& l) { return layout::repr(l); }

// Only the address of this constant matters: it serves as the type tag of stroke objects, so its
// value is never read.
const char kStrokeIdentity = 0;
constexpr uint64_t kStrokeHashWord = 0x6c616e79782d7374ULL;

// Immutable wrapper that lets a stroke travel inside a dynamic Value. It owns its copy of the
// stroke.
class StrokeObject final : public Bounds {
 public:
  explicit StrokeObject(Stroke<Length> s) : s_(std::move(s)) {}
  const Stroke<Length>& stroke() const { return s_; }
  std::string debug() const override { return visualize::debug(s_); }
  Str repr() const override { return Str(visualize::repr(s_)); }
  const void* type_identity() const override { return &kStrokeIdentity; }
  // The identity test has to come first, since the static_cast is valid only for a StrokeObject;
  // the && stops before the cast for other types.
  bool dyn_eq(const Bounds& o) const override {
    return o.type_identity() == &kStrokeIdentity && static_cast<const StrokeObject&>(o).s_ == s_;
  }
  foundations::Type dyn_ty() const override { return foundations::Type(&foundations::types::kStroke); }
  void dyn_hash(DynSink& h) const override;

 private:
  Stroke<Length> s_;
};

// Writes a 0 or 1 tag before the payload, so auto and a custom part give different input to the
// hash. The payload function runs for custom parts alone.
template <class T, class F>
void hash_smart(DynSink& h, const Smart<T>& s, F&& payload) {
  h.write_isize(s.is_auto() ? 0 : 1);
  if (s.is_custom()) payload(s.custom_value());
}

}  // namespace

// Feeds the parts in a fixed order that is part of the hash; moving a line changes the hash of
// existing strokes.
void hash_parts(const Stroke<Length>& s_, DynSink& h) {
  hash_smart(h, s_.paint, [&](const Paint& p) { p.hash_into(h); });
  hash_smart(h, s_.thickness, [&](const Length& l) { l.hash_into(h); });
  hash_smart(h, s_.cap, [&](LineCap c) { h.write_isize(int64_t(c)); });
  hash_smart(h, s_.join, [&](LineJoin j) { h.write_isize(int64_t(j)); });
  // Dash has two layers and so up to two tags: auto writes 0, custom none writes 1 and 0, and a
  // real pattern writes 1 and 1 followed by its contents.
  hash_smart(h, s_.dash, [&](const std::optional<DashPattern<Length>>& d) {
    h.write_isize(d ? 1 : 0);
    if (d) d->hash_into(h);
  });
  hash_smart(h, s_.miter_limit, [&](Scalar m) { m.hash_into(h); });
}

namespace {

void StrokeObject::dyn_hash(DynSink& h) const {
  // Mixed in ahead of the parts, so the input of a stroke object differs from that of hash_parts
  // alone.
  h.write_u64(kStrokeHashWord);
  hash_parts(s_, h);
}

// Writes a pattern in its dictionary form, for example an array of ("dot", 2pt) followed by the
// phase. The phase is printed even when it was never given.
std::string dash_text(const std::optional<DashPattern<Length>>& d) {
  if (!d) return "none";
  std::string out = "(array: (";
  for (size_t i = 0; i < d->array.size(); ++i) {
    if (i) out += ", ";
    out += d->array[i].line_width ? "\"dot\"" : length_text(d->array[i].length);
  }
  return out + "), phase: " + length_text(d->phase) + ")";
}

}  // namespace

// The enum value is used as an index without a bounds check, so it must be one of the declared
// caps.
std::string_view name_of(LineCap c) { return kCapNames[size_t(c)]; }
std::string_view name_of(LineJoin j) { return kJoinNames[size_t(j)]; }

// Chooses the shortest source text. With cap, join, dash and miter limit all auto, paint and
// thickness alone decide it: a stroke with only a 2pt thickness prints as 2pt. Any other custom
// part switches to the dictionary form, as in (thickness: 2pt, cap: "round"), where auto parts are
// left out.
std::string repr(const Stroke<Length>& s) {
  if (s.cap.is_auto() && s.join.is_auto() && s.dash.is_auto() && s.miter_limit.is_auto()) {
    // With every part auto there is nothing custom to print, so a fixed text stands for the whole
    // stroke.
    if (s.paint.is_auto() && s.thickness.is_auto()) return "1pt + black";
    if (s.paint.is_auto()) return length_text(s.thickness.custom_value());
    if (s.thickness.is_auto()) return s.paint.custom_value().repr();
    return length_text(s.thickness.custom_value()) + " + " + s.paint.custom_value().repr();
  }
  // At least one of the last four parts is custom here, so the list is never empty and the result
  // is never a bare pair of parentheses.
  std::vector<std::string> parts;
  if (s.paint.is_custom()) parts.push_back("paint: " + s.paint.custom_value().repr());
  if (s.thickness.is_custom()) parts.push_back("thickness: " + length_text(s.thickness.custom_value()));
  if (s.cap.is_custom()) parts.push_back("cap: " + foundations::repr_str(name_of(s.cap.custom_value())));
  if (s.join.is_custom()) parts.push_back("join: " + foundations::repr_str(name_of(s.join.custom_value())));
  if (s.dash.is_custom()) parts.push_back("dash: " + dash_text(s.dash.custom_value()));
  if (s.miter_limit.is_custom()) {
    parts.push_back("miter-limit: " + foundations::format_float(s.miter_limit.custom_value().get(), std::nullopt,
                                                                 false, ""));
  }
  std::string out = "(";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + ")";
}

// Unlike repr, this prints each part, auto ones included.
std::string debug(const Stroke<Length>& s) {
  // The payload is evaluated before the call, so each caller must itself avoid custom_value on an
  // auto part. That is why the conditions are repeated in the arguments below.
  auto smart = [](bool is_auto, const std::string& payload) {
    return is_auto ? std::string("Auto") : "Custom(" + payload + ")";
  };
  std::string dash;
  if (s.dash.is_custom()) dash = s.dash.custom_value() ? "Some(" + dash_text(s.dash.custom_value()) + ")" : "None";
  return "Stroke { paint: " + smart(s.paint.is_auto(), s.paint.is_auto() ? "" : s.paint.custom_value().debug()) +
         ", thickness: " + smart(s.thickness.is_auto(), s.thickness.is_auto() ? "" : layout::debug(s.thickness.custom_value())) +
         ", cap: " + smart(s.cap.is_auto(), s.cap.is_auto() ? "" : std::string(name_of(s.cap.custom_value()))) +
         ", join: " + smart(s.join.is_auto(), s.join.is_auto() ? "" : std::string(name_of(s.join.custom_value()))) +
         ", dash: " + smart(s.dash.is_auto(), dash) + ", miter_limit: " +
         smart(s.miter_limit.is_auto(),
               s.miter_limit.is_auto() ? "" : foundations::format_float(s.miter_limit.custom_value().get(),
                                                                         std::nullopt, true, "")) +
         " }";
}

Value into_value(const Stroke<Length>& s) { return Value::dyn(Arc<Bounds>(new StrokeObject(s))); }

// Gives null for values that are not strokes. The pointer refers into the object held by the
// value, so it must not outlive that object.
const Stroke<Length>* stroke_of(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &kStrokeIdentity) return nullptr;
  return &static_cast<const StrokeObject*>(v.as_dyn().get())->stroke();
}

// Builds the same dictionary shape that the DashPattern cast accepts, so a pattern read from a
// stroke can be passed back in. Dots become the string "dot", not a length.
Value into_value(const DashPattern<Length>& d) {
  foundations::Array entries;
  for (const auto& e : d.array) entries.push_back(e.line_width ? Value::str(Str("dot")) : Value::length(e.length));
  Dict out;
  out.insert(Str("array"), Value::array(std::move(entries)));
  out.insert(Str("phase"), Value::length(d.phase));
  return Value::dict(std::move(out));
}

// An unknown key gives nullopt, whereas a known but unspecified part gives the value auto, so
// callers can tell a wrong name from an unset part.
std::optional<Value> stroke_field(const Stroke<Length>& s, std::string_view key) {
  auto smart = [](const auto& part, auto&& to_value) -> Value {
    return part.is_auto() ? Value::auto_() : to_value(part.custom_value());
  };
  if (key == "paint") return smart(s.paint, [](const Paint& p) { return p.into_value(); });
  if (key == "thickness") return smart(s.thickness, [](const Length& l) { return Value::length(l); });
  if (key == "cap") return smart(s.cap, [](LineCap c) { return Value::str(Str(name_of(c))); });
  if (key == "join") return smart(s.join, [](LineJoin j) { return Value::str(Str(name_of(j))); });
  if (key == "dash") {
    return smart(s.dash, [](const std::optional<DashPattern<Length>>& d) { return d ? into_value(*d) : Value(); });
  }
  if (key == "miter-limit") return smart(s.miter_limit, [](Scalar m) { return Value::float_(m.get()); });
  return std::nullopt;
}

// ---- Resolution and fixing.

Stroke<Abs> resolve(const Stroke<Length>& s, Abs font_size) {
  // Turns font-relative lengths absolute and keeps auto parts auto. At a font size of 10pt, a
  // thickness of 1pt + 0.5em becomes 6pt. Paint, cap, join and miter limit hold no lengths to
  // convert and are copied.
  Stroke<Abs> out;
  out.paint = s.paint;
  out.cap = s.cap;
  out.join = s.join;
  out.miter_limit = s.miter_limit;
  if (s.thickness.is_custom()) out.thickness = Smart<Abs>::custom(s.thickness.custom_value().at(font_size));
  if (s.dash.is_custom()) {
    // Stays empty for a custom none, so an explicit "no dash" survives and is not mistaken for
    // auto.
    std::optional<DashPattern<Abs>> d;
    if (const auto& p = s.dash.custom_value()) {
      d.emplace();
      // The dot flag is carried along, because the thickness a dot stands for may still be auto
      // and is settled only in unwrap_or.
      for (const auto& e : p->array) d->array.push_back({e.line_width, e.length.at(font_size)});
      d->phase = p->phase.at(font_size);
    }
    out.dash = Smart<std::optional<DashPattern<Abs>>>::custom(std::move(d));
  }
  return out;
}

// Starts from the fallback and overwrites just the custom parts, so the result is complete
// whatever was left auto.
FixedStroke unwrap_or(const Stroke<Abs>& s, const FixedStroke& fallback) {
  FixedStroke out = fallback;
  // Must happen before the dash is built, since dots take their length from the final thickness,
  // whether it came from the stroke or the fallback.
  if (s.thickness.is_custom()) out.thickness = s.thickness.custom_value();
  if (s.dash.is_custom()) {
    // A custom dash replaces the fallback's as a whole, and custom none leaves it cleared. With
    // dash auto this block is skipped and the fallback's pattern is kept with the lengths it
    // already has.
    out.dash.reset();
    if (const auto& p = s.dash.custom_value()) {
      FixedDash d;
      // With a final thickness of 3pt, the pattern ("dot", 2pt) becomes 3pt, 2pt.
      for (const auto& e : p->array) d.array.push_back(e.line_width ? out.thickness : e.length);
      d.phase = p->phase;
      out.dash = std::move(d);
    }
  }
  if (s.paint.is_custom()) out.paint = s.paint.custom_value();
  if (s.cap.is_custom()) out.cap = s.cap.custom_value();
  if (s.join.is_custom()) out.join = s.join.custom_value();
  if (s.miter_limit.is_custom()) out.miter_limit = s.miter_limit.custom_value();
  return out;
}

namespace {
// A zero em part makes the length independent of the font size.
Length absolute(Abs a) { return Length{a, layout::Em::zero()}; }
}  // namespace

// Counterpart of resolve: each absolute length is wrapped with no em part, so resolving the result
// again gives the same lengths at any font size. Auto parts, an explicit none and the dot flags
// are all preserved.
Stroke<Length> unresolve(const Stroke<Abs>& s) {
  Stroke<Length> out;
  out.paint = s.paint;
  out.cap = s.cap;
  out.join = s.join;
  out.miter_limit = s.miter_limit;
  if (s.thickness.is_custom()) out.thickness = Smart<Length>::custom(absolute(s.thickness.custom_value()));
  if (s.dash.is_custom()) {
    std::optional<DashPattern<Length>> d;
    if (const auto& p = s.dash.custom_value()) {
      d.emplace();
      for (const auto& e : p->array) d->array.push_back({e.line_width, absolute(e.length)});
      d->phase = absolute(p->phase);
    }
    out.dash = Smart<std::optional<DashPattern<Length>>>::custom(std::move(d));
  }
  return out;
}

// The presence flag goes in before the optional dash, so a stroke without a dash cannot feed the
// same sequence as one with an empty pattern.
void FixedStroke::hash_into(DynSink& h) const {
  paint.hash_into(h);
  thickness.hash_into(h);
  h.write_discriminant(uint64_t(cap));
  h.write_discriminant(uint64_t(join));
  h.write_discriminant(dash ? 1 : 0);
  if (dash) dash->hash_into(h);
  miter_limit.hash_into(h);
}

std::string FixedStroke::debug() const {
  std::string d = "None";
  if (dash) {
    d = "Some(DashPattern { array: [";
    for (size_t i = 0; i < dash->array.size(); ++i) d += (i ? ", " : "") + layout::debug(dash->array[i]);
    d += "], phase: " + layout::debug(dash->phase) + " })";
  }
  return "FixedStroke { paint: " + paint.debug() + ", thickness: " + layout::debug(thickness) +
         ", cap: " + std::string(name_of(cap)) + ", join: " + std::string(name_of(join)) + ", dash: " + d +
         ", miter_limit: " + foundations::format_float(miter_limit.get(), std::nullopt, true, "") + " }";
}

// ---- The constructor.

namespace {


// Reads the parts in a fixed order and stops at the first one that fails to cast, so with several
// bad arguments that order decides which error is reported.
diag::SourceResult<Value> stroke_construct(foundations::Args& args) {
  // A positional argument is the whole stroke; named ones are then left for
  // the caller to refuse.
  CV_TRY(std::optional<Stroke<Length>> whole, args.eat<Stroke<Length>>());
  if (whole) return into_value(*whole);
  Stroke<Length> s;
  CV_TRY(auto paint, args.named<Smart<Paint>>("paint"));
  CV_TRY(auto thickness, args.named<Smart<Length>>("thickness"));
  CV_TRY(auto cap, args.named<Smart<LineCap>>("cap"));
  CV_TRY(auto join, args.named<Smart<LineJoin>>("join"));
  CV_TRY(auto dash, args.named<Smart<std::optional<DashPattern<Length>>>>("dash"));
  CV_TRY(auto miter, args.named<Smart<double>>("miter-limit"));
  // An argument that was not passed leaves its part at the default; passing auto assigns auto.
  if (paint) s.paint = *paint;
  if (thickness) s.thickness = *thickness;
  if (cap) s.cap = *cap;
  if (join) s.join = *join;
  if (dash) s.dash = *dash;
  // The argument is cast as a plain double, so a custom number has to be wrapped in Scalar; for
  // auto the part is left untouched.
  if (miter && miter->is_custom()) s.miter_limit = Smart<Scalar>::custom(Scalar(miter->custom_value()));
  return into_value(s);
}

// These small functions give the constexpr parameter table something to refer to: the descriptions
// themselves are computed only when a function is called.
CastInfo paint_in() { return foundations::Cast<Smart<Paint>>::input(); }
CastInfo length_in() { return foundations::Cast<Smart<Length>>::input(); }
CastInfo cap_in() { return foundations::Cast<Smart<LineCap>>::input(); }
CastInfo join_in() { return foundations::Cast<Smart<LineJoin>>::input(); }
CastInfo dash_in() { return foundations::Cast<Smart<std::optional<DashPattern<Length>>>>::input(); }
CastInfo miter_in() { return foundations::Cast<Smart<double>>::input(); }
CastInfo stroke_out() { return CastInfo::type(foundations::types::kStroke); }
Value auto_value() { return Value::auto_(); }

// Describes the named parameters; the reading itself is done in stroke_construct. The two lists of
// names must be changed together, or the description would no longer match what is accepted.
constexpr foundations::NativeParam kStrokeParams[] = {
    foundations::native::named("paint", "The color or gradient to use for the stroke.", auto_value).with_input(paint_in),
    foundations::native::named("thickness", "The stroke's thickness.", auto_value).with_input(length_in),
    foundations::native::named("cap", "How the ends of the stroke are rendered.", auto_value).with_input(cap_in),
    foundations::native::named("join", "How sharp turns are rendered.", auto_value).with_input(join_in),
    foundations::native::named("dash", "The dash pattern to use.", auto_value).with_input(dash_in),
    foundations::native::named("miter-limit",
                               "The largest ratio of a miter's protrusion to the stroke's thickness before the "
                               "miter join is bevelled; only with the join \"miter\".",
                               auto_value)
        .with_input(miter_in),
};

}  // namespace

// Ties the function, its parameter table and its return description into one static record, whose
// address stroke_constructor hands out.
LANYX_NATIVE(kStrokeConstruct, stroke_construct, kStrokeParams, .file = "visualize/stroke", .name = "stroke",
             .title = "Construct", .docs = "Converts a value to a stroke or constructs a stroke with the given parts.",
             .qualified_name = "Stroke::construct", .build_returns = stroke_out);

const foundations::NativeFuncData* stroke_constructor() { return &kStrokeConstruct; }

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

using visualize::DashLength;
using visualize::DashPattern;
using visualize::LineCap;
using visualize::LineJoin;
using visualize::Paint;
using visualize::Stroke;

namespace {

// Joins one entry per name with its doc text at the same index. Both arrays share N, so a missing
// doc text fails to compile, but a swapped one does not.
template <class E, size_t N>
CastInfo names_input(const std::string_view (&names)[N], const std::string_view (&docs)[N]) {
  CastInfo out = CastInfo::value(Value::str(Str(names[0])), docs[0]);
  for (size_t i = 1; i < N; ++i) out = std::move(out) + CastInfo::value(Value::str(Str(names[i])), docs[i]);
  return out;
}

// Matches the exact text, case included, and turns the index into the enum value; for example
// "round" is at index 1. Values that are not strings give nullopt instead of an error, so castable
// and from_value can share it.
template <class E, size_t N>
std::optional<E> by_name(const Value& v, const std::string_view (&names)[N]) {
  if (!v.is(Kind::Str)) return std::nullopt;
  for (size_t i = 0; i < N; ++i) {
    if (v.as_str().view() == names[i]) return E(i);
  }
  return std::nullopt;
}

constexpr std::string_view kCapDocs[] = {"Square stroke cap with the edge at the stroke's end point.",
                                         "Circular stroke cap centered at the stroke's end point.",
                                         "Square stroke cap centered at the stroke's end point."};
constexpr std::string_view kJoinDocs[] = {
    "Segments are joined with sharp edges. Sharp bends exceeding the miter\nlimit are bevelled instead.",
    "Segments are joined with circular corners.",
    "Segments are joined with a bevel (a straight edge connecting the butts\nof the joined segments)."};

// Fails on the first entry that is neither a length nor "dot". An empty array is accepted and
// gives an empty list.
HintedResult<std::vector<DashLength<Length>>> dash_list(const Value& v) {
  if (!v.is(Kind::Array)) return CastInfo::type(types::kArray).error(v);
  std::vector<DashLength<Length>> out;
  for (const Value& item : v.as_array()) {
    CV_TRY(DashLength<Length> d, Cast<DashLength<Length>>::from_value(item));
    out.push_back(d);
  }
  return out;
}

}  // namespace

CastInfo Cast<LineCap>::input() { return names_input<LineCap>(visualize::kCapNames, kCapDocs); }
bool Cast<LineCap>::castable(const Value& v) { return by_name<LineCap>(v, visualize::kCapNames).has_value(); }
HintedResult<LineCap> Cast<LineCap>::from_value(Value v) {
  if (auto c = by_name<LineCap>(v, visualize::kCapNames)) return *c;
  return input().error(v);
}

CastInfo Cast<LineJoin>::input() { return names_input<LineJoin>(visualize::kJoinNames, kJoinDocs); }
bool Cast<LineJoin>::castable(const Value& v) { return by_name<LineJoin>(v, visualize::kJoinNames).has_value(); }
HintedResult<LineJoin> Cast<LineJoin>::from_value(Value v) {
  if (auto j = by_name<LineJoin>(v, visualize::kJoinNames)) return *j;
  return input().error(v);
}

CastInfo Cast<DashLength<Length>>::input() {
  return CastInfo::value(Value::str(Str("dot")), "") + CastInfo::type(types::kLength);
}
bool Cast<DashLength<Length>>::castable(const Value& v) {
  return v.is(Kind::Length) || (v.is(Kind::Str) && v.as_str().view() == "dot");
}
// A length is taken as it is. Past that test castable can only be true for "dot", which sets the
// flag and leaves the length at its default because unwrap_or supplies it later.
HintedResult<DashLength<Length>> Cast<DashLength<Length>>::from_value(Value v) {
  if (v.is(Kind::Length)) return DashLength<Length>{false, v.as_length()};
  if (castable(v)) return DashLength<Length>{true, {}};
  return input().error(v);
}

CastInfo Cast<DashPattern<Length>>::input() {
  // A placeholder only: the first named pattern replaces it, since joining onto "any" would leave
  // it in the description.
  CastInfo out = CastInfo::any();
  bool first = true;
  for (const auto& d : visualize::named_dashes()) {
    CastInfo one = CastInfo::value(Value::str(Str(d.name)), d.docs);
    out = first ? std::move(one) : std::move(out) + std::move(one);
    first = false;
  }
  return std::move(out) + CastInfo::type(types::kArray) + CastInfo::type(types::kDict);
}
// Arrays and dictionaries are judged by kind alone. A true result does not promise that from_value
// succeeds: an array holding the string "x" passes here and fails there.
bool Cast<DashPattern<Length>>::castable(const Value& v) {
  if (v.is(Kind::Array) || v.is(Kind::Dict)) return true;
  if (!v.is(Kind::Str)) return false;
  for (const auto& d : visualize::named_dashes()) {
    if (v.as_str().view() == d.name) return true;
  }
  return false;
}
// Accepts a pattern name, an array of entries, or a dictionary with an array and an optional
// phase. The first two forms leave the phase at its default.
HintedResult<DashPattern<Length>> Cast<DashPattern<Length>>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    for (const auto& d : visualize::named_dashes()) {
      if (v.as_str().view() != d.name) continue;
      DashPattern<Length> out;
      for (double pt : d.pts) {
        // Negative table entries become dots and the rest lengths in points, so "dash-dotted" with
        // 3, 2, -1, 2 gives 3pt, 2pt, dot, 2pt.
        out.array.push_back(pt < 0 ? DashLength<Length>{true, {}} : DashLength<Length>{false, Length::pt(pt)});
      }
      return out;
    }
    return input().error(v);
  }
  if (v.is(Kind::Array)) {
    CV_TRY(auto array, dash_list(v));
    return DashPattern<Length>{std::move(array), {}};
  }
  if (!v.is(Kind::Dict)) return input().error(v);
  // A local dictionary from which known keys are removed as they are read, so that whatever is
  // left at the end is unexpected.
  Dict d = v.as_dict();
  auto array = d.remove(std::string_view("array"));
  if (!array) return HintedString(dict::missing_key("array"));
  CV_TRY(auto entries, dash_list(*array));
  DashPattern<Length> out{std::move(entries), {}};
  if (auto phase = d.remove(std::string_view("phase"))) {
    if (!phase->is(Kind::Length)) return CastInfo::type(types::kLength).error(*phase);
    out.phase = phase->as_length();
  }
  static const std::vector<std::string> kDashKeys = {"array", "phase"};
  // Checked last, so a missing array or a badly typed phase is reported ahead of an unknown key.
  if (d.size() != 0) return layout::detail::unexpected_keys(d, &kDashKeys);
  return out;
}

CastInfo Cast<Stroke<Length>>::input() {
  return CastInfo::type(types::kLength) + CastInfo::type(types::kColor) + CastInfo::type(types::kGradient) +
         CastInfo::type(types::kTiling) + CastInfo::type(types::kDict) + CastInfo::type(types::kStroke);
}
// Dictionaries pass on kind alone here too; their keys and values are checked only in from_value.
bool Cast<Stroke<Length>>::castable(const Value& v) {
  return v.is(Kind::Length) || Cast<Paint>::castable(v) || v.is(Kind::Dict) || visualize::stroke_of(v);
}
// A length sets only the thickness and a paint only the paint, with the other parts left at their
// defaults. An existing stroke is copied whole, and a dictionary is read key by key.
HintedResult<Stroke<Length>> Cast<Stroke<Length>>::from_value(Value v) {
  Stroke<Length> s;
  if (v.is(Kind::Length)) {
    s.thickness = Smart<Length>::custom(v.as_length());
    return s;
  }
  if (Cast<Paint>::castable(v)) {
    CV_TRY(Paint p, Cast<Paint>::from_value(std::move(v)));
    s.paint = Smart<Paint>::custom(std::move(p));
    return s;
  }
  // The pointer refers into v, so the stroke is copied into the result before v goes away.
  if (const Stroke<Length>* given = visualize::stroke_of(v)) return *given;
  if (!v.is(Kind::Dict)) return input().error(v);
  Dict d = v.as_dict();
  // Removes one key and casts it into its part; T is deduced from that part. A missing key is no
  // error and leaves the part as it was, and going through Smart lets each key also be given as
  // auto.
  auto take = [&]<class T>(std::string_view key, Smart<T>& part) -> std::optional<HintedString> {
    auto item = d.remove(key);
    if (!item) return std::nullopt;
    auto r = Cast<Smart<T>>::from_value(std::move(*item));
    if (!r) return std::move(r).error();
    part = std::move(*r);
    return std::nullopt;
  };
  if (auto e = take("paint", s.paint)) return *e;
  if (auto e = take("thickness", s.thickness)) return *e;
  if (auto e = take("cap", s.cap)) return *e;
  if (auto e = take("join", s.join)) return *e;
  if (auto e = take("dash", s.dash)) return *e;
  // Read as a double first and then wrapped in Scalar, in the same way as in the constructor.
  Smart<double> miter;
  if (auto e = take("miter-limit", miter)) return *e;
  if (miter.is_custom()) s.miter_limit = Smart<Scalar>::custom(Scalar(miter.custom_value()));
  static const std::vector<std::string> kStrokeKeys = {"paint", "thickness", "cap", "join", "dash", "miter-limit"};
  // Each known key has been removed by now. A dictionary with thickness and an unknown key "width"
  // still has size 1 here and is refused, with the accepted keys passed along for the message.
  if (d.size() != 0) return layout::detail::unexpected_keys(d, &kStrokeKeys);
  return s;
}

}  // namespace lanyx_library::foundations
