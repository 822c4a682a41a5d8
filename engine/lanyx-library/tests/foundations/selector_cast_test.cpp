// The casts of script values to selectors, with their messages.
#include <gtest/gtest.h>

#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "probe_elem.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {

using namespace testing;

Value elem_fn(const ContentVtable& v) { return Value::func(Func::element(&v)); }
// The pattern must be valid, since the result is dereferenced unchecked.
Value regex(std::string_view p) { return Regex::create(p)->into_value(); }
// Accepts results whose error is a plain string or a message with hints. The choice is made at
// compile time because a string has no `message()`. Success becomes `ok`, so a table can list
// passing and failing cases side by side.
template <class R>
std::string message(const R& r) {
  if (r) return "ok";
  if constexpr (std::is_same_v<std::decay_t<decltype(r.error())>, std::string>) {
    return r.error();
  } else {
    std::string out = r.error().message();
    for (const auto& h : r.error().hints()) out += " | " + h;
    return out;
  }
}

// Element functions, labels, locations and ready selectors are converted. Native functions and
// types can be called too, but name no element, so they get a message of their own instead of the
// general cast error.
TEST(SelectorCast, PlainCastOfEveryAcceptedKind) {
  EXPECT_EQ(selector_from_value(elem_fn(ProbeElem::VTABLE))->repr(), "probe");
  EXPECT_EQ(selector_from_value(Value::label(Label::intern("x")))->repr(), "<x>");
  Selector sel = Selector::elem(ProbeElem::VTABLE, Selector::Filters{});
  EXPECT_TRUE(*selector_from_value(sel.into_value()) == sel);
  EXPECT_EQ(selector_from_value(introspection::location_value(Location{3}))->kind(), Selector::Kind::Location);
  EXPECT_EQ(message(selector_from_value(Value::func(Func::native(repr_function())))),
            "only element functions can be used as selectors");
  EXPECT_EQ(message(selector_from_value(Value::type(Type(&types::kInt)))),
            "only element functions can be used as selectors");
  EXPECT_EQ(message(selector_from_value(I(1))),
            "expected string, function, label, regex, location, or selector, found integer");
}

// A string is matched literally: its special characters are escaped before it becomes a regex, so
// the dot in `a.b(c)` doesn't match the `x` in `axb(c)`.
TEST(SelectorCast, TextAndRegexSelectors) {
  auto dot = selector_from_value(S("a.b(c)"));
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->kind(), Selector::Kind::Regex);
  EXPECT_EQ(dot->regex_pattern().view(), "a\\.b\\(c\\)");
  EXPECT_TRUE(Regex::from_value(dot->regex_value())->is_match("xa.b(c)"));
  EXPECT_FALSE(Regex::from_value(dot->regex_value())->is_match("axb(c)"));
  EXPECT_EQ(message(selector_from_value(S(""))), "text selector is empty");
  EXPECT_EQ(message(Selector::regex(*Regex::create(""))), "regex selector is empty");
  // The pattern isn't empty, but `a?` can match an empty text, which is refused with a separate
  // message.
  EXPECT_EQ(message(selector_from_value(regex("a?"))), "regex matches empty text");
  // Two regexes compiled separately from one pattern must compare equal and hash equal, or equal
  // selectors would count as different keys.
  auto a = selector_from_value(regex("ab+"));
  auto b = selector_from_value(regex("ab+"));
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(lanyx_utils::hash::hash128(*a), lanyx_utils::hash::hash128(*b));
}

// The check descends into combined selectors: in the `before` case it passes `mark` and then finds
// `probe` inside the nested `or`. The message names the part that failed. `hidden` is refused even
// though it has the Locatable capability, because it is excluded from queries.
TEST(SelectorCast, LocatableValidation) {
  struct Case {
    Value v;
    const char* msg;
  };
  Selector mark = Selector::elem(MarkElem::VTABLE);
  Selector text = *Selector::text("t");
  Case cases[] = {
      {S("t"), "text is not locatable"},
      {elem_fn(TextElem::VTABLE), "text is not locatable"},
      {elem_fn(HiddenElem::VTABLE), "hidden is not locatable"},
      {Selector::before(mark, Selector::or_({mark, Selector::elem(ProbeElem::VTABLE)}), true).into_value(),
       "probe is not locatable"},
      {Selector::can(caps::Locatable).into_value(), "capability is not locatable"},
      {Selector::and_({mark, text}).into_value(), "text is not locatable"},
      {elem_fn(MarkElem::VTABLE), "ok"},
      {Value::label(Label::intern("x")), "ok"},
      {I(1), "expected label, function, location, or selector, found integer"},
      {Value::content(leaf::text(Str("x"))), "expected label, function, location, or selector, found content"},
  };
  for (auto& c : cases) {
    // The repr is taken first, because the next line moves the value out of the case.
    std::string what = c.v.repr().to_string();
    EXPECT_EQ(message(LocatableSelector::from_value(std::move(c.v))), c.msg) << what;
  }
}

// Being valid parts isn't enough: `or` is refused although a probe and a text selector would each
// pass alone. `within` is refused with an extra hint, while an element selector stays usable with
// a field filter.
TEST(SelectorCast, ShowableValidation) {
  Selector probe = Selector::elem(ProbeElem::VTABLE);
  struct Case {
    Value v;
    const char* msg;
  };
  Case cases[] = {
      {regex("ab"), "ok"},
      {Selector::or_({probe, *Selector::text("t")}).into_value(), "this selector cannot be used with show"},
      {Selector::within(probe, probe).into_value(),
       "this selector cannot currently be used with show | support for this is planned for the future"},
      {Selector::before(probe, probe, true).into_value(), "this selector cannot be used with show"},
      {Selector::location(Location{1}).into_value(), "this selector cannot be used with show"},
      {Selector::elem(ProbeElem::VTABLE, Selector::Filters{{1, I(2)}}).into_value(), "ok"},
      {Value::symbol(Symbol::single("x")), "ok"},
      {Dct({}), "expected symbol, string, label, function, regex, or selector, found dictionary"},
  };
  for (auto& c : cases) {
    // Taken before the move here too, so that a failure can name the value.
    std::string what = c.v.repr().to_string();
    EXPECT_EQ(message(ShowableSelector::from_value(std::move(c.v))), c.msg) << what;
  }
}

}  // namespace
}  // namespace lanyx_library::foundations
