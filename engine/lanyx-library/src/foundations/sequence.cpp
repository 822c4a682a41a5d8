// The sequence and styled elements.
#include "lanyx_library/foundations/sequence.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::foundations {

namespace {

using lanyx_utils::hash::DynSinkOf;
using lanyx_utils::hash::StableHasher;

// Defines two content elements: one holds a list of children, the other a single child with
// styles. Their constructors take arguments, check them and build the payload; the hash, debug and
// repr functions read it back. These functions are reached through the two `ContentVtable`
// constants at the end, which are built together with the field tables. `into_value` turns a child
// list back into a script array.
CastInfo array_input() { return CastInfo::type(types::kArray); }
CastInfo content_input() { return CastInfo::type(types::kContent); }
CastInfo styles_input() { return CastInfo::type(types::kStyles); }

// ---- Sequence.

SourceResult<Content> construct_sequence(Engine&, Args& args) {
  // Taken as a raw `Value` with its span so that a wrong kind, or an item that is not content, can
  // be reported at the argument's position; a bad child gets the span of the whole argument.
  auto item = args.expect<Spanned<Value>>("children");
  if (!item) return diag::fail(std::move(item).error());
  if (!item->v.is(Kind::Array)) return diag::at(item->span, array_input().error(item->v));
  lanyx_utils::SlackVec<Content> children;
  children.reserve(item->v.as_array().size());
  for (const Value& v : item->v.as_array()) {
    auto c = Cast<Content>::from_value(v);
    if (!c) return diag::at(item->span, c.error());
    children.push_back(std::move(*c));
  }
  return Content::make(SequenceElem{std::move(children)});
}

u128 hash_sequence(const content_detail::Header* box) {
  // The cast is unchecked: `box` must hold a `SequenceElem`, which is true as long as this
  // function is installed only in that element's vtable.
  const auto& e = static_cast<const content_detail::Inner<SequenceElem>*>(box)->payload;
  StableHasher h;
  DynSinkOf<StableHasher> sink(h);
  // The count goes in ahead of the children, so lists of different lengths never feed the same
  // stream.
  sink.write_usize(e.children.size());
  for (const Content& c : e.children) c.hash_dyn(sink);
  return h.finish128();
}

Str repr_sequence(const Content& c) {
  const auto& children = c.payload<SequenceElem>().children;
  if (children.empty()) return Str("[]");
  std::vector<std::string> parts;
  parts.reserve(children.size());
  for (const Content& child : children) parts.push_back(child.repr().to_string());
  return Str("sequence" + pretty_array_like(parts, false));
}

// Two children a and b give `Sequence [a, b]`, or in pretty form one child per line, each indented
// by four spaces and followed by a comma. An empty list prints as `Sequence []` in both forms.
std::string debug_sequence(const Content& c, bool pretty) {
  const auto& children = c.payload<SequenceElem>().children;
  std::string out = "Sequence [";
  if (pretty && !children.empty()) {
    out += "\n";
    for (const Content& child : children) {
      std::string text = child.debug(true);
      std::string indented = "    ";
      for (char ch : text) {
        indented += ch;
        // Lines inside a child's own text are indented as well, so nested sequences shift by four
        // more spaces per level.
        if (ch == '\n') indented += "    ";
      }
      out += indented + ",\n";
    }
    return out + "]";
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (i) out += ", ";
    out += children[i].debug();
  }
  return out + "]";
}

// `constinit` forces initialization at compile time, so other static initializers can read the
// table whatever order they run in.
constinit const std::array<FieldVtable, 1> kSequenceFields{{elem_impl::field_vtable<
    elem_impl::RequiredOps<SequenceElem, lanyx_utils::SlackVec<Content>, &SequenceElem::children>>(
    {"children", "The elements.", __FILE__, "SequenceElem::children"}, true, false, true, false, false,
    &array_input, nullptr)}};

// ---- Styled.

SourceResult<Content> construct_styled(Engine&, Args& args) {
  // Read in this order, so when both arguments are missing the error is the one for `child`.
  auto child = args.expect<Content>("child");
  if (!child) return diag::fail(std::move(child).error());
  auto item = args.expect<Spanned<Value>>("styles");
  if (!item) return diag::fail(std::move(item).error());
  if (!item->v.is(Kind::Styles)) return diag::at(item->span, styles_input().error(item->v));
  return Content::make(StyledElem{std::move(*child), item->v.as_styles()});
}

// Feeds the child, then the number of entries, then each entry's 128-bit hash in list order, so
// the same styles in another order give another hash.
u128 hash_styled(const content_detail::Header* box) {
  const auto& e = static_cast<const content_detail::Inner<StyledElem>*>(box)->payload;
  StableHasher h;
  DynSinkOf<StableHasher> sink(h);
  e.child.hash_dyn(sink);
  auto entries = styles::entries(e.styles);
  sink.write_usize(entries.size());
  for (const auto& entry : entries) sink.write_u128(entry.hash());
  return h.finish128();
}

bool eq_styled(const Content& a, const Content& b) {
  return a.payload<StyledElem>().child == b.payload<StyledElem>().child;
}

Str repr_styled(const Content& c) {
  return Str("styled(child: " + c.payload<StyledElem>().child.repr().to_string() + ", ..)");
}

// Prints one `#` entry per style, each ended by a newline, then the child. `pretty` reaches only
// the child; the style entries look the same in both forms.
std::string debug_styled(const Content& c, bool pretty) {
  const auto& e = c.payload<StyledElem>();
  std::string out;
  for (const auto& entry : styles::entries(e.styles)) {
    out += "#";
    out += entry->debug();
    out += "\n";
  }
  return out + e.child.debug(pretty);
}

constinit const std::array<FieldVtable, 2> kStyledFields{{
    elem_impl::field_vtable<elem_impl::RequiredOps<StyledElem, Content, &StyledElem::child>>(
        {"child", "The content.", __FILE__, "StyledElem::child"}, true, false, true, false, false, &content_input,
        nullptr),
    elem_impl::field_vtable<elem_impl::RequiredOps<StyledElem, Styles, &StyledElem::styles>>(
        {"styles", "The styles.", __FILE__, "StyledElem::styles"}, true, false, true, false, false, &styles_input,
        nullptr),
}};

}  // namespace

