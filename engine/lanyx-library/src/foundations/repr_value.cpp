// The representation and debug text of every kind of value.
#include <cmath>

#include <fmt/format.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "repr_lines.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {
namespace {



// Turns a value into text in two forms: the representation and the debug text. In both, one
// function handles the kinds that hold no other values in a single switch, while arrays,
// dictionaries and arguments go through an explicit stack of frames in the member function. The
// representation is built bottom-up: finished child texts collect in a frame until its collection
// can be assembled. The debug text is instead appended to one string as the walk proceeds, so
// separators and closing brackets have to be written at the right moment.
std::string label_repr(Label l) {
  auto text = l.resolve();
  // The text stays in a local because t is only a view of its characters.
  std::string_view t = text.as_str();
  // A label literal needs identifier characters and - . : only.
  bool literal = !t.empty();
  // The unsigned type matters: std::isalnum is undefined for negative arguments, and the 0x80 test
  // would fail for a signed char. Bytes from 0x80 up pass, so names with non-ASCII UTF-8 letters
  // stay literals. For example, fig:one gives <fig:one>, while a name with a space or an empty
  // name takes the label(...) form.
  for (unsigned char c : t) {
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80)) literal = false;
  }
  if (literal) return "<" + std::string(t) + ">";
  return "label(" + repr_str(t) + ")";
}

// Reprs of leaves; collections are assembled by the work list below.
std::string leaf_repr(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return "none";
    case Kind::Auto: return "auto";
    case Kind::Bool: return v.as_bool() ? "true" : "false";
    case Kind::Int: return std::to_string(v.as_int());
    case Kind::Float: return format_float(v.as_float(), std::nullopt, true, "");
    case Kind::Length: return layout::repr(v.as_length());
    case Kind::Angle: return layout::repr(v.as_angle());
    case Kind::Ratio: return layout::repr(v.as_ratio());
    case Kind::Relative: return layout::repr(v.as_relative());
    case Kind::Fraction: return layout::repr(v.as_fraction());
    case Kind::Color: return v.as_color().repr();
    case Kind::Gradient: return v.as_gradient().data->repr();
    case Kind::Tiling: return v.as_tiling().data->repr();
    case Kind::Symbol: return v.as_symbol().repr();
    case Kind::Version: {
      std::vector<std::string> parts;
      for (uint32_t c : v.as_version()) parts.push_back(std::to_string(c));
      return "version" + pretty_array_like(parts, false);
    }
    case Kind::Str: return repr_str(v.as_str().view());
    // Only the length is shown, so three bytes give bytes(3) whatever they contain.
    case Kind::Bytes: return "bytes(" + std::to_string(v.as_bytes().view().size()) + ")";
    case Kind::Label: return label_repr(v.as_label());
    case Kind::Datetime: return datetime::repr(v.as_datetime());
    case Kind::Decimal: return "decimal(" + repr_str(v.as_decimal().digits()) + ")";
    case Kind::Duration: return duration::repr(v.as_duration());
    case Kind::Styles: return "styles(..)";
    case Kind::Content: return v.as_content().repr().to_string();
    case Kind::Func: {
      const Func& f = v.as_func();
      // This test comes before the name lookup, so a With function prints as (..) => .. even if
      // name() would return something for it.
      if (f.kind() == Func::Kind::With) return "(..) => ..";
      auto name = f.name();
      return name ? std::string(*name) : "(..) => ..";
    }
    case Kind::Type: {
      Type t = v.as_type();
      // The types of auto and none are written as calls to type, unlike the others, which print
      // their plain name.
      if (t == Type(&types::kAuto)) return "type(auto)";
      if (t == Type(&types::kNone)) return "type(none)";
      return std::string(t.name());
    }
    case Kind::Module: {
      return v.as_module().repr();
    }
    case Kind::Dyn: return v.as_dyn()->repr().to_string();
    // Collections land here and yield an empty text, so callers must test is_collection first, as
    // Value::repr does.
    default: return "";
  }
}

