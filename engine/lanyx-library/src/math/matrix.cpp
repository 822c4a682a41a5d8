// Matrices, vectors and cases, with their delimiters and augmentation.
#include "lanyx_library/math/matrix.hpp"

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_utils/math_class.hpp"

namespace lanyx_library::layout {
// Defines the matrix, vector and cases elements together with the values scripts configure them
// with: delimiters, augmentation lines and gaps. The constructor and the set rule of a matrix read
// their named arguments through one shared function, and the casts at the end reject bad values
// before they are stored. A constructed matrix has rows of equal length and stays within the cell
// limit. In the other direction, into_value and debug_text turn stored values back into script
// values and text.
foundations::Value into_value(HAlignment h) { return into_value(Alignment::h(h)); }
std::string debug_text(HAlignment h) { return debug_text(Alignment::h(h)); }
}  // namespace lanyx_library::layout

namespace lanyx_library::math {

using foundations::Array;
using foundations::Value;
using lanyx_utils::math_class::default_math_class;

namespace {
// Encodes one code point in one to four bytes, the lead byte telling how many follow with six bits
// each. U+27E8 takes the three-byte branch: 0xE0 | 2, 0x80 | 0x1F and 0x80 | 0x28 give E2 9F A8.
std::string utf8(char32_t c) {
  std::string out;
  auto u = uint32_t(c);
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xF0 | (u >> 18));
    out += char(0x80 | ((u >> 12) & 0x3F));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
  return out;
}
// Surrogates and numbers beyond U+10FFFF are not characters. The counterpart search uses this
// before it turns a computed number into a delimiter.
bool is_scalar(uint32_t u) { return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF); }
}  // namespace

// Only opening, closing and fence characters can be delimiters. A letter, or a character without a
// default class, gives an error that quotes it.
diag::HintedResult<Delimiter> Delimiter::of_char(char32_t c) {
  auto cls = default_math_class(c);
  if (cls && (*cls == MathClass::Opening || *cls == MathClass::Closing || *cls == MathClass::Fence)) {
    return Delimiter{c};
  }
  return diag::HintedString("invalid delimiter: \"" + utf8(c) + "\"");
}

Delimiter Delimiter::counterpart() const {
  // No delimiter on one side means none on the other.
  if (!c) return {};
  // Square brackets and braces lie two code points apart, 5B and 5D, 7B and 7D, so the neighbour
  // rule below would give a backslash or a bar for them. Parentheses, 28 and 29, are neighbours
  // and need no case.
  switch (*c) {
    case U'[':
      return {U']'};
    case U']':
      return {U'['};
    case U'{':
      return {U'}'};
    case U'}':
      return {U'{'};
    default:
      break;
  }
  auto cls = default_math_class(*c);
  uint32_t u = uint32_t(*c);
  // Relies on Unicode placing most bracket pairs side by side, the opening one first: U+27E8 gives
  // U+27E9. The number is checked before it becomes a character.
  if (cls == MathClass::Opening) return is_scalar(u + 1) ? Delimiter{char32_t(u + 1)} : Delimiter{};
  // The test against zero comes first, as subtracting from an unsigned zero would wrap around to
  // the largest number.
  if (cls == MathClass::Closing) return u > 0 && is_scalar(u - 1) ? Delimiter{char32_t(u - 1)} : Delimiter{};
  // Fences are their own partner, so a bar is closed by a bar.
  return *this;
}

std::string debug_text(const Delimiter& d) {
  if (!d.c) return "Delimiter(None)";
  return "Delimiter(Some(" + foundations::repr_str(utf8(*d.c)) + "))";
}

namespace {
// A missing delimiter becomes the none value, which the delimiter cast reads back as missing.
Value side_value(const Delimiter& d) { return d.c ? Value::str(foundations::Str(utf8(*d.c))) : Value(); }
}  // namespace

// Written as an array of two even when both sides match, since the array form can express every
// pair, including one with a side missing.
Value into_value(const DelimiterPair& p) {
  Array a;
  a.push_back(side_value(p.open));
  a.push_back(side_value(p.close));
  return Value::array(std::move(a));
}
std::string debug_text(const DelimiterPair& p) {
  return "DelimiterPair { open: " + debug_text(p.open) + ", close: " + debug_text(p.close) + " }";
}
DelimiterPair paren_pair() { return {{U'('}, {U')'}}; }
DelimiterPair brace_pair() { return {{U'{'}, {U'}'}}; }

