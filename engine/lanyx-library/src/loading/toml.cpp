// TOML: toml++ reads (its tables are sorted, so the document order of keys is
// rebuilt from the source positions it keeps); our own writer keeps the
// dictionary's order, which toml++'s sorted tables cannot.
#include <toml++/toml.h>

#include <algorithm>
#include <cmath>

#include "common.hpp"
#include "lanyx_library/foundations/element.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using foundations::Kind;
using lanyx_utils::Str;

// Pads to at least two digits, so 7 gives "07"; a longer number passes through whole and is not
// cut.
std::string two(unsigned v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}
std::string date_text(const toml::date& d) {
  std::string y = std::to_string(d.year);
  while (y.size() < 4) y = "0" + y;
  return y + "-" + two(d.month) + "-" + two(d.day);
}
// The seconds are written even when they are zero, so 7:05 becomes "07:05:00".
std::string time_text(const toml::time& t) {
  std::string s = two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
  // The fraction is padded to nine digits first, because its place value depends on the leading
  // zeros: 1000000 ns becomes "001000000" and then ".001". Only a nonzero count gets here, so the
  // loop that strips trailing zeros meets a nonzero digit and stops before the string is empty.
  if (t.nanosecond) {
    std::string f = std::to_string(t.nanosecond);
    while (f.size() < 9) f = "0" + f;
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s;
}
std::string date_time_text(const toml::date_time& dt) {
  std::string s = date_text(dt.date) + "T" + time_text(dt.time);
  // A local date-time has no offset and gets no suffix, which keeps it distinct from UTC, written
  // "Z".
  if (dt.offset) {
    int m = dt.offset->minutes;
    if (m == 0) {
      s += "Z";
    } else {
      // The sign is taken before the division, since an offset such as -30 has zero whole hours
      // and would lose it. For -90 the steps give "-", then 90 / 60 = 1 and 90 % 60 = 30, so
      // "-01:30".
      s += m < 0 ? "-" : "+";
      m = std::abs(m);
      s += two(unsigned(m / 60)) + ":" + two(unsigned(m % 60));
    }
  }
  return s;
}

// The one-entry table a date or time stands as before the map rule.
Value datetime_value(std::string text) {
  Dict d;
  d.insert(Str("$__toml_private_datetime"), Value::str(Str(text)));
  return finish_map(std::move(d));
}

// Walks the parsed toml++ tree into values, with node and table calling each other. A failure does
// not unwind the walk: it leaves an empty value in place and sets `error`, so a result counts only
// after the caller has found `error` unset.
struct Convert {
  std::optional<std::string> error;

  Value node(const toml::node& n, size_t depth) {
    // The depth grows by one for each array or table entered, while table hands its own depth on
    // unchanged to its entries. Values directly under the root therefore stand at depth 0, and the
    // items of an array there at depth 1.
    if (depth > kTomlDepth) {
      if (!error) error = "recursion limit exceeded";
      return {};
    }
    switch (n.type()) {
      case toml::node_type::string: return Value::str(Str(n.as_string()->get()));
      case toml::node_type::integer: return Value::integer(n.as_integer()->get());
      case toml::node_type::floating_point: return Value::float_(n.as_floating_point()->get());
      case toml::node_type::boolean: return Value::boolean(n.as_boolean()->get());
      case toml::node_type::date: return datetime_value(date_text(n.as_date()->get()));
      case toml::node_type::time: return datetime_value(time_text(n.as_time()->get()));
      case toml::node_type::date_time: return datetime_value(date_time_text(n.as_date_time()->get()));
      case toml::node_type::array: {
        Array items;
        for (const toml::node& item : *n.as_array()) items.push_back(node(item, depth + 1));
        return Value::array(std::move(items));
      }
      case toml::node_type::table: return finish_map(table(*n.as_table(), depth + 1));
      default: return {};
    }
  }

  // The table's entries in the order their keys stand in the document.
  Dict table(const toml::table& t, size_t depth) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [k, v] : t) entries.emplace_back(&k, &v);
    // Iterating a toml++ table gives the keys sorted by name, so `b = 1` followed by `a = 2`
    // arrives as a, b and is put back to b, a here. The column decides between keys on one line,
    // as in an inline table. The pointers stay valid because the parsed tree is not changed during
    // the walk.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      const auto& pa = a.first->source().begin;
      const auto& pb = b.first->source().begin;
      return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
    });
    Dict d;
    for (auto& [k, v] : entries) d.insert(Str(k->str()), node(*v, depth));
    return d;
  }
};

