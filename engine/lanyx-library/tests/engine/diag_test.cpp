/*
 * Checks how errors are worded and where they are placed, from a plain message to a diagnostic
 * with a span. Later tests turn byte offsets into lines and columns and map decoder errors back
 * onto the data they came from. Positions are zero-based as values and one-based inside messages,
 * so most expected texts are one higher than the numbers passed in.
 */
#include <gtest/gtest.h>

#include "lanyx_library/diag.hpp"
#include "lanyx_syntax/source.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::diag {
namespace {

using lanyx_syntax::FileId;
using lanyx_syntax::PackageSpec;
using lanyx_syntax::PackageVersion;
using lanyx_testing::TestWorld;

// Views the characters without copying them, so the string must outlive the span. The callers here
// pass literals, which do.
std::span<const uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(Diagnostics, AHintedStringPlacedAtASpanKeepsItsHintsDetached) {
  HintedString h("expected length, found string");
  h.with_hint("a length needs a unit");
  Diagnostics d = at(Span::from_raw(77), h);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].severity, Severity::Error);
  EXPECT_EQ(d[0].span, DiagSpan(Span::from_raw(77)));
  EXPECT_EQ(d[0].message, "expected length, found string");
  ASSERT_EQ(d[0].hints.size(), 1u);
  EXPECT_EQ(d[0].hints[0].v, "a length needs a unit");
  // The span given to at() belongs to the message alone; a hint written without a place of its own
  // must not inherit it.
  EXPECT_TRUE(d[0].hints[0].span.span.is_detached());
  EXPECT_TRUE(d[0].trace.empty());
  // The debug form lists the message first and the hints after it, in one array.
  EXPECT_EQ(h.debug(), R"(HintedString(["expected length, found string", "a length needs a unit"]))");

  // On whole results: success passes, a plain message gains a hint first.
  StrResult<int> failed = fail_message("bad");
  auto placed = at(hint(failed, "try again"), Span::from_raw(5));
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error()[0].message, "bad");
  EXPECT_EQ(placed.error()[0].hint_texts(), std::vector<std::string>{"try again"});
  EXPECT_EQ(*at(StrResult<int>(3), Span::from_raw(5)), 3);
}

// Pairs each produced text with the wording users see, written out in full. Where a detail is
// optional, leaving it out drops the parenthesis, except for a malformed archive, which then says
// "archive malformed". An internal error has two parts, the message with its place in the code and
// a request to report it.
TEST(Diagnostics, ErrorTypesDisplayTheirTexts) {
  PackageSpec spec{"preview", "pkg", {1, 2, 3}};
  struct Case {
    std::string got, want;
  } cases[] = {
      {FileError::not_found("/root/a.lnx").display(), "file not found (searched at /root/a.lnx)"},
      {FileError::access_denied().display(), "failed to load file (access denied)"},
      {FileError::is_directory().display(), "failed to load file (is a directory)"},
      {FileError::not_source().display(), "not a Lanyx source file"},
      {FileError::invalid_utf8().display(), "file is not valid UTF-8"},
      {FileError::from_path(lanyx_syntax::PathError::Escapes).display(),
       "failed to load file (" + std::string(lanyx_syntax::message(lanyx_syntax::PathError::Escapes)) + ")"},
      {FileError::other(std::nullopt).display(), "failed to load file"},
      {FileError::other("disk on fire").display(), "failed to load file (disk on fire)"},
      {FileError::from_package(PackageError::not_found(spec)).display(),
       "package not found (searched for @preview/pkg:1.2.3)"},
      {PackageError::version_not_found(spec, {1, 1, 0}).display(),
       "package found, but version 1.2.3 does not exist (latest is 1.1.0)"},
      {PackageError::network_failed(std::nullopt).display(), "failed to download package"},
      {PackageError::network_failed("timeout").display(), "failed to download package (timeout)"},
      {PackageError::malformed_archive(std::nullopt).display(), "failed to decompress package (archive malformed)"},
      {PackageError::malformed_archive("bad gzip").display(), "failed to decompress package (bad gzip)"},
      {PackageError::other(std::nullopt).display(), "failed to load package"},
      {std::string(FileError::invalid_utf8()), "file is not valid UTF-8"},
      {internal_error("a frame is not finite", "layout/frame.cpp", 12, 3).parts()[0],
       "internal error: a frame is not finite (occurred at layout/frame.cpp:12:3)"},
      {internal_error("x", "f", 1, 1).parts()[1], "please report this as a bug"},
  };
  // EXPECT rather than ASSERT, so one run reports every text that differs.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Diagnostics, LineAndColumnOfAByteCountLineFeedsAndCharacters) {
  // Bytes 0 to 2 are a, b and the line feed, 3 and 4 are c and d, 5 and 6 together form é, 7 is
  // the invalid byte and 8 is z. Four characters therefore precede z on its line, although five
  // bytes do.
  auto data = bytes_of("ab\ncd\xc3\xa9\xffz");
  EXPECT_EQ(LineCol::try_from_byte_pos(0, data), (LineCol{0, 0}));
  EXPECT_EQ(LineCol::try_from_byte_pos(3, data), (LineCol{1, 0}));
  // é is one character, an invalid byte another.
  EXPECT_EQ(LineCol::try_from_byte_pos(8, data), (LineCol{1, 4}));
}