// A single offset is kept in a plain field, which spares an allocation; other counts, zero
// included, use the vector. The count is taken before the vector is moved and tells which storage
// is in use, so readers should go through items().
AugmentOffsets::AugmentOffsets(std::vector<int64_t> many) : n_(many.size()) {
  if (n_ == 1) {
    one_ = many[0];
  } else {
    many_ = std::move(many);
  }
}
// Compares through items(), so the way the offsets are stored does not matter. Passing both ends
// makes a different length unequal: 1 is not equal to 1, 2.
bool operator==(const AugmentOffsets& a, const AugmentOffsets& b) {
  auto x = a.items();
  auto y = b.items();
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}
// A single offset is given as an array too; the short integer form is chosen one level up, for the
// whole augmentation.
Value into_value(const AugmentOffsets& o) {
  Array a;
  for (int64_t v : o.items()) a.push_back(Value::integer(v));
  return Value::array(std::move(a));
}
std::string debug_text(const AugmentOffsets& o) {
  std::string s = "AugmentOffsets([";
  bool first = true;
  for (int64_t v : o.items()) {
    if (!first) s += ", ";
    first = false;
    s += std::to_string(v);
  }
  return s + "])";
}

// The leading flag keeps a missing augmentation apart from a present one, and the second flag does
// the same for an automatic and a custom stroke. The stroke's parts are added only when there is
// one.
void OptionalAugment::hash_into(foundations::DynSink& h) const {
  h.write_u8(v ? 1 : 0);
  if (!v) return;
  v->hline.hash_into(h);
  v->vline.hash_into(h);
  h.write_u8(v->stroke.is_custom() ? 1 : 0);
  if (v->stroke.is_custom()) visualize::hash_parts(v->stroke.custom_value(), h);
}
Value into_value(const OptionalAugment& a) {
  if (!a.v) return Value();
  const auto& g = *a.v;
  // Exactly one vertical line, no horizontal one and an automatic stroke can be written as a bare
  // integer, the form the cast reads as a vertical line. A lone horizontal line at 1 still needs
  // the dictionary, as 1 by itself would come back as vertical.
  if (g.stroke.is_auto() && g.hline.empty() && g.vline.size() == 1) return Value::integer(g.vline.items()[0]);
  foundations::Dict d;
  foundations::dict::insert(d, foundations::Str("hline"), into_value(g.hline));
  foundations::dict::insert(d, foundations::Str("vline"), into_value(g.vline));
  foundations::dict::insert(d, foundations::Str("stroke"),
                            g.stroke.is_auto() ? Value::auto_() : visualize::into_value(g.stroke.custom_value()));
  return Value::dict(std::move(d));
}
std::string debug_text(const OptionalAugment& a) {
  if (!a.v) return "None";
  std::string stroke = a.v->stroke.is_auto() ? "Auto" : "Custom(" + debug_text(a.v->stroke.custom_value()) + ")";
  return "Some(Augment { hline: " + debug_text(a.v->hline) + ", vline: " + debug_text(a.v->vline) +
         ", stroke: " + stroke + " })";
}
// Merges an inner setting with the one around it. The lines are taken from the inner one alone;
// only the stroke can draw on the outer one.
OptionalAugment fold(OptionalAugment inner, const OptionalAugment& outer) {
  // With either side missing there is nothing to merge. An inner none therefore stays none and
  // switches off an augmentation set further out.
  if (!inner.v || !outer.v) return inner;
  auto& s = inner.v->stroke;
  const auto& o = outer.v->stroke;
  // An automatic inner stroke takes the outer one whole. If both are custom they are folded, and
  // if only the inner one is custom it stays as it is.
  if (s.is_auto()) {
    s = o;
  } else if (o.is_custom()) {
    s = foundations::Smart<visualize::Stroke<layout::Length>>::custom(
        visualize::fold(s.custom_value(), o.custom_value()));
  }
  return inner;
}
OptionalAugment no_augment() {
  static const OptionalAugment none{};
  return none;
}

namespace {
// A length of ems with a zero ratio, so the default gaps follow the text size: 0.2 em is 2pt at
// 10pt, and 0.5 em is 5pt.
MathRel em_rel(double em) {
  return MathRel{layout::Rel<layout::Length>{layout::Ratio::zero(), layout::Length::ems(em)}};
}
}  // namespace
MathRel default_row_gap() { return em_rel(0.2); }
MathRel default_column_gap() { return em_rel(0.5); }
MathRel default_vec_gap() { return em_rel(0.2); }