// Gives an array that `construct_sequence` accepts again: each item is already content.
Value into_value(const lanyx_utils::SlackVec<Content>& children) {
  Array a;
  a.reserve(children.size());
  for (const Content& c : children) a.push_back(Value::content(c));
  return Value::array(std::move(a));
}

constinit const ContentVtable SequenceElem::VTABLE = elem_impl::with_generics<SequenceElem>(
    kSequenceFields, ContentVtable{.name = "sequence",
                                   .title = "Sequence",
                                   .docs = "A sequence of content.",
                                   .file = __FILE__,
                                   .type_name = "SequenceElem",
                                   .construct = &construct_sequence,
                                   .set = &set_nothing,
                                   .hash = &hash_sequence,
                                   .debug = &debug_sequence,
                                   .repr = &repr_sequence});

// Designated initializers have to follow the member order of `ContentVtable`, so `.eq` stays
// between `.debug` and `.repr`.
constinit const ContentVtable StyledElem::VTABLE = elem_impl::with_generics<StyledElem>(
    kStyledFields, ContentVtable{.name = "styled",
                                 .title = "Styled",
                                 .docs = "Content alongside styles.",
                                 .file = __FILE__,
                                 .type_name = "StyledElem",
                                 .construct = &construct_styled,
                                 .set = &set_nothing,
                                 .hash = &hash_styled,
                                 .debug = &debug_styled,
                                 .eq = &eq_styled,
                                 .repr = &repr_styled});

}  // namespace lanyx_library::foundations
