// Diagnostics, the error types of files, packages and loaded data, and the
// positioning of data-loading errors.
#include "lanyx_library/diag.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "lanyx_syntax/source.hpp"

namespace lanyx_library::diag {

std::string HintedString::debug() const {
  std::string out = "HintedString([";
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (i) out += ", ";
    out += lanyx_syntax::debug_quote(parts_[i]);
  }
  return out + "])";
}

std::vector<std::string> SourceDiagnostic::hint_texts() const {
  std::vector<std::string> out;
  out.reserve(hints.size());
  for (const Hint& h : hints) out.push_back(h.v);
  return out;
}

// Part 0 of the error becomes the message, so the hints start at index 1; an error with one part
// gives a diagnostic without hints. The list returned holds exactly one diagnostic.
Diagnostics at(Span span, const HintedString& error) {
  SourceDiagnostic d = SourceDiagnostic::error(span, error.message());
  for (size_t i = 1; i < error.parts().size(); ++i) d.hint(error.parts()[i]);
  return {std::move(d)};
}

HintedString internal_error(std::string_view message, std::string_view file, uint32_t line, uint32_t column) {
  HintedString h(fmt::format("internal error: {} (occurred at {}:{}:{})", message, file, line, column));
  h.with_hint("please report this as a bug");
  return h;
}

// `NotFound` and `VersionNotFound` read `spec` unchecked, and the latter `latest` too, so whoever
// builds such an error must fill them. For the other kinds `text` is optional and has a fallback
// wording.
std::string PackageError::display() const {
  switch (kind) {
    case Kind::NotFound: return fmt::format("package not found (searched for {})", spec->to_string());
    case Kind::VersionNotFound:
      return fmt::format("package found, but version {} does not exist (latest is {})", spec->version.to_string(),
                         latest->to_string());
    case Kind::NetworkFailed:
      return text ? fmt::format("failed to download package ({})", *text) : "failed to download package";
    case Kind::MalformedArchive:
      return text ? fmt::format("failed to decompress package ({})", *text)
                  : "failed to decompress package (archive malformed)";
    case Kind::Other: return text ? fmt::format("failed to load package ({})", *text) : "failed to load package";
  }
  return {};
}

// A path inside a package that is not held blames the package. When the package is held, or the
// path belongs to none, the file itself is reported by its path.
FileError FileError::missing(const lanyx_syntax::RootedPath& path, bool holds_package) {
  if (const lanyx_syntax::PackageSpec* spec = path.package(); spec && !holds_package) {
    return from_package(PackageError::not_found(*spec));
  }
  return not_found(path.path.as_str());
}

std::string FileError::display() const {
  switch (kind) {
    case Kind::NotFound: return fmt::format("file not found (searched at {})", path);
    case Kind::AccessDenied: return "failed to load file (access denied)";
    case Kind::IsDirectory: return "failed to load file (is a directory)";
    case Kind::NotSource: return "not a Lanyx source file";
    case Kind::InvalidUtf8: return "file is not valid UTF-8";
    case Kind::Path: return fmt::format("failed to load file ({})", lanyx_syntax::message(path_error));
    case Kind::Package: return package->display();
    case Kind::Other: return text ? fmt::format("failed to load file ({})", *text) : "failed to load file";
  }
  return {};
}

// ---- Positions in loaded data.