namespace {

using foundations::Args;
using foundations::Spanned;
using Rows = std::vector<std::vector<Content>>;

// The product is named because short rows are filled up: rows of 1 and 100 cells count as 200.
std::string cell_limit_message() {
  return "a matrix holds at most " + std::to_string(kMaxMatrixCells) + " cells (rows times the longest row)";
}

struct MatNamed {
  std::optional<DelimiterPair> delim;
  std::optional<layout::HAlignment> align;
  // Two layers of absence: unset means the argument was not given, while a set but empty value
  // means none was passed. The second must still be stored, so that it can override an outer
  // setting.
  std::optional<OptionalAugment> augment;
  // Unset here means that neither this gap nor the general one was given.
  std::optional<MathRel> row_gap;
  std::optional<MathRel> column_gap;
};

// The named arguments in their order, the first failing cast ending the
// read; `gap` fills whichever of the two gaps is not given itself.
diag::SourceResult<MatNamed> read_mat_named(Args& args) {
  MatNamed f;
  // Returns an error if the cast fails and nothing otherwise; a missing argument leaves the slot
  // unset.
  auto take = [&](auto& slot, std::string_view name) { return args.named_into(slot, name); };
  std::optional<MathRel> gap;
  if (auto e = take(f.delim, "delim")) return std::move(*e);
  if (auto e = take(f.align, "align")) return std::move(*e);
  if (auto e = take(f.augment, "augment")) return std::move(*e);
  if (auto e = take(gap, "gap")) return std::move(*e);
  if (auto e = take(f.row_gap, "row-gap")) return std::move(*e);
  if (auto e = take(f.column_gap, "column-gap")) return std::move(*e);
  // Runs after all three have been read, so the order in which they were written does not matter.
  // A gap of 1em with a row gap of 2em gives 2em between rows and 1em between columns.
  if (!f.row_gap) f.row_gap = gap;
  if (!f.column_gap) f.column_gap = gap;
  return f;
}

// Accepts two call forms: plain values make one row, arrays make a row each. Named arguments are
// read first, then the positional ones are sorted out and their number checked before the cells
// are created.
diag::SourceResult<Content> construct_mat(Engine&, Args& args) {
  auto named = read_mat_named(args);
  if (!named) return std::move(named).error();
  // The positional arguments in one pass, the named ones left in place: a
  // matrix may have very many rows.
  std::vector<Spanned<Value>> positional;
  {
    std::vector<foundations::Arg> rest;
    for (foundations::Arg& a : std::move(args.items).into_vector()) {
      if (a.is_positional()) {
        // The span travels with the value, so an error about a row can point at that very
        // argument.
        positional.push_back(Spanned<Value>{std::move(a.value), a.value_span});
      } else {
        rest.push_back(std::move(a));
      }
    }
    // The items were moved out for the loop, so what is left must be put back for whoever looks at
    // the arguments next.
    args.items = lanyx_utils::CowVec<foundations::Arg>(std::move(rest));
  }
  auto* values = &positional;

  // A single array is enough to make the call one of rows; (1, 2), 3 is then an error at the 3 and
  // not a mixed matrix.
  bool any_array = false;
  for (const auto& v : *values) any_array = any_array || v.v.is(foundations::Kind::Array);
  Rows rows;
  if (any_array) {
    // Every argument must be a row, and the filled-up matrix must fit,
    // before a single cell is made.
    uint64_t width = 0;
    for (const auto& v : *values) {
      if (!v.v.is(foundations::Kind::Array)) {
        return diag::Diagnostics{diag::SourceDiagnostic::error(
            v.span, foundations::CastInfo::type(foundations::types::kArray).error(v.v).message())};
      }
      // The longest row sets the width for all of them.
      width = std::max<uint64_t>(width, v.v.as_array().size());
    }
    uint64_t height = values->size();
    // Dividing the limit avoids the overflow that a product could run into, and gives the same
    // answer for whole numbers. The width is tested first, since rows that are all empty would
    // otherwise divide by zero.
    if (width > 0 && height > kMaxMatrixCells / width) {
      return diag::Diagnostics{diag::SourceDiagnostic::error(args.span, cell_limit_message())};
    }
    rows.reserve(height);
    for (auto& v : *values) {
      // An array nobody else holds gives up its items; a shared one is
      // copied by reference count.
      std::vector<Value> items = std::move(v.v.as_array_mut()).into_vector();
      // Rows shorter than the width are filled with empty content at the end: next to a row of 3,
      // a row of 1 gains 2 cells. Later code can thus take the column count from the first row.
      std::vector<Content> row;
      row.reserve(width);
      for (Value& item : items) row.push_back(std::move(item).display());
      while (row.size() < width) row.push_back(Content::empty());
      rows.push_back(std::move(row));
    }
  } else {
    // There is one row here, so the number of values is already the number of cells.
    if (values->size() > kMaxMatrixCells) {
      return diag::Diagnostics{diag::SourceDiagnostic::error(args.span, cell_limit_message())};
    }
    std::vector<Content> row;
    row.reserve(values->size());
    for (auto& v : *values) row.push_back(std::move(v.v).display());
    // Pushed even when it is empty, so a call without values gives one row of no cells and not a
    // matrix without rows.
    rows.push_back(std::move(row));
  }

  MatElem e;
  // Only arguments that were given are set. A field left unset can still get its value from a set
  // rule or its default.
  if (named->delim) e.delim.set(std::move(*named->delim));
  if (named->align) e.align.set(*named->align);
  if (named->augment) e.augment.set(std::move(*named->augment));
  if (named->row_gap) e.row_gap.set(*named->row_gap);
  if (named->column_gap) e.column_gap.set(*named->column_gap);
  e.rows = std::move(rows);
  return std::move(e).pack();
}

// Reads the same named arguments as the constructor, including the general gap, but turns them
// into styles and has no cells to deal with.
diag::SourceResult<foundations::Styles> set_mat(Engine&, Args& args) {
  auto named = read_mat_named(args);
  if (!named) return std::move(named).error();
  foundations::Styles s;
  using F = MatElem::Field;
  // Skips arguments that were not given, so that a set rule changes only what it names and leaves
  // outer settings in force.
  auto put = [&](F id, auto& v) {
    if (v) foundations::styles::set(s, MatElem::VTABLE, uint8_t(id), std::move(*v));
  };
  put(F::delim, named->delim);
  put(F::align, named->align);
  put(F::augment, named->augment);
  put(F::row_gap, named->row_gap);
  put(F::column_gap, named->column_gap);
  return s;
}

// "gap" only sets the two gaps; it is no field of a matrix.
std::optional<uint8_t> mat_field_id(const foundations::ContentVtable& self, std::string_view name) {
  if (name == "gap") return std::nullopt;
  return foundations::generic_field_id(self, name);
}

}  // namespace

