// The script scopes of lengths, directions and alignments.
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/layout/resolve.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {

using foundations::CastInfo;
using foundations::NativeParam;
using foundations::Scope;
using lanyx_utils::Str;
namespace native = foundations::native;
namespace types = foundations::types;

namespace {

// Exposes lengths, directions and alignments to scripts. Small adapter functions do the work on
// native values, LANYX_NATIVE wraps each adapter in a descriptor, and the three scope functions
// register the descriptors by address. A descriptor states its return type through one of the
// output builders, separately from the adapter, so the two have to be changed together. The named
// constants are filled in by functions of their own, which can serve a scope that does not want
// the methods.
constexpr std::string_view kFile = "layout";
constexpr NativeParam kSelf[] = {native::required("self", "")};
constexpr NativeParam kSide[] = {native::required("side", "The side to start or end at.")};

CastInfo float_output() { return CastInfo::type(types::kFloat); }
CastInfo length_output() { return CastInfo::type(types::kLength); }
CastInfo int_output() { return CastInfo::type(types::kInt); }
CastInfo dir_output() { return CastInfo::type(types::kDirection); }
CastInfo align_output() { return CastInfo::type(types::kAlignment); }
CastInfo axis_output() {
  // These two strings are the ones dir_axis and align_axis return, so a change to either spelling
  // has to be made in all three places.
  return CastInfo::value(Value::str(Str("horizontal")), "Horizontal.") +
         CastInfo::value(Value::str(Str("vertical")), "Vertical.");
}
// None is added for align_axis, which has no single axis to report when an alignment sets both.
CastInfo axis_or_none_output() { return axis_output() + CastInfo::type(types::kNone); }

// ---- Lengths: conversions of the absolute part, refused while em remains.

diag::HintedResult<double> in_unit(const Length& self, std::string_view unit, double scale) {
  // A length such as 2pt + 1em has no fixed size without a font, so it is an error rather than a
  // silent loss of the em part. The unit also ends up in the hint as a method name, as in
  // `length.abs.inches()`, so it must be spelled like the script function.
  auto ok = ensure_that_em_is_zero(self, unit);
  if (!ok) return diag::fail(std::move(ok).error());
  // The scale is the size of one target unit in the internal unit, so a length four times the
  // scale gives 4.0.
  return self.abs.get() / scale;
}
diag::HintedResult<double> to_pt(Length self) { return in_unit(self, "pt", Abs::kPt); }
diag::HintedResult<double> to_mm(Length self) { return in_unit(self, "mm", Abs::kMm); }
diag::HintedResult<double> to_cm(Length self) { return in_unit(self, "cm", Abs::kCm); }
diag::HintedResult<double> to_inches(Length self) { return in_unit(self, "inches", Abs::kIn); }

// Reading the styles is tracked, so a memoised caller is invalidated when the
// text size it resolved against changes.
diag::HintedResult<Length> to_absolute(foundations::TrackedContext context, Length self) {
  // Looking up the styles can fail, and that error goes back to the script unchanged.
  auto styles = foundations::context_styles(context);
  if (!styles) return diag::fail(std::move(styles).error());
  // The em part is folded into the absolute part: 2pt + 1em at a text size of 10pt gives 12pt.
  // With em at zero, the result can go through in_unit without being refused.
  return Length{resolve(self, **styles), Em::zero()};
}

// ---- Directions.

Value side_alignment(Side s) {
  // Scripts see a side as the matching alignment, and Cast<Side> maps it back. The default branch
  // stands for the bottom side and also gives every path a return value.
  switch (s) {
    case Side::Left: return into_value(Alignment::kLeft);
    case Side::Top: return into_value(Alignment::kTop);
    case Side::Right: return into_value(Alignment::kRight);
    default: return into_value(Alignment::kBottom);
  }
}
// The argument arrives as an alignment and is narrowed to a side by Cast<Side>, so left, top,
// right and bottom work while start or center is refused.
Value from(Side side) { return into_value(dir_from(side)); }
Value to(Side side) { return into_value(dir_to(side)); }
Value dir_axis(Dir self) { return Value::str(Str(axis(self) == Axis::X ? "horizontal" : "vertical")); }
int64_t dir_sign(Dir self) { return sign(self); }
Value dir_start(Dir self) { return side_alignment(start(self)); }
Value dir_end(Dir self) { return side_alignment(end(self)); }
Value dir_inv(Dir self) { return into_value(inv(self)); }

// ---- Alignments.

Value align_axis(Alignment self) {
  // An alignment with only one axis names that axis. One with both, such as left + top, falls to
  // the default branch and yields none.
  switch (self.tag()) {
    case Alignment::Tag::H: return Value::str(Str("horizontal"));
    case Alignment::Tag::V: return Value::str(Str("vertical"));
    default: return Value();
  }
}
Value align_inv(Alignment self) { return into_value(self.inv()); }

}  // namespace

// The four converters share their parameter list and float return, so the macro fixes those and
// leaves only the function and its texts to vary. None is marked contextual, since they refuse em
// lengths instead of resolving them.
#define LENGTH_FN(id, fn, name_, title_, docs_, qual)                                                        \
  LANYX_NATIVE(id, fn, kSelf, .file = kFile, .name = name_, .title = title_, .docs = docs_, .qualified_name = qual, \
               .build_returns = float_output)
LENGTH_FN(kLengthPt, to_pt, "pt", "Points", "Converts this length to points.", "Length::to_pt");
LENGTH_FN(kLengthMm, to_mm, "mm", "Millimeters", "Converts this length to millimeters.", "Length::to_mm");
LENGTH_FN(kLengthCm, to_cm, "cm", "Centimeters", "Converts this length to centimeters.", "Length::to_cm");
LENGTH_FN(kLengthInches, to_inches, "inches", "Inches", "Converts this length to inches.", "Length::to_inches");
#undef LENGTH_FN
// Marked contextual because the adapter takes the tracked context as its first parameter; kSelf
// describes only the length that follows it.
LANYX_NATIVE(
    kLengthToAbsolute, to_absolute, kSelf, .file = kFile, .name = "to-absolute",
    .title = "To Absolute",
    .docs = "Resolves this length to an absolute length, using the font size of the context.",
    .qualified_name = "Length::to_absolute", .build_returns = length_output, .contextual = true);

// This and the next descriptor use kSide in place of kSelf: they build a direction from a side and
// have no direction to start from.
LANYX_NATIVE(kDirFrom, from, kSide, .file = kFile, .name = "from", .title = "From",
             .docs = "The direction that starts at the given side.", .qualified_name = "Dir::from",
             .build_returns = dir_output);
LANYX_NATIVE(kDirTo, to, kSide, .file = kFile, .name = "to", .title = "To",
             .docs = "The direction that ends at the given side.", .qualified_name = "Dir::to",
             .build_returns = dir_output);
LANYX_NATIVE(kDirAxis, dir_axis, kSelf, .file = kFile, .name = "axis", .title = "Axis",
             .docs = "The axis this direction belongs to, either \"horizontal\" or \"vertical\".",
             .qualified_name = "Dir::axis", .build_returns = axis_output);
LANYX_NATIVE(kDirSign, dir_sign, kSelf, .file = kFile, .name = "sign", .title = "Sign",
             .docs = "The sign of this direction: 1 for ltr and ttb, -1 for rtl and btt.",
             .qualified_name = "Dir::sign", .build_returns = int_output);
LANYX_NATIVE(kDirStart, dir_start, kSelf, .file = kFile, .name = "start", .title = "Start",
             .docs = "The side at which this direction starts.", .qualified_name = "Dir::start",
             .build_returns = align_output);
LANYX_NATIVE(kDirEnd, dir_end, kSelf, .file = kFile, .name = "end", .title = "End",
             .docs = "The side at which this direction ends.", .qualified_name = "Dir::end",
             .build_returns = align_output);
LANYX_NATIVE(kDirInv, dir_inv, kSelf, .file = kFile, .name = "inv", .title = "Inverse",
             .docs = "The inverse direction.", .qualified_name = "Dir::inv", .build_returns = dir_output);

LANYX_NATIVE(kAlignAxis, align_axis, kSelf, .file = kFile, .name = "axis", .title = "Axis",
             .docs = "The axis this alignment belongs to: \"horizontal\", \"vertical\", or none for a 2D alignment.",
             .qualified_name = "Alignment::axis", .build_returns = axis_or_none_output);
LANYX_NATIVE(kAlignInv, align_inv, kSelf, .file = kFile, .name = "inv", .title = "Inverse",
             .docs = "The inverse alignment: start and end, left and right, top and bottom swap.",
             .qualified_name = "Alignment::inv", .build_returns = align_output);

// The scope is given the addresses of descriptors at namespace scope, which exist for the whole
// run of the program, so the pointers stay valid.
void length_scope(Scope& s) {
  for (const auto* f : {&kLengthPt, &kLengthMm, &kLengthCm, &kLengthInches, &kLengthToAbsolute})
    s.define(f);
}

// The constants go in first and then the methods, so one scope holds both `ltr` and functions such
// as `inv`.
void direction_scope(Scope& s) {
  define_direction_values(s);
  for (const auto* f : {&kDirFrom, &kDirTo, &kDirAxis, &kDirSign, &kDirStart, &kDirEnd, &kDirInv}) s.define(f);
}

void alignment_scope(Scope& s) {
  define_alignment_values(s);
  s.define(&kAlignAxis);
  s.define(&kAlignInv);
}

// Each constant is registered under its own repr, so the name a script types and the text printed
// for the value cannot drift apart.
void define_direction_values(Scope& s) {
  for (Dir d : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) s.define(repr(d), into_value(d));
}

// Only alignments on a single axis get a name: five horizontal ones and three vertical ones. A
// pair such as left + top is made by adding two of them.
void define_alignment_values(Scope& s) {
  for (Alignment a : {Alignment::kStart, Alignment::kLeft, Alignment::kCenter, Alignment::kRight, Alignment::kEnd,
                      Alignment::kTop, Alignment::kHorizon, Alignment::kBottom}) {
    s.define(repr(a), into_value(a));
  }
}

}  // namespace lanyx_library::layout