// Has to agree with the kinds handled in repr_children and assemble. A kind added here alone would
// get no children and come out as the empty leaf text.
bool is_collection(const Value& v) {
  return v.is(Kind::Array) || v.is(Kind::Dict) || v.is(Kind::Args);
}

// The children whose reprs a collection's repr is built from, in order.
std::vector<const Value*> repr_children(const Value& v) {
  // The pointers refer to values inside v, so v must stay alive and unchanged while they are in
  // use.
  std::vector<const Value*> out;
  switch (v.kind()) {
    case Kind::Array: {
      size_t n = v.as_array().size();
      // At most 40 items are taken, which bounds the work on long arrays. The same limit is
      // repeated in assemble, and the two must change together.
      for (size_t i = 0; i < n && i < 40; ++i) out.push_back(&v.as_array()[i]);
      break;
    }
    case Kind::Dict: {
      size_t i = 0;
      for (const auto& e : v.as_dict()) {
        // The counter is compared before it is raised, so exactly the first 40 pairs are taken, in
        // the order in which assemble walks them again.
        if (i++ >= 40) break;
        out.push_back(&e.value);
      }
      break;
    }
    case Kind::Args:
      // Arguments have no limit of 40, and assemble counts on one child for each of them.
      for (const Arg& a : v.as_args().items) out.push_back(&a.value);
      break;
    default:
      break;
  }
  return out;
}

// Joins the finished child texts of one collection. kids must match what repr_children returned
// for the same value, in number and order, because keys and argument names are attached by index.
ReprLines assemble(const Value& v, std::vector<ReprLines> kids) {
  switch (v.kind()) {
    case Kind::Array: {
      size_t n = v.as_array().size();
      // The note becomes an extra last entry: an array of 45 items gets its first 40 and then "..
      // (5 items omitted)".
      if (n > 40) kids.push_back(ReprLines::from(".. (" + std::to_string(n - 40) + " items omitted)"));
      // The flag depends on the full length n, not on the number of kids, and is true only for an
      // array of exactly one item.
      return pretty_array_lines(std::move(kids), n == 1);
    }
    case Kind::Dict: {
      const Dict& d = v.as_dict();
      // An empty dictionary needs its own spelling, since an empty pair of parentheses would not
      // tell it from an empty array.
      if (d.empty()) return ReprLines::from("(:)");
      size_t i = 0;
      for (const auto& e : d) {
        // Stops where repr_children stopped; going on would index past the end of kids.
        if (i >= 40) break;
        std::string_view k = e.key.view();
        bool ident = str::is_ident(k);
        // A key that is an identifier is written bare and any other goes through repr_str, so the
        // key of a pair can be told from its value.
        kids[i].prepend((ident ? std::string(k) : repr_str(k)) + ": ");
        ++i;
      }
      if (d.size() > 40) kids.push_back(ReprLines::from(".. (" + std::to_string(d.size() - 40) + " pairs omitted)"));
      return pretty_array_lines(std::move(kids), false);
    }
    case Kind::Args: {
      size_t i = 0;
      for (const Arg& a : v.as_args().items) {
        if (a.name) kids[i].prepend(a.name->to_string() + ": ");
        // The index advances for unnamed arguments too, which keeps later names on their own
        // values.
        ++i;
      }
      ReprLines out = pretty_array_lines(std::move(kids), false);
      out.prepend("arguments");
      return out;
    }
    default:
      return ReprLines::from(leaf_repr(v));
  }
}

}  // namespace