// A matrix supplies its own constructor, set function and field lookup, because its cells arrive
// as rows or loose values and its gap argument is spread over two fields.
LANYX_ELEMENT_DEFINE(MatElem, LANYX_MATH_MAT_FIELDS)
LANYX_ELEMENT_VTABLE(MatElem, .name = "mat", .title = "Matrix", .docs = "A matrix.", .file = __FILE__,
                     .type_name = "MatElem", .field_id = mat_field_id, .construct = construct_mat, .set = set_mat,
                     .capabilities = kMathCaps);
// A vector has a single gap that is a field of its own, so none of the special functions of the
// matrix are named here.
LANYX_ELEMENT_DEFINE(VecElem, LANYX_MATH_VEC_FIELDS)
LANYX_ELEMENT_VTABLE(VecElem, .name = "vec", .title = "Vector", .docs = "A column vector.", .file = __FILE__,
                     .type_name = "VecElem", .capabilities = kMathCaps);
LANYX_ELEMENT_DEFINE(CasesElem, LANYX_MATH_CASES_FIELDS)
LANYX_ELEMENT_VTABLE(CasesElem, .name = "cases", .title = "Cases", .docs = "A case distinction.", .file = __FILE__,
                     .type_name = "CasesElem", .capabilities = kMathCaps);

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {

CastInfo Cast<std::vector<Content>>::input() { return CastInfo::type(types::kArray); }
bool Cast<std::vector<Content>>::castable(const Value& v) { return v.is(Kind::Array); }
// Reads one row of cells. No width or limit is checked here; the constructor of a matrix goes
// through its own path for that.
HintedResult<std::vector<Content>> Cast<std::vector<Content>>::from_value(Value v) {
  if (!v.is(Kind::Array)) return error(v);
  std::vector<Value> items = std::move(v.as_array_mut()).into_vector();
  std::vector<Content> row;
  row.reserve(items.size());
  for (Value& item : items) row.push_back(std::move(item).display());
  return row;
}
// Gives nested arrays, the same shape the constructor accepts. A matrix of one row still yields an
// array within an array.
Value into_value(const std::vector<std::vector<Content>>& rows) {
  Array out;
  for (const auto& row : rows) {
    Array r;
    for (const Content& c : row) r.push_back(Value::content(c));
    out.push_back(Value::array(std::move(r)));
  }
  return Value::array(std::move(out));
}
// The separators come before each entry but the first, so two rows read as [[a, b], [c, d]] and no
// rows as [].
std::string debug_text(const std::vector<std::vector<Content>>& rows) {
  std::string s = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) s += ", ";
    s += "[";
    for (size_t j = 0; j < rows[i].size(); ++j) {
      if (j) s += ", ";
      s += debug_text(rows[i][j]);
    }
    s += "]";
  }
  return s + "]";
}

