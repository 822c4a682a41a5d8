/*
 * Runs symbols, byte strings and the built-in symbol tables through their public operations and
 * compares the results, mostly as text. Symbols are built from variant lists and then narrowed one
 * modifier at a time, with success and failure both flattened to a string so that one comparison
 * covers either outcome. The byte tests also compare storage pointers, since sharing and copying
 * don't show in the contents. The table tests first check the rules that entries must keep, then
 * resolve sample names through the same modifier steps.
 */
#include "lanyx_library/foundations/symbol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

// Modifiers come first, joined by dots, then the value; empty modifiers make the default variant.
symbol::VariantArg V(std::string_view mods, std::string_view value) { return {Str(mods), Str(value), Span::detached()}; }

// A success gives the symbol's repr. A failure is wrapped as a failed SourceResult so that text()
// joins errors with " ; " and puts " | " before each hint.
std::string made(std::vector<symbol::VariantArg> vs) {
  auto r = symbol::construct(Span::detached(), std::move(vs));
  if (r) return r->repr();
  return text(diag::SourceResult<Value>(r.error()));
}

// No variant here has "eq" alone, which the best-match checks rely on. The result is dereferenced
// unchecked, so the list must stay valid.
Symbol eq_symbol() { return *symbol::construct(Span::detached(), {V("", "="), V("not", "\u2260"), V("eq.not", "\u2262")}); }

// Each step narrows the symbol left by the one before, and the first modifier that fails ends the
// chain with its error text. The counter adds up over the whole chain and may be null when
// warnings don't matter.
std::string apply(Symbol s, std::vector<std::string_view> mods, int* warnings = nullptr) {
  for (auto m : mods) {
    auto r = s.add_modifier(m, [&](std::string) {
      if (warnings) ++*warnings;
    });
    if (!r) return r.error();
    s = *r;
  }
  return s.get().to_string();
}

TEST(SymbolConstruct, EveryProblemOfTheCall) {
  EXPECT_EQ(made({}), "expected at least one variant");
  EXPECT_EQ(made({V("", "")}), "invalid variant value: \"\" | variant value must be exactly one grapheme cluster");
  EXPECT_EQ(made({V("", "ab")}), "invalid variant value: \"ab\" | variant value must be exactly one grapheme cluster");
  // Two code points but one grapheme cluster, so the value is accepted; the repr escapes the
  // combining mark to keep it readable.
  EXPECT_EQ(made({V("", "e\u0301")}), "symbol(\"e\\u{301}\")");
  EXPECT_EQ(made({V("", "\U0001F468\u200D\U0001F469")}), "symbol(\"\U0001F468\\u{200d}\U0001F469\")");
  EXPECT_EQ(made({V("", "a"), V("", "b")}), "duplicate default variant");
  EXPECT_EQ(made({V("", "x"), V("a", "y"), V("a", "z")}), "duplicate variant: \"a\"");
  // The hint about order appears because the two spellings differ; the exact repeat of "a" above
  // gets none.
  EXPECT_EQ(made({V("a.b", "y"), V("b.a", "z")}),
            "duplicate variant: \"b.a\" | variants with the same modifiers are identical, regardless of their order");
  EXPECT_EQ(made({V("a.a", "y")}),
            "duplicate modifier within variant: \"a\" | modifiers are not ordered, so each one may appear only once");
  // Both modifiers repeat and "b" comes first, yet the expected message names "a" alone.
  EXPECT_EQ(made({V("b.a.b.a", "y")}),
            "duplicate modifier within variant: \"a\" | modifiers are not ordered, so each one may appear only once");
  EXPECT_EQ(made({V("a..b", "y")}), "invalid symbol modifier: \"\"");
  EXPECT_EQ(made({V("1a", "y")}), "invalid symbol modifier: \"1a\"");
  EXPECT_EQ(made({V("a-b._c", "y")}), "symbol((\"a-b._c\", \"y\"))");
  // Problems are gathered rather than stopping at the first: the first variant gives two errors,
  // one for its value and one for its modifier, and the third adds the duplicate default.
  EXPECT_EQ(made({V("1", "ab"), V("", "x"), V("", "y")}),
            "invalid variant value: \"ab\" | variant value must be exactly one grapheme cluster ; invalid symbol "
            "modifier: \"1\" ; duplicate default variant");
}