// Post-order over an explicit stack, so nesting of any depth is safe.
Str Value::repr() const {
  if (!is_collection(*this)) return Str(leaf_repr(*this));
  struct Frame {
    const Value* v;
    std::vector<const Value*> kids;
    // Texts of the children finished so far. Its size doubles as the index of the next child to
    // visit, so each visit must add exactly one entry.
    std::vector<ReprLines> done;
  };
  std::vector<Frame> stack;
  stack.push_back({this, repr_children(*this), {}});
  ReprLines result;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.done.size() < top.kids.size()) {
      const Value* next = top.kids[top.done.size()];
      if (is_collection(*next)) {
        // The push may move the frames, leaving top dangling, so nothing may use top after it. The
        // parent's done list grows only when the child's frame is popped.
        stack.push_back({next, repr_children(*next), {}});
      } else {
        top.done.push_back(ReprLines::from(leaf_repr(*next)));
      }
      continue;
    }
    // Assembling comes before the pop because top refers into the stack. For ((1, 2), 3), the
    // inner array is assembled first and handed to the outer frame, which then visits 3 and is
    // assembled last.
    ReprLines text = assemble(*top.v, std::move(top.done));
    stack.pop_back();
    if (stack.empty()) {
      result = std::move(text);
    } else {
      stack.back().done.push_back(std::move(text));
    }
  }
  return Str(result.flatten());
}