namespace {
// Shared by symbols and strings, which differ only in the message for a wrong length. A single
// character can still fail afterwards in of_char, with the message of that function.
HintedResult<math::Delimiter> delimiter_of_text(std::string_view t, const char* message) {
  size_t pos = 0;
  // Decoding needs at least one character, so empty text is turned away first.
  if (t.empty()) return HintedString(message);
  char32_t c = str::next_char(t, pos);
  // Counts code points, not visible characters: a letter followed by a combining accent is already
  // two.
  if (pos != t.size()) return HintedString(message);
  return math::Delimiter::of_char(c);
}
}  // namespace

CastInfo Cast<math::Delimiter>::input() {
  return CastInfo::type(types::kNone) + CastInfo::type(types::kSymbol) + CastInfo::type(types::kStr);
}
bool Cast<math::Delimiter>::castable(const Value& v) { return v.is_none() || v.is(Kind::Symbol) || v.is(Kind::Str); }
HintedResult<math::Delimiter> Cast<math::Delimiter>::from_value(Value v) {
  // None is a valid choice and means that this side has no delimiter.
  if (v.is_none()) return math::Delimiter{};
  if (v.is(Kind::Symbol)) {
    // The text is held in a named variable because the view passed on refers to it and must not
    // outlive it.
    Str t = v.as_symbol().get();
    return delimiter_of_text(t.view(), "expected a single-codepoint symbol");
  }
  if (v.is(Kind::Str)) return delimiter_of_text(v.as_str().view(), "expected exactly one character");
  return error(v);
}

CastInfo Cast<math::DelimiterPair>::input() {
  return CastInfo::type(types::kArray) + CastInfo::type(types::kNone) + CastInfo::type(types::kSymbol) +
         CastInfo::type(types::kStr);
}
// Looks only at the kind of value. An array of three passes here and is refused by from_value,
// which knows the count.
bool Cast<math::DelimiterPair>::castable(const Value& v) {
  return v.is(Kind::Array) || Cast<math::Delimiter>::castable(v);
}
HintedResult<math::DelimiterPair> Cast<math::DelimiterPair>::from_value(Value v) {
  if (v.is(Kind::Array)) {
    const Array& a = v.as_array();
    // Checked before the two items are read by index. Each side is then cast by itself, so an
    // array may join unrelated delimiters or leave one side none.
    if (a.size() != 2) return HintedString("expected 2 delimiters, found " + std::to_string(a.size()));
    auto open = Cast<math::Delimiter>::from_value(a[0]);
    if (!open) return std::move(open).error();
    auto close = Cast<math::Delimiter>::from_value(a[1]);
    if (!close) return std::move(close).error();
    return math::DelimiterPair{*open, *close};
  }
  if (Cast<math::Delimiter>::castable(v)) {
    auto d = Cast<math::Delimiter>::from_value(std::move(v));
    if (!d) return std::move(d).error();
    // One value decides both sides: "[" gives [ and ], "]" gives the reversed pair, and none
    // leaves both sides bare.
    return math::DelimiterPair{*d, d->counterpart()};
  }
  return error(v);
}