TEST(SymbolModifiers, BestVariantAndDeprecation) {
  Symbol s = eq_symbol();
  EXPECT_EQ(apply(s, {}), "=");
  EXPECT_EQ(apply(s, {"not"}), "\u2260");
  // With no exact match for "eq", the best variant is "eq.not", the one that contains it.
  EXPECT_EQ(apply(s, {"eq"}), "\u2262");
  EXPECT_EQ(apply(s, {"not", "eq"}), "\u2262");
  EXPECT_EQ(apply(s, {"not", "not"}), "\u2260");
  EXPECT_EQ(apply(s, {"lt"}), "unknown symbol modifier");
  EXPECT_EQ(apply(Symbol::single("x"), {"a"}), "unknown symbol modifier");

  // After "old" the best match is the variant with a message. Adding "long" moves to "old.long",
  // whose message is empty.
  static constexpr SymbolVariant kTable[] = {
      {"", "\u2192", ""}, {"long", "\u27F6", ""}, {"old", "\u21FE", "`old` is deprecated"}, {"old.long", "\u27F9", ""}};
  Symbol arrow = Symbol::list(kTable);
  int warnings = 0;
  EXPECT_EQ(apply(arrow, {"old", "long"}, &warnings), "\u27F9");
  EXPECT_EQ(warnings, 1);  // warned once on the deprecated variant, not again after
  static constexpr SymbolVariant kTie[] = {{"a.b", "1", ""}, {"a.c", "2", ""}};
  // Both variants contain "a" and have one modifier left over, so the earlier one in the table
  // wins.
  EXPECT_EQ(apply(Symbol::list(kTie), {"a"}), "1");

  EXPECT_EQ(s.repr(), "symbol(\"=\", (\"not\", \"\u2260\"), (\"eq.not\", \"\u2262\"))");
  // Applying "not" drops the variants without it and strips it from the rest: "not" becomes the
  // default and "eq.not" becomes "eq".
  EXPECT_EQ(s.add_modifier("not", {})->repr(), "symbol(\"\u2260\", (\"eq\", \"\u2262\"))");
  auto xy = *symbol::construct(Span::detached(), {V("", "x"), V("a", "y")});
  EXPECT_EQ(xy.add_modifier("a", {})->repr(), "symbol(\"y\")");
}

TEST(SymbolEquality, StructuralByKind) {
  auto x1 = *symbol::construct(Span::detached(), {V("", "x")});
  auto x2 = *symbol::construct(Span::detached(), {V("", "x")});
  EXPECT_TRUE(x1 == x2);
  static constexpr SymbolVariant kX[] = {{"", "x", ""}};
  // The content matches, but a symbol over a static table and a constructed one are of different
  // kinds, so they compare unequal.
  EXPECT_FALSE(Symbol::list(kX) == x1);
  Symbol s = eq_symbol();
  auto eq_not = *s.add_modifier("eq", {})->add_modifier("not", {});
  auto noteq = *s.add_modifier("not", {})->add_modifier("eq", {});
  EXPECT_EQ(eq_not.get(), noteq.get());
  // Equality sees the order in which modifiers were applied, even though both symbols resolve to
  // the same character.
  EXPECT_FALSE(eq_not == noteq);
  EXPECT_EQ(Symbol::runtime_char(U'\u2192').get().view(), "\u2192");
}

TEST(SymbolElement, ShowsItsTextInBrackets) {
  // Displaying a symbol packs its best variant's text; the element's source
  // form is that text in brackets, nothing escaped.
  Symbol s = eq_symbol();
  Content shown = Value::symbol(*s.add_modifier("not", {})).display();
  EXPECT_EQ(shown.repr().view(), "[\u2260]");
  EXPECT_EQ(leaf::symbol(Str("\"]")).repr().view(), "[\"]]");
  EXPECT_EQ(SymbolElem::VTABLE.docs, "A single character.");
  EXPECT_EQ(SymbolElem::VTABLE.fields[0].docs, "The symbol's value.");
}