namespace {
// Joins finished entry texts between two brackets. The entries 1 and 2 give [1, 2] in the plain
// form; the pretty form puts each on its own line, indented by four spaces and followed by a
// comma, the last one included.
std::string join_debug(const std::vector<std::string>& entries, const char* open, const char* close, bool pretty) {
  if (entries.empty()) return std::string(open) + close;
  if (pretty) {
    std::string out = std::string(open) + "\n";
    for (const auto& e : entries) {
      std::string ind = "    ";
      for (char c : e) {
        ind.push_back(c);
        // Lines inside an entry are indented as well, so an entry that already spans several lines
        // keeps its inner layout one level deeper.
        if (c == '\n') ind += "    ";
      }
      out += ind + ",\n";
    }
    return out + close;
  }
  std::string out = open;
  for (size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + entries[i];
  return out + close;
}

// The debug text of a value that holds no values (collections are written by
// `Value::debug`'s work list).
std::string leaf_debug(const Value& v, bool pretty) {
  switch (v.kind()) {
    case Kind::None: return "None";
    case Kind::Auto: return "Auto";
    case Kind::Bool: return v.as_bool() ? "true" : "false";
    case Kind::Int: return std::to_string(v.as_int());
    // Infinities and NaN do not go to debug_float but are written as in the representation.
    case Kind::Float: return std::isfinite(v.as_float()) ? debug_float(v.as_float()) : format_float(v.as_float(), std::nullopt, true, "");
    case Kind::Length: return layout::debug(v.as_length());
    case Kind::Relative: return layout::debug(v.as_relative());
    case Kind::Angle: return layout::debug(v.as_angle());
    case Kind::Ratio: return layout::debug(v.as_ratio());
    case Kind::Fraction: return layout::debug(v.as_fraction());
    case Kind::Color: return v.as_color().debug();
    case Kind::Gradient: return v.as_gradient().data->debug();
    case Kind::Tiling: return "Tiling(" + v.as_tiling().data->debug() + ")";
    case Kind::Symbol: return "Symbol(" + repr_str(v.as_symbol().get().view()) + ")";
    case Kind::Label: return "Label(" + std::string(v.as_label().resolve().as_str()) + ")";
    case Kind::Version: {
      std::vector<std::string> e;
      for (uint32_t c : v.as_version()) e.push_back(std::to_string(c));
      return "Version(" + join_debug(e, "[", "]", pretty) + ")";
    }
    case Kind::Str: return repr_str(v.as_str().view());
    case Kind::Bytes: return "Bytes(" + std::to_string(v.as_bytes().view().size()) + ")";
    case Kind::Datetime: {
      const char* k = v.as_datetime().kind == Datetime::Kind::Date ? "Date" : v.as_datetime().kind == Datetime::Kind::Time ? "Time" : "Datetime";
      return std::string(k) + "(" + datetime::repr(v.as_datetime()) + ")";
    }
    case Kind::Decimal: return "Decimal(" + v.as_decimal().display() + ")";
    case Kind::Duration:
      return "Duration { seconds: " + std::to_string(v.as_duration().seconds) +
             ", nanoseconds: " + std::to_string(v.as_duration().nanos) + " }";
    // Content is not a collection, so this call goes straight to leaf_repr and does not start a
    // walk.
    case Kind::Content: return v.repr().to_string();
    case Kind::Styles: {
      return styles::debug(v.as_styles(), pretty);
    }
    case Kind::Func: {
      auto name = v.as_func().name();
      return "Func(" + std::string(name ? *name : "..") + ")";
    }
    // These kinds are opened by Value::debug and would give an empty text here. Listing them
    // without a default lets a compiler warn about a kind that was forgotten.
    case Kind::Array: case Kind::Dict: case Kind::Args: break;
    case Kind::Type: return "Type(" + std::string(v.as_type().long_name()) + ")";
    case Kind::Module:
      return "Module { name: " + (v.as_module().name() ? repr_str(*v.as_module().name()) : std::string("None")) +
             ", scope: .., content: .. }";
    case Kind::Dyn: return v.as_dyn()->debug();
  }
  return "";
}
}  // namespace

// Written straight into one text from an explicit stack, so nesting of any
// depth is safe and the cost is linear in the text. In the pretty form every
// line break inside an entry is indented four spaces per enclosing list.
std::string Value::debug(bool pretty) const {
  struct Entry {
    std::string prefix;
    const Value* value;
  };
  struct Frame {
    std::vector<Entry> entries;
    // Index of the entry to write next; zero also means that no separator is due yet.
    size_t next = 0;
    const char* close;
  };
  std::string out;
  std::vector<Frame> stack;
  auto newline = [&](size_t level) {
    out.push_back('\n');
    out.append(4 * level, ' ');
  };
  // A leaf's own line breaks take the indentation of the lists around it.
  auto write_leaf = [&](const Value& v) {
    std::string text = leaf_debug(v, pretty);
    // At the top level there is no enclosing list, so the text is appended unchanged.
    if (!pretty || stack.empty()) {
      out += text;
      return;
    }
    for (char c : text) {
      if (c == '\n') newline(stack.size());
      else out.push_back(c);
    }
  };
  // Writes a leaf completely, or writes the opening bracket of a collection and pushes a frame for
  // its entries. The main loop does the rest, so this does not recurse.
  auto open = [&](const Value& v) {
    Frame f;
    switch (v.kind()) {
      case Kind::Array:
        for (const Value& item : v.as_array()) f.entries.push_back({"", &item});
        out += "[";
        f.close = "]";
        break;
      case Kind::Dict:
        for (const auto& en : v.as_dict()) f.entries.push_back({repr_str(en.key.view()) + ": ", &en.value});
        out += "{";
        f.close = "}";
        break;
      case Kind::Args:
        for (const Arg& a : v.as_args().items) f.entries.push_back({a.name ? repr_str(a.name->view()) + ": " : "", &a.value});
        out += "[";
        f.close = "]";
        break;
      default:
        write_leaf(v);
        return;
    }
    // An empty collection is closed at once and gets no frame. Each frame on the stack therefore
    // has at least one entry, which is why the closing step can write a trailing comma without
    // checking.
    if (f.entries.empty()) {
      out += f.close;
      return;
    }
    stack.push_back(std::move(f));
    // The frame is already pushed, so the size of the stack is the level of its entries.
    if (pretty) newline(stack.size());
  };
  open(*this);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      const char* close = top.close;
      // The pop comes before the line break so that the closing bracket is indented like the line
      // that opened it. Pretty output for an array of 1 and 2 is a bracket, the two numbers each
      // on an indented line ending in a comma, and a bracket at the margin.
      stack.pop_back();
      if (pretty) {
        out += ",";
        newline(stack.size());
      }
      out += close;
      continue;
    }
    if (top.next > 0) {
      if (pretty) {
        out += ",";
        newline(stack.size());
      } else {
        out += ", ";
      }
    }
    // The index moves on before open runs, because open may push a frame and invalidate top. The
    // entry itself stays valid, as moving a frame's vector does not move its elements.
    const Entry& e = top.entries[top.next++];
    out += e.prefix;
    open(*e.value);
  }
  return out;
}

}  // namespace lanyx_library::foundations