CastInfo Cast<math::AugmentOffsets>::input() { return CastInfo::type(types::kInt) + CastInfo::type(types::kArray); }
bool Cast<math::AugmentOffsets>::castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Array); }
HintedResult<math::AugmentOffsets> Cast<math::AugmentOffsets>::from_value(Value v) {
  // Compared against both bounds, never negated: the most negative offset
  // has no positive counterpart.
  auto check = [](int64_t n) -> std::optional<HintedString> {
    if (n < -math::kMaxAugmentOffset || n > math::kMaxAugmentOffset) {
      return HintedString("augmentation offset " + std::to_string(n) + " is out of range (at most " +
                          std::to_string(math::kMaxAugmentOffset) + " rows or columns from either end)");
    }
    return std::nullopt;
  };
  if (v.is(Kind::Int)) {
    // The bound checked here is a fixed one. Whether the offset fits the actual matrix is known
    // only when the matrix is resolved.
    if (auto e = check(v.as_int())) return std::move(*e);
    return math::AugmentOffsets(v.as_int());
  }
  if (v.is(Kind::Array)) {
    const Array& a = v.as_array();
    // Tested before the reservation, so the memory set aside is bounded by the limit and not by
    // the script's array. An empty array passes and draws no lines.
    if (a.size() > math::kMaxAugmentLines) {
      return HintedString("an augmentation draws at most " + std::to_string(math::kMaxAugmentLines) +
                          " lines in each direction");
    }
    std::vector<int64_t> out;
    out.reserve(a.size());
    for (const Value& item : a) {
      // The first item that is no integer or lies out of range ends the cast, and no partial list
      // is returned.
      auto n = Cast<int64_t>::from_value(item);
      if (!n) return std::move(n).error();
      if (auto e = check(*n)) return std::move(*e);
      out.push_back(*n);
    }
    return math::AugmentOffsets(std::move(out));
  }
  return error(v);
}

CastInfo Cast<math::Augment<layout::Length>>::input() {
  return CastInfo::type(types::kInt) + CastInfo::type(types::kDict);
}
bool Cast<math::Augment<layout::Length>>::castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Dict); }
HintedResult<math::Augment<layout::Length>> Cast<math::Augment<layout::Length>>::from_value(Value v) {
  math::Augment<layout::Length> out;
  // A bare integer is short for one vertical line: 2 is the same as a dictionary with vline 2. The
  // horizontal lines and the stroke keep their initial values.
  if (v.is(Kind::Int)) {
    auto o = Cast<math::AugmentOffsets>::from_value(std::move(v));
    if (!o) return std::move(o).error();
    out.vline = std::move(*o);
    return out;
  }
  if (!v.is(Kind::Dict)) return error(v);
  // Works on a dictionary of its own, since the entries are taken out of it one after the other.
  Dict d = v.as_dict();
  // Both directions go through the same steps, each key paired with the field it fills. A missing
  // key leaves its field empty, so a dictionary may give one direction alone.
  for (auto [key, slot] : {std::pair{"hline", &out.hline}, std::pair{"vline", &out.vline}}) {
    auto taken = dict::take(d, key);
    if (!taken) continue;
    auto o = Cast<math::AugmentOffsets>::from_value(std::move(*taken));
    if (!o) return std::move(o).error();
    *slot = std::move(*o);
  }
  // Without this key the stroke keeps its initial state; a given one is stored as custom.
  if (auto taken = dict::take(d, "stroke")) {
    auto s = Cast<visualize::Stroke<layout::Length>>::from_value(std::move(*taken));
    if (!s) return std::move(s).error();
    out.stroke = Smart<visualize::Stroke<layout::Length>>::custom(std::move(*s));
  }
  return out;
}

CastInfo Cast<math::OptionalAugment>::input() {
  return CastInfo::type(types::kInt) + CastInfo::type(types::kDict) + CastInfo::type(types::kNone);
}
bool Cast<math::OptionalAugment>::castable(const Value& v) {
  return v.is_none() || Cast<math::Augment<layout::Length>>::castable(v);
}
HintedResult<math::OptionalAugment> Cast<math::OptionalAugment>::from_value(Value v) {
  // An explicit none becomes an empty augmentation, which is a value in its own right and can
  // override an outer one.
  if (v.is_none()) return math::OptionalAugment{};
  // Tested before handing over, so the error for a wrong kind comes from this cast, whose accepted
  // types include none; the inner cast lists only integers and dictionaries.
  if (!castable(v)) return error(v);
  auto a = Cast<math::Augment<layout::Length>>::from_value(std::move(v));
  if (!a) return std::move(a).error();
  return math::OptionalAugment{std::move(*a)};
}

}  // namespace lanyx_library::foundations
