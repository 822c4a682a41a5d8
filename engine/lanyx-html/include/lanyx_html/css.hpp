// CSS declarations of HTML elements and the encoders that write typed values
// as CSS text.
//
// `Properties` is an element's declaration list: shared, copy on write, kept
// sorted by name with at most one entry per name. The encoders append to a
// `Writer` (the text being built, where warnings go, and whether encoding
// failed); every value encodes to one fixed text, so output and memo keys stay
// stable. Numbers use the shortest round-trip decimal form without exponent,
// rounded to 4 decimals (lengths, angles, plain numbers) or 2 (percentages),
// halves away from zero. A value CSS cannot express (a length that is not
// finite) is reported through the writer's sink and marks it failed:
// `PropertiesBuilder::push` then adds nothing. Values, so any thread may
// read them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/cow_vec.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library {
class Engine;
}
namespace lanyx_library::visualize {
class Color;
}

namespace lanyx_html::css {

using lanyx_library::layout::Abs;
using lanyx_library::layout::Angle;
using lanyx_library::layout::Em;
using lanyx_library::layout::Length;
using lanyx_library::layout::Ratio;
using lanyx_library::visualize::Color;
using lanyx_utils::Str;
using Rel = lanyx_library::layout::Rel<Length>;

class Properties {
 public:
  // The name is text fixed in the source; the value is shared.
  using Entry = std::pair<std::string_view, Str>;

  std::span<const Entry> entries() const { return v_.as_span(); }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  // Replaces the value of `name`, or inserts it at its sorted place.
  void push(std::string_view name, Str value);
  const Str* get(std::string_view name) const;

  friend bool operator==(const Properties& a, const Properties& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(v_.size());
    for (const Entry& e : v_) {
      h.write_str(e.first);
      h.write_str(e.second.view());
    }
  }

 private:
  lanyx_utils::CowVec<Entry> v_;
};

// "Properties([(name, \"value\"), ...])".
std::string debug_text(const Properties& p);

// Where an encoder writes: the output, the sink of its warnings, and whether
// it met a value it could not express.
struct Writer {
  std::string& out;
  lanyx_library::diag::WarningSink& sink;
  bool failed = false;

  void fail(std::string message);
};

// The arguments of a CSS function call: " " between them, " / " before one
// that follows a slash.
class CallWriter {
 public:
  explicit CallWriter(Writer& w) : w_(w) {}
  void ratio(double fraction, bool slash = false);
  void angle(Angle a, bool slash = false);
  void number(double v, bool slash = false);

 private:
  void separate(bool slash);
  Writer& w_;
  size_t count_ = 0;
};

// A sum of lengths; with two or more terms it is wrapped in calc(...), with
// none it reads 0. The sum closes when the writer goes out of scope.
class CalcWriter {
 public:
  explicit CalcWriter(Writer& w) : w_(w), start_(w.out.size()) {}
  CalcWriter(const CalcWriter&) = delete;
  CalcWriter& operator=(const CalcWriter&) = delete;
  ~CalcWriter();
  void sum(Em em);
  void sum(Abs abs);
  // A percentage term (a ratio of 1 is 100%).
  void ratio(Ratio r);

 private:
  void term(double v, int precision, std::string_view unit);
  Writer& w_;
  size_t start_;
  size_t terms_ = 0;
};

void emit(Writer& w, const Length& v);
void emit(Writer& w, const Rel& v);
void emit(Writer& w, const Color& v);

// The CSS text of a value, warnings discarded.
std::string to_css(const Length& v);
std::string to_css(const Rel& v);
std::string to_css(const Color& v);
// The CSS text of a colour as an attribute value.
std::string color_attr(const Color& v);

// A number rounded to `precision` decimals (halves away from zero) in the
// shortest round-trip form without exponent.
std::string number(double v, int precision);

// Encodes values into a declaration list, warning at a span of an engine.
class PropertiesBuilder {
 public:
  PropertiesBuilder(lanyx_library::Engine& engine, lanyx_syntax::Span span) : engine_(engine), span_(span) {}
  void push(std::string_view name, const Rel& v);
  void push(std::string_view name, const Length& v);
  void push(std::string_view name, const Color& v);
  Properties finish() && { return std::move(props_); }

 private:
  template <class T>
  void push_encoded(std::string_view name, const T& v);
  Properties props_;
  lanyx_library::Engine& engine_;
  lanyx_syntax::Span span_;
};

}  // namespace lanyx_html::css