TEST(SymbolElement, ConstructFieldsAndForms) {
  Engine engine;
  // Gives the debug form of the built element, or the message of the first error alone.
  auto built = [&](std::vector<Value> pos) -> std::string {
    Args args = make_args(std::move(pos));
    auto r = SymbolElem::VTABLE.construct(engine, args);
    if (!r) return r.error()[0].message;
    EXPECT_TRUE(r->is<SymbolElem>());
    return r->debug();
  };
  // A symbol argument gives its best variant's text, not its base text.
  EXPECT_EQ(built({Value::symbol(*eq_symbol().add_modifier("not", {}))}), "SymbolElem { text: \"\u2260\" }");
  EXPECT_EQ(built({S("x")}), "SymbolElem { text: \"x\" }");
  EXPECT_EQ(built({}), "missing argument: text");
  EXPECT_EQ(built({I(1)}), "expected string, found integer");

  Content arrow = SymbolElem::packed(U'\u2192');
  EXPECT_EQ(arrow, SymbolElem::packed(Str("\u2192")));
  EXPECT_TRUE(arrow.span().is_detached());
  EXPECT_EQ(arrow.repr().view(), "[\u2192]");
  EXPECT_EQ(content::plain_text(arrow), "\u2192");
  EXPECT_EQ(field_id(SymbolElem::VTABLE, "text"), 0);
  EXPECT_EQ(field_id(SymbolElem::VTABLE, "body"), std::nullopt);
  auto text = content::at(arrow, "text", std::nullopt);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->repr().view(), "\"\u2192\"");
  EXPECT_NE(arrow.payload_hash(), SymbolElem::packed(U'\u2190').payload_hash());
}

TEST(BytesValues, IndexSliceAndConcatenate) {
  Bytes b = Bytes::from({1, 2, 3, 4, 5});
  // Negative indices count from the end: -1 becomes 5 - 1 = 4, which holds 5, while -6 falls
  // before the start.
  EXPECT_EQ(*bytes::at(b, -1), 5);
  EXPECT_FALSE(bytes::at(b, 5));
  EXPECT_FALSE(bytes::at(b, -6));
  std::string error;
  // The error string is shared by all calls but read only when the slice fails, so text from an
  // earlier failure can't leak into a success.
  auto s = [&](int64_t start, std::optional<int64_t> end, std::optional<int64_t> count) {
    auto r = bytes::slice(b, start, end, count, &error);
    return r ? Value::array(Array([&] {
                 std::vector<Value> v;
                 for (uint8_t x : r->view()) v.push_back(I(x));
                 return v;
               }())).repr().to_string()
             : error;
  };
  EXPECT_EQ(s(2, {}, {}), "(3, 4, 5)");
  EXPECT_EQ(s(-2, {}, {}), "(4, 5)");
  // An end before the start gives an empty slice, not an error.
  EXPECT_EQ(s(3, 1, {}), "()");
  EXPECT_EQ(s(1, {}, 2), "(2, 3)");
  // When both are given, the end takes precedence over the count: 1 to 2 holds one byte, although
  // the count asks for three.
  EXPECT_EQ(s(1, 2, 3), "(2,)");
  EXPECT_EQ(s(6, {}, {}), "byte index out of bounds (index: 6, len: 5)");

  Bytes empty = Bytes::from({});
  Bytes left = b;
  bytes::add_assign(left, empty);
  // Appending nothing keeps the left storage, and appending to an empty value below takes over the
  // right one, so neither case copies.
  EXPECT_TRUE(ptr_eq(left.data, b.data));
  Bytes e2 = empty;
  bytes::add_assign(e2, b);
  EXPECT_TRUE(ptr_eq(e2.data, b.data));
  // An unshared vector grows in place; a shared one is copied.
  Bytes own = Bytes::from({9});
  auto* before = own.data.get();
  bytes::add_assign(own, b);
  EXPECT_EQ(own.data.get(), before);
  EXPECT_EQ(own.size(), 6u);
  Bytes shared = b;
  // The right operand here is also the storage that the left one shares; b must keep its 5 bytes
  // while the result gets 5 + 5 = 10.
  bytes::add_assign(shared, b);
  EXPECT_EQ(b.size(), 5u);
  EXPECT_EQ(shared.size(), 10u);

  EXPECT_TRUE(bytes::equal(Bytes::wrap(Str("ab")), Bytes::from({97, 98})));
  EXPECT_FALSE(bytes::equal(Bytes::from({1, 2}), Bytes::from({1, 3})));
  // Different bytes of equal length have the same repr, so it can't be used to compare contents.
  EXPECT_EQ(Value::bytes(Bytes::from({1, 2})).repr().view(), Value::bytes(Bytes::from({3, 4})).repr().view());
  // Starts at a value the call can't produce for two bytes, so the check below proves it was
  // written. One valid byte precedes the stray 0x80.
  size_t valid = 99;
  EXPECT_FALSE(bytes::to_str(Bytes::from({'a', 0x80}), &valid));
  EXPECT_EQ(valid, 1u);
  EXPECT_EQ(bytes::to_str(Bytes::wrap(Str("\U0001F600")))->size(), 4u);
}

}  // namespace
}  // namespace lanyx_library::foundations

