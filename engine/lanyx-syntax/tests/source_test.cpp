// Spans, file ids, sources and the line index.
#include <gtest/gtest.h>

#include <thread>

#include "lanyx_syntax/linked.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_syntax/source.hpp"

namespace lanyx_syntax {
namespace {

// Both helpers dereference their result unchecked, so they fit only paths that parse and can still
// be interned. `file` goes through the shared static table, which is why equal paths give equal
// ids across calls.
RootedPath project(std::string_view path) { return RootedPath(ProjectRoot{}, *VirtualPath::from_str(path)); }
FileId file(std::string_view path) { return *FileId::make(project(path)); }

// In these expectations a raw span holds the file id in its top 16 bits. Bit 47 is clear for a
// node number; when it is set, bit 46 tells a range (set) from a single position (clear).
TEST(Span, EncodesNumbersPositionsAndRanges) {
  EXPECT_EQ(Span::detached().raw(), 1u);
  EXPECT_FALSE(Span::detached().id());
  EXPECT_FALSE(resolve_range(Span::detached(), nullptr));

  FileId one = FileId::from_raw(1), three = FileId::from_raw(3);
  EXPECT_EQ(Span::from_number(one, 2).raw(), (uint64_t(1) << 48) + 2);
  // 2^47 - 1 fills bits 0 to 46, the most a number can hold without setting the bit that marks
  // positions and ranges.
  EXPECT_EQ(Span::from_number(one, (uint64_t(1) << 47) - 1).raw(), (uint64_t(1) << 48) + (uint64_t(1) << 47) - 1);
  EXPECT_EQ(Span::from_number(one, 2).id(), one);

  // The start sits 23 bits up and the end in the low 23 bits: 10 << 23 is 0x0500'0000 and 20 is
  // 0x14. A range resolves from these bits alone, so no loader is passed.
  Span range = Span::from_range(three, 10, 20);
  EXPECT_EQ(range.raw(), 0x0003'C000'0500'0014u);
  EXPECT_EQ(resolve_range(range, nullptr), (Range{10, 20}));
  // The end has 23 bits, so 9'000'000 is clamped to 2^23 - 1 = 8'388'607 rather than spilling into
  // the start.
  EXPECT_EQ(resolve_range(Span::from_range(three, 5, 9'000'000), nullptr), (Range{5, 8'388'607}));
  // The sub-range counts from the span's own start: 10 + 2 and 10 + 4.
  EXPECT_EQ(resolve_range(DiagSpan(range, SubRange::make(2, 4)), nullptr), (Range{12, 14}));

  EXPECT_EQ(Span::at_position(three, 100).raw(), 0x0003'8000'0000'0064u);
  EXPECT_EQ(resolve_range(DiagSpan::position(three, 100, 100), nullptr), (Range{100, 100}));

  EXPECT_EQ(Span::from_raw(42).debug(), "Span(42)");
  EXPECT_EQ(Span::from_raw(42).debug(true), "Span(\n    42,\n)");
  EXPECT_THROW(SubRange::make(3, 3), std::logic_error);
}

TEST(Span, NumberedSpansResolveThroughTheirSource) {
  FileId id = file("/span-resolve.lnx");
  Source source(id, "a *b*");
  auto load = [&](FileId f) -> const Source* { return f == id ? &source : nullptr; };
  LinkedNode root(source.root());
  // The root's children are the text `a`, the space and the strong node at bytes 2..5; the
  // sub-range 1..2 within it picks the `b` at 3..4.
  auto strong = root.children()[2];
  ASSERT_EQ(strong.kind(), SyntaxKind::Strong);
  EXPECT_EQ(resolve_range(strong->span(), load), (Range{2, 5}));
  EXPECT_EQ(resolve_range(DiagSpan(strong->span(), SubRange::make(1, 2)), load), (Range{3, 4}));
  // A numbered span carries no offsets, so when the loader finds no source the result is empty.
  EXPECT_FALSE(resolve_range(strong->span(), [](FileId) -> const Source* { return nullptr; }));
  EXPECT_FALSE(resolve_range(Span::from_number(id, 3), load));  // no node carries 3
}

TEST(FileId, InternsOncePerRootedPath) {
  FileId a = file("/ids/a.lnx");
  FileId b = file("/ids/b.lnx");
  EXPECT_NE(a, b);
  EXPECT_EQ(file("/ids/a.lnx"), a);
  EXPECT_EQ(FileId::get(a), project("/ids/a.lnx"));
  auto spec = *PackageSpec::from_str("@shelf/widget:1.2.3");
  // The root is part of the key: the same path inside a package must not share the project file's
  // id.
  FileId in_package = *FileId::make(RootedPath(spec, *VirtualPath::from_str("/ids/a.lnx")));
  EXPECT_NE(in_package, a);
  EXPECT_EQ(in_package.debug(), "@shelf/widget:1.2.3\"/ids/a.lnx\"");
  EXPECT_EQ(a.debug(), "\"/ids/a.lnx\"");
}

TEST(FileId, FirstIdsAndAFullTableAreReportedNotFatal) {
  // A local table with room for two ids reaches the full state without using up the shared one. A
  // known path still gets its old id, and the third distinct path yields an error and leaves the
  // size at 2.
  FileInterner table(2);
  EXPECT_EQ(table.intern(project("/x"))->raw(), 1);
  EXPECT_EQ(table.intern(project("/y"))->raw(), 2);
  EXPECT_EQ(table.intern(project("/x"))->raw(), 1);
  auto full = table.intern(project("/z"));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message(), "out of file ids");
  EXPECT_EQ(table.size(), 2u);
}

TEST(FileId, ConcurrentInterningAgreesOnOneId) {
  FileInterner table;
  // Each thread writes only its own element, so the vector needs no lock, and the joins come
  // before the first read.
  std::vector<uint16_t> ids(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ids.size(); i++)
    threads.emplace_back([&, i] { ids[i] = table.intern(project("/shared.lnx"))->raw(); });
  for (auto& t : threads) t.join();
  for (auto id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(table.size(), 1u);
}

TEST(Lines, LineStartsOverEveryBreak) {
  struct Case {
    std::string_view text;
    std::vector<LineStart> starts;
  };
  // Each start pairs a byte offset with a UTF-16 offset: a 4-byte character is two UTF-16 units,
  // so with its LF the next line starts at {5, 3}. The literals are split before `b` and `c`
  // because these are hex digits and would be read into the preceding escape.
  const Case cases[] = {
      {"", {{0, 0}}},
      {"a\r\nb", {{0, 0}, {3, 3}}},
      {"a\nb\n", {{0, 0}, {2, 2}, {4, 4}}},
      {"a\rb", {{0, 0}, {2, 2}}},
      {"\xc3\xa9\n", {{0, 0}, {3, 2}}},
      {"\xf0\x9f\x98\x80\n", {{0, 0}, {5, 3}}},
      {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9", {{0, 0}, {3, 2}, {7, 4}, {11, 6}}},
      {"\r\r\n\x0b\x0c", {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 5}}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text), c.starts) << c.text;
}

TEST(Lines, OffsetsToLinesAndColumnsAndBack) {
  Lines l("ab\r\n\xf0\x9f\x98\x80x\n");  // "ab", CRLF, a 4-byte character, "x", LF
  EXPECT_EQ(l.len_lines(), 3u);
  EXPECT_EQ(l.byte_to_line(0), 0u);
  EXPECT_EQ(l.byte_to_line(3), 0u);
  EXPECT_EQ(l.byte_to_line(4), 1u);
  EXPECT_EQ(l.byte_to_line(10), 2u);  // the text length: the last line
  EXPECT_FALSE(l.byte_to_line(11));
  EXPECT_EQ(l.byte_to_column(8), 1u);  // after the 4-byte character
  EXPECT_FALSE(l.byte_to_column(5));   // inside it
  EXPECT_EQ(l.line_column_to_byte(0, 0), 0u);
  EXPECT_EQ(l.line_column_to_byte(1, 1), 8u);
  EXPECT_EQ(l.line_column_to_byte(0, 4), 4u);  // "a", "b", CR, LF: the next line's start
  EXPECT_FALSE(l.line_column_to_byte(0, 5));
  EXPECT_FALSE(l.line_column_to_byte(3, 0));
  EXPECT_EQ(l.line_start(1).utf16, 4u);
  // The first line takes 4 units, the 4-byte character 2, `x` and LF one each, giving 8, while the
  // byte offset is 10.
  EXPECT_EQ(l.line_start(2).utf16, 8u);
}

TEST(Source, NumbersTheTreeAndFindsRanges) {
  FileId id = file("/source-range.lnx");
  Source empty(id, "");
  EXPECT_EQ(empty.root().kind(), SyntaxKind::Markup);
  EXPECT_TRUE(empty.root().children().empty());
  EXPECT_EQ(empty.lines().len_lines(), 1u);

  Source s(id, "= Title\n#f(x)");
  EXPECT_EQ(s.range(s.root().span().number()), (Range{0, 13}));
  EXPECT_FALSE(s.range(12345));
  EXPECT_EQ(s.root().span().id(), id);
  LinkedNode root(s.root());
  // `= Title`, the line break and `#` fill bytes 0..9, so the call `f(x)` is 9..13 without its
  // `#`.
  auto call = root.find_range(9, 13);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->kind(), SyntaxKind::FuncCall);
  EXPECT_EQ(s.range(call->get().span().number()), (Range{9, 13}));
}

TEST(Source, HashCoversIdAndText) {
  FileId a = file("/hash-a.lnx"), b = file("/hash-b.lnx");
  EXPECT_EQ(Source(a, "x *y*").hash(), Source(a, "x *y*").hash());
  EXPECT_NE(Source(a, "x *y*").hash(), Source(a, "x *z*").hash());
  EXPECT_NE(Source(a, "x").hash(), Source(b, "x").hash());
  Source shared(a, "text");
  Source copy = shared;
  EXPECT_EQ(copy.hash(), shared.hash());
}

}  // namespace
}  // namespace lanyx_syntax