namespace {

constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kSpanOffsetMax = (uint64_t(1) << 46) - 1;

// Clamps instead of truncating: 4294967296 becomes 4294967295, where a plain cast would give 0.
uint32_t saturate32(size_t v) { return v > kU32Max ? kU32Max : uint32_t(v); }

// The length of the UTF-8 sequence starting at `p`, or 0 when it is invalid.
size_t utf8_len(std::span<const uint8_t> b, size_t p) {
  uint8_t c = b[p];
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
  // such as 0x80 matches no pattern and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  // A sequence cut off by the end of the buffer is invalid too; testing this first keeps the loop
  // below within bounds.
  if (n == 0 || p + n > b.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b[p + i] & 0xc0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (b[p + i] & 0x3f);
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // `kMin` is indexed by length and holds the smallest value that needs it: C0 80 decodes to 0,
  // below 0x80, and is rejected as overlong. ED A0 80 decodes to 0xD800, a surrogate.
  if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Characters in [from, to), each invalid byte sequence counting as one.
size_t count_chars(std::span<const uint8_t> b, size_t from, size_t to) {
  // The bytes 61 FF 80 62 count as three: `a`, one invalid run, `b`. Sequences are judged against
  // the whole buffer, so a character that `to` cuts through still counts as one.
  size_t n = 0;
  for (size_t p = from; p < to; ++n) {
    size_t len = utf8_len(b, p);
    if (len == 0) {
      // An invalid sequence: skip its lead and any continuation bytes.
      ++p;
      while (p < to && (b[p] & 0xc0) == 0x80) ++p;
    } else {
      p += len;
    }
  }
  return n;
}

// The message with its final character (one UTF-8 character) replaced by `suffix`.
std::string replace_last_char(std::string message, const std::string& suffix) {
  if (!message.empty()) {
    // Backs up over continuation bytes, so that a multi-byte last character goes as a whole and
    // the result stays valid UTF-8.
    size_t cut = message.size() - 1;
    while (cut > 0 && (uint8_t(message[cut]) & 0xc0) == 0x80) --cut;
    message.resize(cut);
  }
  return message + suffix;
}

std::optional<LineCol> binary_line_col(const LoadedData& data, const ReportTextPos& pos) {
  switch (pos.kind) {
    case ReportTextPos::Kind::Full:
    case ReportTextPos::Kind::LineCol: return pos.lc;
    case ReportTextPos::Kind::Range:
      // A start equal to the size is still accepted, as the position just after the last byte. The
      // range's end plays no part here.
      if (pos.start > data.bytes.size()) return std::nullopt;
      return LineCol::try_from_byte_pos(pos.start, data.bytes);
    case ReportTextPos::Kind::None: return std::nullopt;
  }
  return std::nullopt;
}

// Positions are stored from zero and shown from one. Widening first keeps a saturated 4294967295
// from wrapping to 0. The closing parenthesis stands in for the one `replace_last_char` removes.
std::string at_suffix(const LineCol& lc) { return fmt::format(" at {}:{})", uint64_t(lc.line) + 1, uint64_t(lc.col) + 1); }

}  // namespace

// The column counts characters, not bytes. For "ab\ncé" and position 6, the last line starts at
// byte 3 and holds two characters before the position, giving {1, 2}, shown as 2:3.
LineCol LineCol::try_from_byte_pos(size_t pos, std::span<const uint8_t> bytes) {
  pos = std::min(pos, bytes.size());
  size_t lines = 0, line_start = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (bytes[i] == '\n') {
      ++lines;
      line_start = i + 1;
    }
  }
  return {saturate32(lines), saturate32(count_chars(bytes, line_start, pos))};
}

std::optional<LineCol> ReportTextPos::resolve_line_col(const lanyx_syntax::Lines& lines) const {
  switch (kind) {
    case Kind::Full: return lc;
    case Kind::LineCol: return lc;
    case Kind::Range: {
      auto line = lines.byte_to_line(start);
      auto col = lines.byte_to_column(start);
      // Both ends must resolve, though only the start is returned; a range reaching past the text
      // gives no position at all.
      if (!line || !col || end > lines.text().size() || !lines.byte_to_column(end)) return std::nullopt;
      return LineCol{saturate32(*line), saturate32(*col)};
    }
    case Kind::None: return std::nullopt;
  }
  return std::nullopt;
}

// The span stays at the place that asked for the data, and the file and position go into the
// message: "(bad value)" for `/a.bin` at {0, 4} becomes "(bad value in a.bin:1:5)". This relies on
// messages ending in a closing parenthesis.
SourceDiagnostic load_err_in_binary(const LoadedData& data, ReportTextPos pos, std::string message) {
  std::optional<LineCol> lc = binary_line_col(data, pos);
  if (data.file) {
    const lanyx_syntax::RootedPath& path = data.file->path();
    std::string where;
    if (const auto* spec = path.package()) {
      where = fmt::format(" in {}{}", spec->to_string(), path.path.as_str());
    } else {
      where = fmt::format(" in {}", std::string_view(path.path.as_str()).substr(1));
    }
    if (lc) where += fmt::format(":{}:{}", uint64_t(lc->line) + 1, uint64_t(lc->col) + 1);
    message = replace_last_char(std::move(message), where + ")");
  } else if (lc) {
    message = replace_last_char(std::move(message), at_suffix(*lc));
  }
  return SourceDiagnostic::error(data.source_span, std::move(message));
}

SourceDiagnostic load_err_in_text(const LoadedData& data, ReportTextPos pos, std::string message) {
  std::string_view text(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size());
  // The whole data must be valid UTF-8 before it is treated as text; one bad sequence anywhere
  // sends the error to the binary form.
  for (size_t p = 0; p < data.bytes.size();) {
    size_t len = utf8_len(data.bytes, p);
    if (len == 0) return load_err_in_binary(data, pos, std::move(message));
    p += len;
  }
  lanyx_syntax::Lines lines{std::string(text)};
  if (data.file) {
    auto span_of = [&](uint64_t s, uint64_t e) {
      return DiagSpan::position(*data.file, std::min(s, kSpanOffsetMax), std::min(e, kSpanOffsetMax));
    };
    if (pos.kind == ReportTextPos::Kind::Full || pos.kind == ReportTextPos::Kind::Range) {
      // A known byte range points straight into the data file, so the message needs no position.
      return SourceDiagnostic::error(span_of(pos.start, pos.end), std::move(message));
    }
    if (pos.kind == ReportTextPos::Kind::LineCol && pos.lc.line < lines.len_lines()) {
      // Step over `col` characters of the line, its line break included.
      size_t start = lines.line_start(pos.lc.line).byte;
      size_t end = pos.lc.line + 1 < lines.len_lines() ? lines.line_start(pos.lc.line + 1).byte : text.size();
      size_t p = start;
      uint32_t stepped = 0;
      while (stepped < pos.lc.col && p < end) {
        // Advancing by at least one byte guarantees that the loop ends.
        p += std::max<size_t>(1, utf8_len(data.bytes, p));
        ++stepped;
      }
      // The line may be shorter than the column asked for. With "ab\n", column 3 lands just after
      // the break, while column 4 stops short and falls through to a span over the whole file,
      // with the position in the message.
      if (stepped == pos.lc.col) return SourceDiagnostic::error(span_of(p, p), std::move(message));
    }
    if (auto lc = pos.resolve_line_col(lines)) message = replace_last_char(std::move(message), at_suffix(*lc));
    return SourceDiagnostic::error(span_of(0, text.size()), std::move(message));
  }
  // Without a file there is nothing to point into, so even an exact range is only told as line and
  // column in the message.
  if (auto lc = pos.resolve_line_col(lines)) message = replace_last_char(std::move(message), at_suffix(*lc));
  return SourceDiagnostic::error(data.source_span, std::move(message));
}

LoadError format_xml_like_error(std::string_view format, const MarkupParseError& error) {
  // Rows and columns arrive counted from one: 3 and 7 become {2, 6}. A 0 stays 0 instead of
  // wrapping around.
  LineCol lc{error.row ? error.row - 1 : 0, error.col ? error.col - 1 : 0};
  std::string message;
  switch (error.kind) {
    case MarkupParseError::Kind::UnexpectedCloseTag:
      message = fmt::format("failed to parse {} (found closing tag '{}' instead of '{}')", format, error.found,
                            error.expected);
      break;
    case MarkupParseError::Kind::UnknownEntity:
      message = fmt::format("failed to parse {} (unknown entity '{}')", format, error.name);
      break;
    case MarkupParseError::Kind::DuplicateAttribute:
      message = fmt::format("failed to parse {} (duplicate attribute '{}')", format, error.name);
      break;
    case MarkupParseError::Kind::NoRootNode: message = fmt::format("failed to parse {} (missing root node)", format); break;
    case MarkupParseError::Kind::Other: message = fmt::format("failed to parse {} ({})", format, error.display); break;
  }
  return {std::move(message), ReportTextPos::line_col(lc)};
}

LoadError load_error_from_utf8(size_t valid_up_to, std::optional<size_t> error_len) {
  // Without an error length the range is empty, at the first invalid byte; with 10 and 2 it is 10
  // to 12.
  size_t end = valid_up_to + error_len.value_or(0);
  // An unsigned sum smaller than its operand has wrapped, so the end is pinned to the maximum and
  // then clamped to 32 bits.
  if (end < valid_up_to) end = std::numeric_limits<size_t>::max();
  return {fmt::format("{} ({})", "failed to convert to string", "file is not valid UTF-8"),
          ReportTextPos::range(saturate32(valid_up_to), saturate32(end))};
}

}  // namespace lanyx_library::diag