#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/symbol_table.hpp"

namespace lanyx_library::foundations {
namespace {

// Linear search that returns a pointer into the table itself, or null when the name is missing.
const SymbolEntry* entry(std::span<const SymbolEntry> table, std::string_view name) {
  for (const auto& e : table) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// Unlike apply, this passes no warning callback, so deprecated variants resolve silently. An
// unknown name gives "no entry", distinct from a modifier error.
std::string resolve(std::span<const SymbolEntry> table, std::string_view name, std::vector<std::string_view> mods) {
  const SymbolEntry* e = entry(table, name);
  if (!e) return "no entry";
  Symbol s = e->symbol();
  for (auto m : mods) {
    auto r = s.add_modifier(m, {});
    if (!r) return r.error();
    s = *r;
  }
  return s.get().to_string();
}

TEST(BytesValues, LinesAreSharedPerContent) {
  // Two storages with the same bytes share one index; bad UTF-8 reports
  // where the valid text ends.
  std::string text = "first\nsecond\r\nthird";
  Bytes owned = Bytes::from(std::vector<uint8_t>(text.begin(), text.end()));
  Bytes wrapped = Bytes::wrap(Str(text));
  auto a = bytes::lines(owned);
  auto b = bytes::lines(wrapped);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->text(), text);
  // Equal text alone wouldn't prove sharing; the same data address does.
  EXPECT_EQ(a->text().data(), b->text().data());
  EXPECT_EQ(a->len_lines(), 3u);
  // "third" starts at byte 6 + 8 = 14. The "\r\n" counts as one break, and lines are numbered from
  // zero.
  EXPECT_EQ(a->byte_to_line(text.find("third")), 2u);
  // 0xC3 opens a two-byte sequence that 0x28 can't continue, so the valid text is the three bytes
  // "ok\n".
  const uint8_t bad[] = {'o', 'k', '\n', 0xC3, 0x28};
  auto broken = bytes::lines(Bytes::borrow(bad));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().valid_up_to, 3u);
  auto empty = bytes::lines(Bytes{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->len_lines(), 1u);
}

TEST(SymbolTables, WellFormedEntries) {
  for (auto table : {sym_table(), emoji_table()}) {
    std::set<std::string_view> names;
    for (const auto& e : table) {
      EXPECT_TRUE(str::is_ident(e.name)) << e.name;
      EXPECT_TRUE(names.insert(e.name).second) << e.name;
      if (e.kind == SymbolEntry::Kind::Single) {
        EXPECT_TRUE(str::is_one_cluster(e.text)) << e.name;
        continue;
      }
      // Holds the sorted modifiers of each variant of one entry, so "a.b" and "b.a" collide as
      // duplicates.
      std::set<std::vector<std::string_view>> sets;
      for (const auto& v : e.variants) {
        EXPECT_TRUE(str::is_one_cluster(v.text)) << e.name << "." << v.modifiers;
        std::vector<std::string_view> parts;
        // The condition only skips the default variant; the loop ends at the break. For "eq.not",
        // the dot at 2 gives "eq" and start 3, then no dot is found and "not" runs to the end.
        for (size_t start = 0; !v.modifiers.empty();) {
          size_t dot = v.modifiers.find('.', start);
          parts.push_back(v.modifiers.substr(start, dot == std::string_view::npos ? dot : dot - start));
          EXPECT_TRUE(str::is_ident(parts.back())) << e.name << "." << v.modifiers;
          if (dot == std::string_view::npos) break;
          start = dot + 1;
        }
        std::sort(parts.begin(), parts.end());
        EXPECT_TRUE(sets.insert(parts).second) << e.name << "." << v.modifiers;
      }
    }
  }
  // Counts deprecations on whole entries; those on single variants aren't included.
  size_t deprecated = 0;
  for (const auto& e : sym_table()) deprecated += !e.deprecation.empty();
  EXPECT_EQ(deprecated, 1u);
  // These sizes are exact, so adding or removing an entry means updating them.
  EXPECT_EQ(sym_table().size(), 299u);
  EXPECT_EQ(emoji_table().size(), 863u);
}

TEST(SymbolTables, ModifiersResolve) {
  EXPECT_EQ(resolve(sym_table(), "arrow", {}), "\u2192");
  EXPECT_EQ(resolve(sym_table(), "arrow", {"r", "long"}), "\u27F6");
  // Modifiers may come in any order, but every step on the way must still match some variant.
  EXPECT_EQ(resolve(sym_table(), "arrow", {"long", "l", "double"}), "\u27F8");
  EXPECT_EQ(resolve(sym_table(), "arrow", {"l", "r", "double", "not"}), "\u21CE");
  EXPECT_EQ(resolve(sym_table(), "eq", {"not"}), "\u2260");
  EXPECT_EQ(resolve(sym_table(), "gt", {"eq", "slant"}), "\u2A7E");
  EXPECT_EQ(resolve(sym_table(), "alpha", {"x"}), "unknown symbol modifier");
  EXPECT_EQ(resolve(sym_table(), "Omega", {}), "\u03A9");
  EXPECT_EQ(resolve(sym_table(), "dots", {"h", "c"}), "\u22EF");
  EXPECT_EQ(resolve(emoji_table(), "face", {"grinning"}), "\U0001F600");
  EXPECT_EQ(resolve(emoji_table(), "heart", {"red"}), "\u2764\uFE0F");
  EXPECT_EQ(resolve(emoji_table(), "up", {"thumbs", "dark"}), "\U0001F44D\U0001F3FF");
  EXPECT_EQ(resolve(emoji_table(), "flag", {"germany"}), "\U0001F1E9\U0001F1EA");
  EXPECT_EQ(resolve(emoji_table(), "technologist", {"woman"}), "\U0001F469\u200D\U0001F4BB");
  // Emoji that differ only in the order or number of their people keep a
  // variant each: tones of two people, repeated family members, keycaps.
  EXPECT_EQ(resolve(emoji_table(), "handshake", {"light", "second-dark"}),
            "\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FF");
  // The same two tones with their roles swapped give a different sequence, which is why the second
  // person's tone has its own modifier.
  EXPECT_EQ(resolve(emoji_table(), "handshake", {"dark", "second-light"}),
            "\U0001FAF1\U0001F3FF\u200D\U0001FAF2\U0001F3FB");
  EXPECT_EQ(resolve(emoji_table(), "boy", {"family", "man"}), "\U0001F468\u200D\U0001F466");
  // A modifier can't appear twice in a variant, so the repeated man is spelled "second-man".
  EXPECT_EQ(resolve(emoji_table(), "boy", {"family", "man", "second-man"}),
            "\U0001F468\u200D\U0001F468\u200D\U0001F466");
  EXPECT_EQ(resolve(emoji_table(), "keycap", {"asterisk"}), "*\uFE0F\u20E3");
  EXPECT_EQ(resolve(emoji_table(), "keycap", {"hash"}), "#\uFE0F\u20E3");
}

}  // namespace
}  // namespace lanyx_library::foundations