// The byte offset of a 1-based line and character column.
size_t offset_of(std::string_view text, size_t line, size_t col) {
  size_t i = 0;
  for (size_t l = 1; l < line && i < text.size(); ++i)
    if (text[i] == '\n') ++l;
  for (size_t c = 1; c < col && i < text.size() && text[i] != '\n'; ++c) {
    ++i;
    while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

}  // namespace

// Checks the encoding, parses, then rebuilds the root in document order. Syntax errors arrive as
// toml++ exceptions and leave as a LoadError with a byte range; an error from Convert has no
// position to give.
DecodeResult<Dict> toml_decode(std::span<const uint8_t> data) {
  if (auto bad = utf8_error(data)) return diag::fail(std::move(*bad));
  std::string_view text = as_text(data);
  try {
    toml::table root = toml::parse(text);
    Convert c;
    Dict d = c.table(root, 0);
    // This check must come before the return, since after a depth error `d` still holds a partly
    // converted tree.
    if (c.error) return diag::fail(LoadError{"failed to parse TOML (" + *c.error + ")", TextPos::none(), {}});
    return d;
  } catch (const toml::parse_error& e) {
    const auto& begin = e.source().begin;
    const auto& end = e.source().end;
    std::string message = "failed to parse TOML (" + std::string(e.description()) + ")";
    // A source position converts to false when toml++ has no line and column for it, and the error
    // then goes out without a range.
    if (!begin) return diag::fail(LoadError{std::move(message), TextPos::none(), {}});
    size_t start = offset_of(text, begin.line, begin.column);
    // The maximum keeps the end from falling before the start; with no end position the range is
    // empty and only marks the start.
    size_t stop = end ? std::max(start, offset_of(text, end.line, end.column)) : start;
    return diag::fail(LoadError{std::move(message), TextPos::range(start, stop), {}});
  }
}

namespace {

void key_text(std::string& out, std::string_view k) {
  // An empty key has to be quoted, as has one with a dot: written bare, `a.b` would be read as key
  // b inside table a.
  bool bare = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  if (bare) out += k;
  else quoted_string(out, k, true);
}

bool is_table(const Value& v) { return v.is(Kind::Dict) || v.is(Kind::Content); }
bool is_table_array(const Value& v) {
  // An empty array is not an array of tables. It would print no `[[...]]` header at all and so
  // vanish from the output; as a plain value it is written `[]`.
  if (!v.is(Kind::Array) || v.as_array().size() == 0) return false;
  const auto& a = v.as_array();
  return std::all_of(a.begin(), a.end(), is_table);
}

// A table-like value's entries: a dictionary's, or "func" and content fields.
Dict entries_of(const Value& v) {
  if (v.is(Kind::Dict)) return v.as_dict();
  const auto& c = v.as_content();
  Dict d;
  d.insert(Str("func"), Value::str(Str(c.elem().name())));
  for (const auto& e : foundations::content::fields(c)) d.insert(e.key, e.value);
  return d;
}

// Writes a dictionary in two forms: table produces sections with headers, and value produces
// everything that stands to the right of an equals sign. Both stop at the first error, which
// leaves `out` cut off in the middle, so `error` has to be looked at before `out` is used.
class TomlWriter {
 public:
  explicit TomlWriter(bool pretty) : pretty_(pretty) {}
  std::string out;
  std::optional<std::string> error;

  void document(const Dict& d) { table(d, "", false, 0); }

 private:
  bool pretty_;

  bool deep(size_t depth) {
    if (depth <= kEncodeDepth) return false;
    if (!error) error = kEncodeDepthMessage;
    return true;
  }

  // A value by the value rule (`in_array`: none is an error) or by the
  // map-value rule (the caller leaves none out).
  void value(const Value& v, size_t depth, size_t indent) {
    if (error || deep(depth)) return;
    switch (v.kind()) {
      case Kind::None: error = "unsupported None value"; return;
      case Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
      case Kind::Int: out += std::to_string(v.as_int()); return;
      case Kind::Float: {
        double f = v.as_float();
        if (std::isnan(f)) out += "nan";
        else if (std::isinf(f)) out += f > 0 ? "inf" : "-inf";
        else out += json_float(f);
        return;
      }
      case Kind::Str: quoted_string(out, v.as_str().view(), true); return;
      case Kind::Symbol: quoted_string(out, v.as_symbol().get().view(), true); return;
      case Kind::Array: {
        const auto& a = v.as_array();
        out += '[';
        bool first = true;
        for (const Value& item : a) {
          // In pretty mode each item starts its own line, so the comma needs no space after it.
          // With the trailing comma below, [1, 2] at indent 0 becomes "[", "    1,", "    2,", "]"
          // on four lines, while an empty array stays "[]".
          if (!first) out += pretty_ ? "," : ", ";
          first = false;
          if (pretty_) {
            out += '\n';
            out.append((indent + 1) * 4, ' ');
          }
          value(item, depth + 1, indent + 1);
          if (error) return;
        }
        if (pretty_ && a.size()) {
          out += ",\n";
          out.append(indent * 4, ' ');
        }
        out += ']';
        return;
      }
      case Kind::Dict:
      case Kind::Content: {
        Dict d = entries_of(v);
        out += '{';
        bool first = true;
        for (const auto& e : d) {
          // TOML has no null, so such an entry is dropped. `first` changes only for entries really
          // written, so a dropped one leaves no stray comma, and a dictionary of nothing but none
          // values ends as "{}".
          if (e.value.is_none()) continue;
          out += first ? " " : ", ";
          first = false;
          key_text(out, e.key.view());
          out += " = ";
          // The indent is passed on unchanged because the entry stays on the current line; an
          // array inside it indents relative to that line.
          value(e.value, depth + 1, indent);
          if (error) return;
        }
        out += first ? "}" : " }";
        return;
      }
      default: quoted_string(out, v.repr().view(), true); return;
    }
  }

  void header(const std::string& path, bool array) {
    // A blank line separates sections, but none is put at the very start of the output.
    if (!out.empty()) out += '\n';
    out += array ? "[[" : "[";
    out += path;
    out += array ? "]]\n" : "]\n";
  }

  void table(const Dict& d, const std::string& path, bool array_item, size_t depth) {
    if (error || deep(depth)) return;
    bool has_plain = false;
    for (const auto& e : d) has_plain |= !e.value.is_none() && !is_table(e.value) && !is_table_array(e.value);
    // A table's own header is needed when it holds plain keys, is an item of
    // an array of tables, or is empty (so that it exists at all).
    bool has_sub = std::any_of(d.begin(), d.end(), [](const auto& e) { return is_table(e.value) || is_table_array(e.value); });
    // A table that holds only subtables needs no header, as theirs imply it: {a: {b: {x: 1}}}
    // prints `[a.b]` and no `[a]`. The root has an empty path and never gets one.
    if (!path.empty() && (has_plain || array_item || !has_sub)) header(path, array_item);
    // Plain keys go out before any subtable, because in TOML a key belongs to the last header
    // above it. {a: {x: 1}, b: 2} is written as `b = 2` and then `[a]` with `x = 1`; in dictionary
    // order b would land inside a.
    for (const auto& e : d) {
      if (e.value.is_none() || is_table(e.value) || is_table_array(e.value)) continue;
      key_text(out, e.key.view());
      out += " = ";
      value(e.value, depth + 1, 0);
      out += '\n';
      if (error) return;
    }
    for (const auto& e : d) {
      std::string sub = path;
      if (!sub.empty()) sub += '.';
      // Each part of the path is quoted by itself, so key "b.c" under a gives `a."b.c"`, which
      // remains two levels.
      key_text(sub, e.key.view());
      if (is_table(e.value)) {
        table(entries_of(e.value), sub, false, depth + 1);
      } else if (is_table_array(e.value)) {
        // Every item repeats the same `[[path]]` header. Subtables of an item are written straight
        // after it, before the next header, since TOML attaches them to the latest item.
        for (const Value& item : e.value.as_array()) table(entries_of(item), sub, true, depth + 1);
      }
      if (error) return;
    }
  }
};

}  // namespace

diag::StrResult<std::string> toml_encode(const Dict& value, bool pretty) {
  TomlWriter w(pretty);
  w.document(value);
  if (w.error) return diag::fail_message(*w.error);
  return std::move(w.out);
}

}  // namespace lanyx_library::loading
