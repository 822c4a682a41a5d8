// YAML through libyaml: its event parser keeps the scalar styles, tags,
// anchors and positions that the value rules need; its emitter writes.
#include <yaml.h>

#include <cmath>
#include <map>

#include "common.hpp"
#include "lanyx_base/number_text.hpp"
#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using lanyx_utils::Str;
using i128 = __int128;
using u128 = unsigned __int128;

// libyaml expands the `!!` shorthand to this prefix, so `!!int` arrives as the prefix followed by
// "int".
constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// The empty text is not on this list; resolve_plain treats it as null on its own, while a `!!null`
// tag on empty text is refused.
bool is_null_text(std::string_view s) { return s == "~" || s == "null" || s == "Null" || s == "NULL"; }
std::optional<bool> bool_text(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}
bool all_digits(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    // The 99 is above any base used here, so a character that is no digit fails the same
    // comparison as a digit too large for the base, such as 8 in octal.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= base) return false;
  }
  return true;
}
// Decimal digits with a leading zero and more after it, with an optional sign.
bool leading_zero_digits(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // True for "007" and "-01". "0" is too short, and "0.5" and "0x1F" contain characters that are
  // not decimal digits.
  return s.size() > 1 && s[0] == '0' && all_digits(s, 10);
}

// The integer a text spells: a value in the 128-bit range, or a float for a
// decimal text beyond it; nothing for a text that is no integer.
std::optional<Value> int_text(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The length test asks for at least one digit after the prefix, so a bare "0x" falls to the
  // branch below and is no integer. The sign is already gone, which lets "-0x1F" be read as -31.
  // The branch below also turns away "0.5", which float_text picks up later.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    return std::nullopt;
  }
  if (!all_digits(s, base)) return std::nullopt;
  u128 mag = 0;
  constexpr u128 kMax = ~u128(0);
  for (char c : s) {
    // Setting bit 0x20 turns an upper-case letter into lower case, so both 'F' and 'f' give 15.
    // all_digits has already ruled out everything else.
    unsigned d = c >= '0' && c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    // Dividing the limit tests the next step before it is taken; multiplying first would wrap
    // around and could look like a small number.
    if (mag > (kMax - d) / unsigned(base)) return std::nullopt;  // beyond 128 bits
    mag = mag * unsigned(base) + d;
  }
  if (!negative) {
    // 9223372036854775807 is the last value kept as an integer; one more gives a float.
    if (mag <= u128(std::numeric_limits<int64_t>::max())) return Value::integer(int64_t(mag));
    return Value::float_(double(mag));
  }
  if (mag > (u128(1) << 127)) return std::nullopt;
  // Negating through mag - 1 reaches the lowest value, since 2^127 itself does not fit in a signed
  // 128-bit number but 2^127 - 1 does. For "-0" the subtraction wraps to all ones, which converts
  // to -1, and -(-1) - 1 gives 0.
  i128 v = -i128(mag - 1) - 1;
  if (v >= std::numeric_limits<int64_t>::min()) return Value::integer(int64_t(v));
  return Value::float_(double(v));
}

std::optional<double> float_text(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") return negative ? -INFINITY : INFINITY;
  // This compares the whole text and not the part after the sign, so ".nan" is a number but
  // "-.nan" is not, unlike the infinities above.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return NAN;
  // Decimal notation: digits with an optional point and fraction, or a point
  // and digits; an optional exponent.
  size_t i = 0, n = body.size(), int_digits = 0, frac_digits = 0;
  while (i < n && body[i] >= '0' && body[i] <= '9') ++i, ++int_digits;
  if (i < n && body[i] == '.') {
    ++i;
    while (i < n && body[i] >= '0' && body[i] <= '9') ++i, ++frac_digits;
  }
  // At least one digit is needed on either side of the point: "1." and ".5" pass, "." does not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < n && (body[i] == '+' || body[i] == '-')) ++i;
    size_t e = 0;
    while (i < n && body[i] >= '0' && body[i] <= '9') ++i, ++e;
    if (e == 0) return std::nullopt;
  }
  // Anything left over means the text is no number, so "1.2.3" and "1_000" are refused here.
  if (i != n) return std::nullopt;
  std::string text(s);
  if (text[0] == '+') text.erase(0, 1);
  auto v = lanyx_base::parse_double(text);
  // A number too large for a double is refused and not turned into infinity, so a plain "1e999"
  // ends up as a string.
  if (!v || std::isinf(*v)) return std::nullopt;
  return *v;
}