TEST(Diagnostics, DecoderErrorsPointIntoTheirData) {
  TestWorld world;
  FileId project = world.add_file("/data/items.json", "{\n  \"a\": 1,\n  \"b\": tru\n}");
  FileId packaged = world.add_file(TestWorld::package_id(PackageSpec{"preview", "pkg", {0, 1, 0}}, "/data.bin"),
                                   "\x01\x02");
  // Kept in a variable because the two values below only view these bytes.
  auto bytes = world.file(project).value();
  LoadedData from_file{Span::from_raw(9), project, bytes.view()};
  // The same data without a file id. There is no file to point into, so errors stay at the given
  // span and the position can appear only in the message.
  LoadedData direct{Span::from_raw(9), std::nullopt, bytes.view()};

  // A range in a project file: exactly that byte range, message unchanged.
  auto ranged = load_err_in_text(from_file, ReportTextPos::range(19, 22), "failed to parse JSON (bad literal)");
  EXPECT_EQ(ranged.message, "failed to parse JSON (bad literal)");
  EXPECT_EQ(ranged.span, DiagSpan::position(project, 19, 22));

  // Line and column for data given directly: one-based suffix in place of ")".
  auto direct_lc = load_err_in_text(direct, ReportTextPos::line_col({2, 13}), "failed to parse JSON (bad literal)");
  EXPECT_EQ(direct_lc.message, "failed to parse JSON (bad literal at 3:14)");
  EXPECT_EQ(direct_lc.span, DiagSpan(Span::from_raw(9)));

  // Line and column in a file: the offset reached on that line.
  auto file_lc = load_err_in_text(from_file, ReportTextPos::line_col({2, 7}), "failed (x)");
  EXPECT_EQ(file_lc.span, DiagSpan::position(project, 19, 19));
  EXPECT_EQ(file_lc.message, "failed (x)");
  // A column past the line's end covers the whole file with the suffix.
  auto past = load_err_in_text(from_file, ReportTextPos::line_col({0, 40}), "failed (x)");
  EXPECT_EQ(past.span, DiagSpan::position(project, 0, bytes.size()));
  EXPECT_EQ(past.message, "failed (x at 1:41)");

  // No position for binary data in a package file: the package and path.
  auto pkg_bytes = world.file(packaged).value();
  // With no position to give, the suffix consists only of "in" and the file, here the package
  // followed by the path inside it.
  auto in_pkg = load_err_in_binary({Span::from_raw(9), packaged, pkg_bytes.view()}, ReportTextPos::none(),
                                   "failed to decode CBOR (eof)");
  EXPECT_EQ(in_pkg.message, "failed to decode CBOR (eof in @preview/pkg:0.1.0/data.bin)");
  // A project file loses the leading slash and gains line and column.
  auto in_project = load_err_in_binary(from_file, ReportTextPos::range(3, 4), "failed (eof)");
  EXPECT_EQ(in_project.message, "failed (eof in data/items.json:2:2)");
  // No position for data given directly: unchanged.
  EXPECT_EQ(load_err_in_binary(direct, ReportTextPos::none(), "failed (eof)").message, "failed (eof)");
  // Text that is not valid UTF-8 is treated as binary.
  auto invalid = bytes_of("a\xff");
  // The offending byte is at offset 1 on the first line, which the message gives as 1:2.
  EXPECT_EQ(load_err_in_text({Span::from_raw(9), std::nullopt, invalid}, ReportTextPos::range(1, 2), "bad (x)").message,
            "bad (x at 1:2)");
}

TEST(Diagnostics, MarkupAndUtf8ErrorsBecomeLoadErrors) {
  MarkupParseError close{MarkupParseError::Kind::UnexpectedCloseTag, 1, 1, "b", "a", "", ""};
  LoadError e = format_xml_like_error("XML", close);
  EXPECT_EQ(e.message, "failed to parse XML (found closing tag 'b' instead of 'a')");
  EXPECT_EQ(e.pos, ReportTextPos::line_col({0, 0}));
  // A row of 0 cannot be lowered any further and stays 0, while column 5 becomes 4.
  MarkupParseError root{MarkupParseError::Kind::NoRootNode, 0, 5, "", "", "", ""};
  EXPECT_EQ(format_xml_like_error("XML", root).pos, ReportTextPos::line_col({0, 4}));
  EXPECT_EQ(format_xml_like_error("XML", root).message, "failed to parse XML (missing root node)");
  MarkupParseError entity{MarkupParseError::Kind::UnknownEntity, 3, 2, "", "", "nbsp", ""};
  EXPECT_EQ(format_xml_like_error("XML", entity).message, "failed to parse XML (unknown entity 'nbsp')");
  // For a kind without a wording of its own, the free text in the last field goes into the
  // parentheses unchanged.
  MarkupParseError other{MarkupParseError::Kind::Other, 3, 2, "", "", "", "unexpected end of stream"};
  EXPECT_EQ(format_xml_like_error("XML", other).message, "failed to parse XML (unexpected end of stream)");

  // Four bytes were valid and the bad sequence is two bytes long, which gives the range 4 to 6.
  // Without a length, as in the last check, the range is empty at 4.
  LoadError utf8 = load_error_from_utf8(4, 2);
  EXPECT_EQ(utf8.message, "failed to convert to string (file is not valid UTF-8)");
  EXPECT_EQ(utf8.pos, ReportTextPos::range(4, 6));
  EXPECT_EQ(load_error_from_utf8(4, std::nullopt).pos, ReportTextPos::range(4, 4));
}

}  // namespace
}  // namespace lanyx_library::diag