// A plain scalar without a tag.
Value resolve_plain(std::string_view s) {
  // The order of these tests matters. Leading zeros come before the numbers because float_text
  // would take "007" as 7.0. Integers come before floats because float_text also accepts "12". A
  // decimal text too long for int_text falls through to float_text and loses only precision.
  if (s.empty() || is_null_text(s)) return Value();
  if (auto b = bool_text(s)) return Value::boolean(*b);
  if (leading_zero_digits(s)) return Value::str(Str(s));
  if (auto i = int_text(s)) return std::move(*i);
  if (auto f = float_text(s)) return Value::float_(*f);
  return Value::str(Str(s));
}

struct Failure {
  std::string text;
  yaml_mark_t mark;
};

std::string quoted(std::string_view s) { return foundations::repr_str(s); }

// A scalar with a core-schema tag: forced to that kind or refused.
std::optional<Value> resolve_tagged(std::string_view kind, std::string_view s, std::string* error) {
  // Fills `error` and returns nothing, so the caller can rely on the message being there whenever
  // the result is empty.
  auto refuse = [&](const char* expected) -> std::optional<Value> {
    *error = "invalid value: string " + quoted(s) + ", expected " + expected;
    return std::nullopt;
  };
  if (kind == "bool") {
    if (auto b = bool_text(s)) return Value::boolean(*b);
    return refuse("a boolean");
  }
  if (kind == "int") {
    if (!leading_zero_digits(s))
      if (auto i = int_text(s)) return std::move(*i);
    return refuse("an integer");
  }
  if (kind == "float") {
    if (!leading_zero_digits(s)) {
      // The integer reading is tried first because only it knows the prefixed bases: `!!float
      // 0x10` gives 16.0. int_text may itself return a float for a large number, hence the check
      // of the kind.
      if (auto i = int_text(s)) return Value::float_(i->is(foundations::Kind::Int) ? double(i->as_int()) : i->as_float());
      if (auto f = float_text(s)) return Value::float_(*f);
    }
    return refuse("a float");
  }
  if (kind == "null") {
    if (is_null_text(s)) return Value();
    return refuse("null");
  }
  // `!!str` ends here, and so does any other name under the core prefix, which means such a scalar
  // keeps its text unchanged.
  return Value::str(Str(s));
}

// A sequence or mapping whose end event has not come yet. `mapping` decides which of `items` and
// `map` is filled. `key` holds a mapping's key from the moment it is read until its value is
// placed.
struct Node {
  bool mapping = false;
  std::optional<std::string> anchor;
  size_t nodes = 1;  // expanded size, for the alias limit
  Array items;
  Dict map;
  std::optional<Str> key;
};

// A finished node kept for later aliases. `scalar` is empty for a sequence or mapping, and that is
// how an alias to one is recognised and refused as a key.
struct Anchored {
  Value value;
  size_t nodes;
  std::optional<std::string> scalar;  // the text of an anchored scalar, for alias keys
};

// Assembles the document from the bottom up. Open collections wait on `stack`, and place puts each
// finished value into the innermost one, or into `root` when none is open.
class Builder {
 public:
  std::vector<Node> stack;
  // The transparent comparison lets an alias be looked up by string_view without building a
  // string.
  std::map<std::string, Anchored, std::less<>> anchors;
  std::optional<Value> root;
  // The running total for the whole document, with every alias counted at its full expanded size.
  size_t expanded = 0;

  bool expecting_key() const { return !stack.empty() && stack.back().mapping && !stack.back().key; }

  // Places a finished node of `nodes` nodes, of which `fresh` were not
  // counted yet (all of an alias, one for a node read here); false with
  // `error` set past the expansion limit.
  bool place(Value v, size_t nodes, size_t fresh, std::optional<std::string> anchor, std::optional<std::string> scalar,
             std::string* error) {
    // A sequence of ten scalars has 11 nodes. Its items were counted as they were placed, so its
    // end adds 1, while each alias to it adds all 11. Nested aliases thus reach the limit after
    // few events, even in a short document.
    expanded += fresh;
    if (expanded > kYamlExpansionLimit) {
      *error = "repetition limit exceeded";
      return false;
    }
    // The anchor takes its copy before `v` is moved away below. It is registered only once the
    // node is finished, so an alias inside its own node cannot refer to that node. A repeated name
    // replaces the earlier one for the aliases that follow.
    if (anchor) anchors[*anchor] = Anchored{v, nodes, scalar};
    if (stack.empty()) {
      root = std::move(v);
      return true;
    }
    Node& top = stack.back();
    // The parent takes over the full size, so an anchor on an outer collection carries the cost of
    // everything inside it.
    top.nodes += nodes;
    if (!top.mapping) {
      top.items.push_back(std::move(v));
    } else {
      top.map.insert(std::move(*top.key), std::move(v));
      // Moving the string out leaves the optional engaged, so it must be cleared for expecting_key
      // to ask for the next key.
      top.key.reset();
    }
    return true;
  }
};

std::string event_tag(const yaml_event_t& e) {
  const yaml_char_t* t = nullptr;
  // The event data is a union, so the type has to be checked before a member is read. Events of
  // other types, and nodes without a tag, give an empty string.
  if (e.type == YAML_SCALAR_EVENT) t = e.data.scalar.tag;
  else if (e.type == YAML_SEQUENCE_START_EVENT) t = e.data.sequence_start.tag;
  else if (e.type == YAML_MAPPING_START_EVENT) t = e.data.mapping_start.tag;
  return t ? reinterpret_cast<const char*>(t) : "";
}
std::optional<std::string> event_anchor(const yaml_event_t& e) {
  const yaml_char_t* a = nullptr;
  if (e.type == YAML_SCALAR_EVENT) a = e.data.scalar.anchor;
  else if (e.type == YAML_SEQUENCE_START_EVENT) a = e.data.sequence_start.anchor;
  else if (e.type == YAML_MAPPING_START_EVENT) a = e.data.mapping_start.anchor;
  if (!a) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(a));
}

// Owns the libyaml parser, which is why copying is forbidden: two copies would free the same
// buffers. The parser reads from the caller's bytes without copying them all first, so `data` must
// outlive it.
class Parser {
 public:
  explicit Parser(std::span<const uint8_t> data) {
    yaml_parser_initialize(&p_);
    // libyaml asserts on a null input, which empty data may give.
    static const uint8_t kNothing = 0;
    yaml_parser_set_input_string(&p_, data.empty() ? &kNothing : data.data(), data.size());
  }
  ~Parser() { yaml_parser_delete(&p_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next event; false with the failure set when the reader fails.
  bool next(yaml_event_t& e, std::optional<Failure>& failure) {
    if (yaml_parser_parse(&p_, &e)) return true;
    std::string text = p_.problem ? p_.problem : "unknown error";
    // The context says what libyaml was reading and the problem what went wrong there, so they are
    // joined in that order.
    if (p_.context) text = std::string(p_.context) + ", " + text;
    failure = Failure{text, p_.problem_mark};
    return false;
  }

 private:
  yaml_parser_t p_;
};

// Frees the event at the end of each pass through the loop. It begins zeroed, which is libyaml's
// "no event", so nothing is freed when the read failed. Text needed for longer than one pass has
// to be copied out.
struct Event {
  yaml_event_t e{};
  ~Event() { yaml_event_delete(&e); }
};

// Turns the event stream into one value. Returns nothing and sets `out` on success; on failure
// `out` is left alone. Each event either opens a collection, closes one, places a value or becomes
// the pending key.
std::optional<Failure> build(std::span<const uint8_t> data, Value& out) {
  Parser parser(data);
  Builder b;
  std::optional<Failure> failure;
  bool in_document = false, seen_document = false;
  while (true) {
    Event ev;
    if (!parser.next(ev.e, failure)) return failure;
    const yaml_event_t& e = ev.e;
    auto fail = [&](std::string text) { return Failure{std::move(text), e.start_mark}; };
    switch (e.type) {
      case YAML_STREAM_START_EVENT: continue;
      case YAML_STREAM_END_EVENT:
        // Empty input, or input with only comments, has a stream but no document and is an error.
        // An empty document marked by `---` does have a root, since libyaml reports an empty
        // scalar for it.
        if (!seen_document) return fail("EOF while parsing a value");
        out = std::move(*b.root);
        return std::nullopt;
      case YAML_DOCUMENT_START_EVENT:
        if (seen_document) return fail("deserializing from YAML containing more than one document is not supported");
        in_document = seen_document = true;
        continue;
      case YAML_DOCUMENT_END_EVENT: in_document = false; continue;
      default: break;
    }
    (void)in_document;
    std::string error;
    std::string tag = event_tag(e);
    // A tag of the document's own (`!point`, or a global one outside the
    // core schema) says nothing the values can hold: the node reads as if
    // it had none. The lone `!` asks for a plain string.
    if (!tag.empty() && tag != "!" && !tag.starts_with(kCoreTag)) tag.clear();
    if (e.type == YAML_ALIAS_EVENT) {
      std::string_view name(reinterpret_cast<const char*>(e.data.alias.anchor));
      auto it = b.anchors.find(name);
      if (it == b.anchors.end()) return fail("unknown anchor");
      // Keys are strings, so an alias in key position uses the text its anchor was written with,
      // and not the resolved value: an anchor on `1` gives the key "1".
      if (b.expecting_key()) {
        if (!it->second.scalar) {
          return fail(std::string("invalid type: ") + (it->second.value.is(foundations::Kind::Array) ? "sequence" : "map") +
                      ", expected a string");
        }
        b.stack.back().key = Str(*it->second.scalar);
        continue;
      }
      // Works on a copy so that the anchor remains for further aliases.
      Anchored a = it->second;
      if (!b.place(std::move(a.value), a.nodes, a.nodes, std::nullopt, a.scalar, &error)) return fail(error);
      continue;
    }
    if (e.type == YAML_SCALAR_EVENT) {
      std::string_view text(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
      if (b.expecting_key()) {
        // Key text is taken as it stands, without resolving it or looking at its tag, so `1:` and
        // `true:` give the keys "1" and "true".
        b.stack.back().key = Str(text);
        if (auto anchor = event_anchor(e)) b.anchors[*anchor] = Anchored{Value::str(Str(text)), 1, std::string(text)};
        continue;
      }
      Value v;
      if (tag.starts_with(kCoreTag)) {
        // An explicit core tag outranks the quoting style, so `!!int "12"` is the integer 12.
        // Without one, any style but plain means a string, and '12' stays text.
        auto r = resolve_tagged(std::string_view(tag).substr(kCoreTag.size()), text, &error);
        if (!r) return fail(error);
        v = std::move(*r);
      } else if (!tag.empty() || e.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) {
        v = Value::str(Str(text));
      } else {
        v = resolve_plain(text);
      }
      if (!b.place(std::move(v), 1, 1, event_anchor(e), std::string(text), &error)) return fail(error);
      continue;
    }
    if (e.type == YAML_SEQUENCE_START_EVENT || e.type == YAML_MAPPING_START_EVENT) {
      bool mapping = e.type == YAML_MAPPING_START_EVENT;
      if (b.expecting_key())
        return fail(std::string("invalid type: ") + (mapping ? "map" : "sequence") + ", expected a string");
      // Tested before the push, so the stack never holds more than the limit.
      if (b.stack.size() >= kYamlDepth) return fail("recursion limit exceeded");
      Node n;
      n.mapping = mapping;
      n.anchor = event_anchor(e);
      b.stack.push_back(std::move(n));
      continue;
    }
    if (e.type == YAML_SEQUENCE_END_EVENT || e.type == YAML_MAPPING_END_EVENT) {
      // libyaml reports starts and ends in balanced pairs, so there is an open node here. It is
      // popped before place runs, which must see the parent on top.
      Node n = std::move(b.stack.back());
      b.stack.pop_back();
      Value v = n.mapping ? finish_map(std::move(n.map)) : Value::array(std::move(n.items));
      if (!b.place(std::move(v), n.nodes, 1, n.anchor, std::nullopt, &error)) return fail(error);
      continue;
    }
  }
}

}  // namespace

DecodeResult<Value> yaml_decode(std::span<const uint8_t> data) {
  Value out;
  auto failure = build(data, out);
  if (!failure) return out;
  const yaml_mark_t& m = failure->mark;
  // The position travels apart from the text, so the load-error builder can
  // place it once.
  std::string message = "failed to parse YAML (" + failure->text + ")";
  // Start and end are the same mark, so the range is empty and points at the place where the
  // failure was noticed.
  return diag::fail(LoadError{std::move(message), TextPos::range_line_col(m.index, m.index, m.line, m.column), {}});
}

namespace {

// Whether a reader would take the plain text for something other than a string.
bool resolves_otherwise(std::string_view s) {
  // Has to follow resolve_plain test by test. A text that resolves to something else but is missed
  // here would be written bare, and the string "true" would come back as a boolean.
  if (s.empty() || is_null_text(s) || bool_text(s) || leading_zero_digits(s)) return true;
  return int_text(s).has_value() || float_text(s).has_value();
}

// Receives the items of a value in order from write_items and passes them to libyaml as events.
// The constructor opens the stream and document, and finish closes and flushes them; until then
// `out` may lack text the emitter still buffers.
class YamlWriter final : public ItemSink {
 public:
  YamlWriter() {
    yaml_emitter_initialize(&e_);
    // The emitter keeps this pointer for its callback, so the writer must stay at one address; the
    // deleted copy operations also rule out moving it.
    yaml_emitter_set_output(&e_, &YamlWriter::write, this);
    yaml_emitter_set_unicode(&e_, 1);
    // A negative width turns off line folding, so long strings stay on one line.
    yaml_emitter_set_width(&e_, -1);
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    emit(ev);
    // The last argument makes the document start implicit, which leaves out the `---` line.
    yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
    emit(ev);
  }
  ~YamlWriter() override { yaml_emitter_delete(&e_); }
  YamlWriter(const YamlWriter&) = delete;
  YamlWriter& operator=(const YamlWriter&) = delete;

  std::string out;
  std::optional<std::string> error;

  bool finish() {
    yaml_event_t ev;
    yaml_document_end_event_initialize(&ev, 1);
    emit(ev);
    yaml_stream_end_event_initialize(&ev);
    emit(ev);
    yaml_emitter_flush(&e_);
    return !error;
  }

  void null() override { plain("null"); }
  void boolean(bool b) override { plain(b ? "true" : "false"); }
  void integer(int64_t v) override { plain(std::to_string(v)); }
  void floating(double v) override { plain(yaml_float(v)); }
  void string(std::string_view s) override {
    yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
    // The newline test comes first, so text with several lines gets a literal block even if it
    // would also need quotes. For the rest the emitter chooses, and adds quotes by itself where
    // syntax demands them, as in "a: b". The style is a request: where a block cannot stand, such
    // as in a key, libyaml falls back to double quotes.
    if (s.find('\n') != std::string_view::npos) style = YAML_LITERAL_SCALAR_STYLE;
    else if (resolves_otherwise(s)) style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
    scalar(s, style);
  }
  void begin_seq(size_t) override {
    yaml_event_t ev;
    yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
    emit(ev);
  }
  void end_seq() override {
    yaml_event_t ev;
    yaml_sequence_end_event_initialize(&ev);
    emit(ev);
  }
  void begin_map(size_t) override {
    yaml_event_t ev;
    yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
    emit(ev);
  }
  // Keys get the same quoting as string values, so a key "null" is written 'null' and other YAML
  // readers also take it as text.
  void key(std::string_view k) override { string(k); }
  void end_map() override {
    yaml_event_t ev;
    yaml_mapping_end_event_initialize(&ev);
    emit(ev);
  }

 private:
  yaml_emitter_t e_;

  // Called once for each buffer the emitter empties, hence the append. Returning 1 tells libyaml
  // the write succeeded.
  static int write(void* self, unsigned char* buffer, size_t size) {
    static_cast<YamlWriter*>(self)->out.append(reinterpret_cast<const char*>(buffer), size);
    return 1;
  }
  void emit(yaml_event_t& ev) {
    // After the first error nothing more is sent, and that error is the one kept.
    // yaml_emitter_emit takes over the event it is given, so an event that is not sent has to be
    // freed here.
    if (error) {
      yaml_event_delete(&ev);
      return;
    }
    if (!yaml_emitter_emit(&e_, &ev)) error = e_.problem ? e_.problem : "emitter error";
  }
  void plain(std::string_view s) { scalar(s, YAML_PLAIN_SCALAR_STYLE); }
  void scalar(std::string_view s, yaml_scalar_style_t style) {
    yaml_event_t ev;
    // The two flags mark the tag as implicit for plain and for quoted style, so no tag is written;
    // the quoting alone tells a reader that '12' is a string. The length is passed along because a
    // string_view need not end in a null byte.
    yaml_scalar_event_initialize(&ev, nullptr, nullptr, reinterpret_cast<const yaml_char_t*>(s.data()), int(s.size()),
                                 1, 1, style);
    emit(ev);
  }
};

}  // namespace

diag::StrResult<std::string> yaml_encode(const Value& value) {
  YamlWriter w;
  auto r = write_items(value, w);
  // An error from walking the value is returned before finish is called, so an incomplete document
  // is not closed. Emitter errors do not stop the walk and only show in the result of finish.
  if (!r) return diag::fail_message(std::move(r).error());
  if (!w.finish()) return diag::fail_message(*w.error);
  return std::move(w.out);
}

}  // namespace lanyx_library::loading
