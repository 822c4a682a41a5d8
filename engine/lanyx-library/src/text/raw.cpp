// Raw text: the raw element and its lines, tab expansion, the built-in
// theme, the highlighter of the engine's own languages and the dispatch to
// the general highlighter, and the element's construct and set rule, which
// load syntaxes and themes.
#include "lanyx_library/text/raw.hpp"

#include <algorithm>
#include <memory>
#include <span>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/one_or_multiple.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/grammar.hpp"
#include "lanyx_library/text/terms.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "lanyx_syntax/chars.hpp"
#include "lanyx_syntax/highlight.hpp"
#include "lanyx_syntax/linked.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::layout {
// The alignment field's value and debug form, as an alignment's.
static foundations::Value into_value(HAlignment a) { return into_value(Alignment::h(a)); }
static std::string debug_text(HAlignment a) { return debug_text(Alignment::h(a)); }
}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {

template <>
struct Cast<text::RawLines> {
  // The declared type is an array, matching what into_value(RawLines) produces.
  static CastInfo input() { return CastInfo::type(types::kArray); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Array); }
  // No array is ever turned into lines: every value ends in the cast error. The field is filled by
  // raw_synthesize from the highlighter's output.
  static HintedResult<text::RawLines> from_value(Value v) { return input().error(v); }
};

template <>
struct Cast<text::RawContent> {
  static CastInfo input() { return CastInfo::type(types::kStr); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedResult<text::RawContent> from_value(Value v) {
    auto s = Cast<Str>::from_value(std::move(v));
    if (!s) return diag::fail(std::move(s).error());
    // A string from a call is stored as one Str, without spans per line. prepare later splits it
    // and gives each line the element's span.
    return text::RawContent{std::move(*s)};
  }
};

template <>
struct Cast<text::TabSize> {
  static CastInfo input() { return CastInfo::type(types::kInt); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Int); }
  static HintedResult<text::TabSize> from_value(Value v) {
    auto n = Cast<uint64_t>::from_value(std::move(v));
    if (!n) return diag::fail(std::move(n).error());
    // The limit bounds what expand_tabs may reserve, which grows with the number of tabs times the
    // tab size.
    if (*n > text::kMaxTabSize) return HintedString("tab size must be at most " + std::to_string(text::kMaxTabSize));
    return text::TabSize{*n};
  }
};

// Syntaxes and themes given as paths are loaded by the element's own
// construct and set rule, where the world is at hand; these casts serve the
// field table and take bytes, which need none.
template <>
struct Cast<text::RawSyntaxes> {
  using Sources = OneOrMultiple<loading::DataSource>;
  static CastInfo input() { return Cast<Sources>::input(); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return Cast<Sources>::castable(v); }
  static HintedResult<text::RawSyntaxes> from_value(Value v) {
    auto sources = Cast<Sources>::from_value(std::move(v));
    if (!sources) return diag::fail(std::move(sources).error());
    text::RawSyntaxes out;
    for (loading::DataSource& source : sources->items) {
      if (source.is_path()) return HintedString("a path must be loaded where it is written");
      // Decoding comes before the move below, because it reads the bytes out of source. The first
      // source that fails ends the cast, and the sets decoded so far are dropped with out.
      auto set = text::RawSyntax::decode(source.bytes());
      if (!set) return HintedString(set.error().message);
      out.sources.push_back(std::move(source));
      // sources and sets grow together, so the same index in both refers to the same syntax file.
      out.sets.push_back(std::move(*set));
    }
    return out;
  }
};

template <>
struct Cast<text::RawThemeValue> {
  using Given = Smart<std::optional<loading::DataSource>>;
  static CastInfo input() { return Cast<Given>::input(); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return Cast<Given>::castable(v); }
  static HintedResult<text::RawThemeValue> from_value(Value v) {
    auto given = Cast<Given>::from_value(std::move(v));
    if (!given) return diag::fail(std::move(given).error());
    // Three cases stay distinct: auto gives the default value, for which highlight_impl uses the
    // built-in theme; none gives Kind::None, which turns highlighting off; a source gives
    // Kind::Loaded with the decoded theme.
    if (given->is_auto()) return text::RawThemeValue{};
    if (!given->custom_value()) return text::RawThemeValue{text::RawThemeValue::Kind::None, std::nullopt, {}};
    // This refers into given, which lives until the function returns. The result stores the source
    // beside the theme decoded from it.
    const loading::DataSource& source = *given->custom_value();
    if (source.is_path()) return HintedString("a path must be loaded where it is written");
    auto theme = text::RawTheme::decode(source.bytes());
    if (!theme) return HintedString(theme.error().message);
    return text::RawThemeValue{text::RawThemeValue::Kind::Loaded, source, std::move(*theme)};
  }
};

}  // namespace lanyx_library::foundations

namespace lanyx_library::text {

namespace {

namespace caps = foundations::caps;
using foundations::Value;
using Lines = std::vector<std::pair<Str, Span>>;

// ---- The built-in theme.

grammar::ThemeItem item(std::string_view selector, std::optional<std::string_view> color,
                        std::optional<uint8_t> style) {
  grammar::ThemeItem out;
  out.scope = grammar::parse_selectors(selector);
  // Without a colour the foreground is not assigned, so an item can set only a font style, as the
  // one for "markup.bold" does.
  if (color) out.style.foreground = grammar::parse_hex_color(*color);
  out.style.font_style = style;
  return out;
}

using grammar::kBold;
using grammar::kItalic;
using grammar::kUnderline;
using grammar::PieceStyle;

// ---- Lines.

Lines split_lines(std::string_view text, Span span) {
  Lines out;
  // All lines get the same span, because a plain string carries no position for its single lines.
  for (std::string_view line : lanyx_syntax::split_newlines(text)) out.emplace_back(Str(line), span);
  return out;
}

// Brings both forms of the text to tab-free lines. Given lines without a tab are returned as they
// are and keep their own spans. One tab in any line sends the whole text through joining,
// expansion and splitting, after which every line has the element's span.
Lines prepare(const RawElem& raw, Span span, const StyleChain& styles) {
  if (const auto* lines = std::get_if<Lines>(&raw.text.v)) {
    bool tab = std::any_of(lines->begin(), lines->end(),
                           [](const auto& l) { return l.first.view().find('\t') != std::string_view::npos; });
    if (!tab) return *lines;
  }
  std::string text = raw.text.text();
  // Expansion has to come before the split and the highlighting, since piece offsets and line
  // texts are measured on the expanded text.
  if (text.find('\t') != std::string::npos) text = expand_tabs(text, RawElem::tab_size_in(styles).v);
  return split_lines(text, span);
}

Content line_elem(size_t i, size_t count, Str text, Content body, Span span) {
  RawLine line;
  // i counts from 0 but the field counts from 1: the first of three lines gets number 1 and count
  // 3.
  line.number = int64_t(i + 1);
  line.count = int64_t(count);
  line.text = std::move(text);
  line.body = std::move(body);
  return std::move(line).pack().spanned(span);
}

// How pieces are coloured: against the theme's own foreground, and for the
// HTML target through its span routine instead of the text's fill.
struct PieceFormat {
  // Pieces in exactly this colour, alpha included, get no fill of their own and so take whatever
  // fill surrounds the raw text.
  grammar::Rgba reference{0, 0, 0, 255};
  // Null means that colour is set through the text's fill. highlight_impl sets it only when
  // routines are given and the target is HTML.
  foundations::Content (*html_span)(foundations::Content, const visualize::Color&) = nullptr;
};

// One highlighted piece: text with its span and offset in the line,
// coloured where it differs from the theme's own foreground, then strong,
// emph and underline.
Content styled(std::string_view piece, const PieceStyle& style, const PieceFormat& format, Span span, size_t offset) {
  Content body = TextElem::packed(piece).spanned(span);
  // The offset counts bytes from the start of the line. It lets a piece in mid-line be traced to
  // its place in the source although all pieces of the line share one span; at 0 the span alone is
  // enough.
  if (offset != 0) {
    foundations::Styles s;
    TextElem::set_span_offset(s, offset);
    body = foundations::content::styled_with_map(std::move(body), std::move(s));
  }
  if (style.foreground != format.reference) {
    // Maps a byte to the range 0 to 1, so 255 becomes 1.0 and 0 stays 0.
    auto f = [](uint8_t b) { return float(b) / 255.f; };
    visualize::Color color(visualize::ProcessColor::rgb(f(style.foreground[0]), f(style.foreground[1]),
                                                        f(style.foreground[2]), f(style.foreground[3])));
    if (format.html_span) {
      body = format.html_span(std::move(body), color);
    } else {
      foundations::Styles s;
      TextElem::set_property(s, TextElem::Field::fill, visualize::Paint{color});
      body = foundations::content::styled_with_map(std::move(body), std::move(s));
    }
  }
  Span wrap = span;
  // The wrappers nest in a fixed order, each taking the body built so far: strong is innermost,
  // emph goes around it and underline is outermost. A piece with all three bits gives
  // underline(emph(strong(text))).
  if (style.font_style & kBold) {
    model::StrongElem e;
    e.body = std::move(body);
    body = std::move(e).pack().spanned(wrap);
  }
  if (style.font_style & kItalic) {
    model::EmphElem e;
    e.body = std::move(body);
    body = std::move(e).pack().spanned(wrap);
  }
  if (style.font_style & kUnderline) {
    UnderlineElem e;
    e.body = std::move(body);
    body = std::move(e).pack().spanned(wrap);
  }
  return body;
}

// The engine's own highlighter: walks the tree, keeping the scopes of the
// tagged nodes on the way down, and cuts leaves at line breaks.
class ThemedHighlighter {
 public:
  // The code, lines, theme and output are held by view or reference, so they must all outlive the
  // highlighter. format is copied.
  ThemedHighlighter(std::string_view code, const Lines& lines, const grammar::Theme& theme, PieceFormat format,
                    std::vector<Content>& out)
      : code_(code), lines_(lines), theme_(theme), format_(format), out_(out) {}

  void run(const lanyx_syntax::LinkedNode& root) {
    inner(root);
    // A line is otherwise written only when the next one begins, so the last is still pending
    // here. It runs to the end of the code, as no line break follows it.
    if (!pieces_.empty()) flush(line_, range_start_, code_.size());
  }

 private:
  // Falls back to a detached span if the tree yields more lines than were passed in.
  Span span_of(size_t i) const { return i < lines_.size() ? lines_[i].second : Span::detached(); }

  void flush(size_t i, size_t start, size_t end) {
    out_.push_back(line_elem(i, lines_.size(), Str(code_.substr(start, end - start)),
                             foundations::content::sequence(std::move(pieces_)), span_of(i)));
    // The vector was moved from just above, and clearing it puts it in a known empty state before
    // the next line's pieces go in.
    pieces_.clear();
  }

  // Only leaves produce text; inner nodes just pass their scopes on. Leaves are visited in source
  // order, which range_end_ depends on, since it adds up their lengths. A leaf that spans lines,
  // such as a block comment, is cut into pieces that share one style.
  void inner(const lanyx_syntax::LinkedNode& node) {
    if (node.children().empty()) {
      // The style is looked up once per leaf. The leaf's own scope is already on the stack,
      // because the parent pushed it before the call.
      PieceStyle style = grammar::style_for(theme_, stack_);
      std::string_view text = code_.substr(node.offset(), node->len());
      size_t length = 0;
      bool first = true;
      for (std::string_view part : lanyx_syntax::split_newlines(text)) {
        if (!first) {
          // Closes the line before the break. length already counts the break, hence the 1 taken
          // off. For a leaf "a\nb" at offset 0, length is 2 when "b" is reached: the line is the
          // range 0 to 1, and the next one starts at 2.
          flush(line_, range_start_, range_end_ + length - 1);
          range_start_ = range_end_ + length;
          ++line_;
        }
        first = false;
        size_t start = node.offset() + length;
        // The search starts one byte before the piece, so a line break at start itself is not
        // taken for the beginning of the line. At start 0 the subtraction would wrap around, so
        // that case is handled apart and yields offset 0.
        size_t line_start = code_.rfind('\n', start == 0 ? std::string_view::npos : start - 1);
        // For "ab\ncd" a piece at 3 finds the break at 2 and gets offset 3 - 2 - 1 = 0, while one
        // at 4 gets 1. On the first line there is no earlier break and start is the offset.
        size_t offset = line_start == std::string_view::npos || start == 0 ? start : start - line_start - 1;
        pieces_.push_back(styled(part, style, format_, span_of(line_), offset));
        // The 1 stands for the line break. This holds because highlight_impl joins the lines with
        // a single '\n', which is one byte.
        length += part.size() + 1;
      }
      // Done after the loop, because the flushes above need the end of the leaves before this one.
      range_end_ += text.size();
    }
    for (const lanyx_syntax::LinkedNode& child : node.children()) {
      auto tag = lanyx_syntax::highlight(child);
      // Each push is matched by a pop after the child is done, so the stack is the same on return
      // as on entry and siblings do not see each other's scopes. A child without a tag adds
      // nothing and inherits its ancestors' scopes.
      if (tag) stack_.emplace_back(lanyx_syntax::scope(*tag));
      inner(child);
      if (tag) stack_.pop_back();
    }
  }

  std::string_view code_;
  const Lines& lines_;
  const grammar::Theme& theme_;
  PieceFormat format_;
  std::vector<Content>& out_;
  // The scopes from the outermost tagged ancestor to the current node, in that order.
  std::vector<std::string> stack_;
  std::vector<Content> pieces_;
  // range_start_ is the byte where the current line begins, range_end_ the end of the last
  // finished leaf, and line_ the index from 0 of the line whose pieces are being collected.
  size_t range_start_ = 0, range_end_ = 0, line_ = 0;
};

// The result for theme none and for unknown languages: one uncoloured text per line, so that a
// show rule on lines still finds a line element with number, count and text.
std::vector<Content> plain_lines(const Lines& lines) {
  std::vector<Content> out;
  for (size_t i = 0; i < lines.size(); ++i)
    out.push_back(line_elem(i, lines.size(), lines[i].first, TextElem::packed(lines[i].first).spanned(lines[i].second),
                            lines[i].second));
  return out;
}

// The syntax for a language tag: by extension, else by name, in the user's
// sets in order and then in the built-in collection.
const grammar::SyntaxDef* find_syntax(std::string_view tag, std::span<const grammar::SyntaxSet* const> user,
                                      const grammar::SyntaxSet** found) {
  // Extension and name are both tried in one set before the next is looked at, so a match by name
  // in an earlier user set wins over a match by extension in a later one.
  auto in = [&](const grammar::SyntaxSet& set) {
    const grammar::SyntaxDef* s = set.find_by_extension(tag);
    if (!s) s = set.find_by_name(tag);
    // found is written only on a match, and the caller may read it only if the returned syntax is
    // not null. The set is needed along with the syntax, as the line highlighter takes both.
    if (s) *found = &set;
    return s;
  };
  for (const grammar::SyntaxSet* set : user)
    if (const grammar::SyntaxDef* s = in(*set)) return s;
  return in(grammar::builtin_syntaxes());
}

// The general highlighter, one line highlighter carried over the lines. A
// line it cannot finish (a pattern that does not compile, a line over its
// limits) is shown as plain text rather than dropped.
std::vector<Content> general_lines(const Lines& lines, const grammar::SyntaxSet& set, const grammar::SyntaxDef& syntax,
                                   const grammar::Theme& theme, const PieceFormat& format) {
  grammar::LineHighlighter h(set, syntax, theme);
  std::vector<Content> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& [text, span] = lines[i];
    auto pieces = h.highlight(text.view());
    Content body;
    if (!pieces) {
      body = TextElem::packed(text).spanned(span);
    } else {
      std::vector<Content> parts;
      size_t offset = 0;
      for (const auto& [style, piece] : *pieces) {
        parts.push_back(styled(piece, style, format, span, offset));
        // piece.size() is in bytes, the same unit that ThemedHighlighter passes to styled. Pieces
        // "int" and " x" get the offsets 0 and 3.
        offset += piece.size();
      }
      body = foundations::content::sequence(std::move(parts));
    }
    out.push_back(line_elem(i, lines.size(), text, std::move(body), span));
  }
  return out;
}

// ---- Capabilities.

foundations::Styles raw_show_set(const Content& elem, const StyleChain& styles) {
  // These styles apply to the content of every raw element. Most of them protect the code as
  // written: hyphenation would add hyphens that are not in it, and overhang or extra spacing
  // between scripts would shift characters out of their columns.
  foundations::Styles out;
  TextElem::set_property(out, TextElem::Field::overhang, false);
  TextElem::set_property(out, TextElem::Field::lang, Lang::english());
  TextElem::set_property(out, TextElem::Field::hyphenate, foundations::Smart<bool>::custom(false));
  // The size is relative to the surrounding text, so raw text in a heading grows with the heading:
  // at 20pt it comes out at 16pt.
  TextElem::set_property(out, TextElem::Field::size, TextSize{layout::Length::ems(0.8)});
  TextElem::set_property(out, TextElem::Field::font,
                         FontList{{FontFamily::with_coverage("DejaVu Sans Mono", std::nullopt)}});
  TextElem::set_property(out, TextElem::Field::cjk_latin_spacing, CjkLatinSpacing{false});
  // Only a block has paragraphs of its own in which justification would stretch the spaces of the
  // code. Inline raw text leaves the enclosing paragraph's setting alone.
  if (elem.payload<RawElem>().get_block(styles))
    foundations::styles::set(out, model::ParElem::VTABLE, uint8_t(model::ParElem::Field::justify), false);
  return out;
}
constexpr foundations::ShowSetOps kShowSet{&raw_show_set};

diag::SourceResult<std::monostate> raw_synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  // The lines are computed in full before the element is opened for writing, as highlight reads
  // and hashes the same element.
  std::vector<Content> lines = highlight(elem, styles, &engine.routines());
  elem.payload_mut<RawElem>().lines.set(RawLines{std::move(lines)});
  return std::monostate{};
}
constexpr foundations::SynthesizeOps kSynthesize{&raw_synthesize};

// Gives the text as it was written, with tabs still in place, since it reads the text field and
// not the highlighted lines.
void raw_plain(const Content& c, std::string& out) { out += c.payload<RawElem>().text.text(); }
constexpr foundations::PlainTextOps kRawPlain{&raw_plain};
void line_plain(const Content& c, std::string& out) { out += c.payload<RawLine>().text.view(); }
constexpr foundations::PlainTextOps kLinePlain{&line_plain};

// Entries with a null pointer only mark the element as having that capability; the others point to
// the functions that carry it out.
constexpr foundations::CapabilityEntry kRawCaps[] = {{&caps::Locatable, nullptr},       {&caps::Taggable, nullptr},
                                                     {&caps::FigureBodyKind, nullptr},  {&caps::ShowSet, &kShowSet},
                                                     {&caps::Synthesize, &kSynthesize}, {&caps::PlainText, &kRawPlain}};
constexpr foundations::CapabilityEntry kLineCaps[] = {{&caps::Taggable, nullptr}, {&caps::PlainText, &kLinePlain}};

// region may be null when none is set, so it is turned into an optional before the lookup.
Str raw_local_name(const Lang& lang, const Region* region) {
  return Str(text::lang::localized_str(lang, region ? std::optional<Region>(*region) : std::nullopt, "raw"));
}

// The named fields, in field order; each one given is handed to `put`
// with its field. Syntaxes and themes are loaded here, where the call is
// evaluated.
template <class Put>
diag::SourceResult<std::monostate> take_named(Engine& engine, foundations::Args& args, Put&& put) {
  using lanyx_syntax::Spanned;
  // Every argument follows the same pattern. A failed result stops at once; a missing argument
  // does not call put, so the field stays unset and the style chain decides. put may already have
  // run when a later argument fails, so callers must throw away what they collected.
  auto block = args.named<bool>("block");
  if (!block) return diag::fail(std::move(block).error());
  if (*block) put(RawElem::Field::block, **block);
  auto lang = args.named<std::optional<Str>>("lang");
  if (!lang) return diag::fail(std::move(lang).error());
  // The outer optional says whether the argument was given, the inner one whether it was none.
  // With lang: none, put receives an empty optional, which overrides an outer set rule, whereas
  // leaving lang out does not.
  if (*lang) put(RawElem::Field::lang, std::move(**lang));
  auto align = args.named<layout::HAlignment>("align");
  if (!align) return diag::fail(std::move(align).error());
  if (*align) put(RawElem::Field::align, **align);
  auto syntaxes = args.named<Spanned<foundations::OneOrMultiple<loading::DataSource>>>("syntaxes");
  if (!syntaxes) return diag::fail(std::move(syntaxes).error());
  if (*syntaxes) {
    // The argument's span goes along, so that a file that cannot be loaded is reported at the
    // place where it was named.
    auto loaded = RawSyntaxes::load(
        engine.world, Spanned<std::vector<loading::DataSource>>{std::move((*syntaxes)->v.items), (*syntaxes)->span});
    if (!loaded) return diag::fail(std::move(loaded).error());
    put(RawElem::Field::syntaxes, std::move(*loaded));
  }
  auto theme = args.named<Spanned<foundations::Smart<std::optional<loading::DataSource>>>>("theme");
  if (!theme) return diag::fail(std::move(theme).error());
  if (*theme) {
    // Follows the same three cases as the cast for RawThemeValue, except that a source goes
    // through the world and may therefore be a path.
    const auto& given = (*theme)->v;
    if (given.is_auto()) {
      put(RawElem::Field::theme, RawThemeValue{});
    } else if (!given.custom_value()) {
      put(RawElem::Field::theme, RawThemeValue{RawThemeValue::Kind::None, std::nullopt, {}});
    } else {
      auto loaded =
          RawThemeValue::load(engine.world, Spanned<loading::DataSource>{*given.custom_value(), (*theme)->span});
      if (!loaded) return diag::fail(std::move(loaded).error());
      put(RawElem::Field::theme, std::move(*loaded));
    }
  }
  auto tab = args.named<TabSize>("tab-size");
  if (!tab) return diag::fail(std::move(tab).error());
  if (*tab) put(RawElem::Field::tab_size, **tab);
  return std::monostate{};
}

diag::SourceResult<Content> construct_raw(Engine& engine, foundations::Args& args) {
  // The text is taken first and must be present; the named fields follow.
  auto text = args.expect<RawContent>("text");
  if (!text) return diag::fail(std::move(text).error());
  RawElem e;
  e.text = std::move(*text);
  auto named = take_named(engine, args, [&](RawElem::Field f, auto v) {
    using T = decltype(v);
    // The field is chosen by the type of the value, which works because the six fields have six
    // different types. The last branch takes whatever is left, here TabSize. A new field whose
    // type is already in use would have to be told apart by f.
    if constexpr (std::is_same_v<T, bool>)
      e.block.set(v);
    else if constexpr (std::is_same_v<T, std::optional<Str>>)
      e.lang.set(std::move(v));
    else if constexpr (std::is_same_v<T, layout::HAlignment>)
      e.align.set(v);
    else if constexpr (std::is_same_v<T, RawSyntaxes>)
      e.syntaxes.set(std::move(v));
    else if constexpr (std::is_same_v<T, RawThemeValue>)
      e.theme.set(std::move(v));
    else
      e.tab_size.set(v);
    (void)f;
  });
  if (!named) return diag::fail(std::move(named).error());
  return Content::make(std::move(e));
}

diag::SourceResult<foundations::Styles> set_raw(Engine& engine, foundations::Args& args) {
  foundations::Styles s;
  auto named = take_named(engine, args, [&](RawElem::Field f, auto v) {
    // Here the field number picks the property, so one line serves all types. A set rule does not
    // take the text, as take_named reads named arguments only.
    foundations::styles::set(s, RawElem::VTABLE, uint8_t(f), std::move(v));
  });
  if (!named) return diag::fail(std::move(named).error());
  return s;
}

// Makes the line element reachable as a member of raw, so that users can write rules for raw.line.
void raw_scope(foundations::Scope& s) { s.define("line", Value::func(foundations::Func::element(&RawLine::VTABLE))); }

}  // namespace

// Joins given lines with '\n' and adds none at the end: "a" and "b" give "a\nb", and no lines give
// an empty string.
std::string RawContent::text() const {
  if (const auto* s = std::get_if<Str>(&v)) return s->to_string();
  std::string out;
  const auto& lines = std::get<Lines>(v);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i].first.view();
  }
  return out;
}

Value into_value(const RawLines& l) {
  foundations::Array out;
  for (const Content& c : l.v) out.push_back(Value::content(c));
  return Value::array(std::move(out));
}
std::string debug_text(const RawLines& l) { return foundations::debug_text(l.v); }

}  // namespace lanyx_library::text

namespace lanyx_library::foundations {
std::string debug_text(const text::RawContent& r) {
  using Lines = std::vector<std::pair<Str, Span>>;
  // The prefix shows which of the two forms is held. Lines "a" and "b" print as Lines(["a", "b"]),
  // without their spans.
  if (const auto* s = std::get_if<Str>(&r.v)) return "Text(" + debug_text(*s) + ")";
  std::string out = "Lines([";
  const auto& lines = std::get<Lines>(r.v);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += ", ";
    out += debug_text(lines[i].first);
  }
  return out + "])";
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::text {
// The value seen by users is always a string, so it does not show whether the text was held as one
// string or as lines.
Value into_value(const RawContent& r) { return Value::str(Str(r.text())); }
std::string debug_text(TabSize t) { return std::to_string(t.v); }
Value into_value(TabSize t) { return Value::integer(int64_t(t.v)); }

// Pads each tab up to the next tab stop rather than by a fixed width. With size 4, "ab\tc" has
// column 2 at the tab and gets 4 - 2 = 2 spaces; a tab at column 4 gets all 4.
std::string expand_tabs(std::string_view text, uint64_t tab_size) {
  size_t tabs = size_t(std::count(text.begin(), text.end(), '\t'));
  // Avoids a modulo by zero. With tab size 0 the divisor is 1, the remainder 0 and n is 0, so tabs
  // simply disappear.
  uint64_t divisor = std::max<uint64_t>(tab_size, 1);
  std::string out;
  // An upper bound, as no tab becomes more than tab_size spaces.
  out.reserve(text.size() - tabs + tabs * size_t(tab_size));
  uint64_t column = 0;
  // Columns count grapheme clusters, not bytes, so a letter with a combining accent takes one
  // column. "\r\n" is a single cluster and therefore has to be compared as a pair.
  for (std::string_view cluster : foundations::str::clusters(text)) {
    if (cluster == "\t") {
      uint64_t n = tab_size - column % divisor;
      out.append(size_t(n), ' ');
      column += n;
    } else if (cluster == "\r\n" || cluster == "\n" || cluster == "\v" || cluster == "\f" || cluster == "\r" ||
               cluster == "\u0085" || cluster == "\u2028" || cluster == "\u2029") {
      out += cluster;
      // Tab stops are measured from the start of each line.
      column = 0;
    } else {
      out += cluster;
      ++column;
    }
  }
  return out;
}

const grammar::Theme& raw_theme() {
  // Built on the first call and shared from then on, so callers may keep the reference. The theme
  // gets no foreground here, and highlight_impl then uses opaque black as the reference colour.
  static const grammar::Theme theme = [] {
    grammar::Theme t;
    t.name = "Lanyx Light";
    t.items = {
        item("comment", "#74747c", std::nullopt),
        item("constant.character.escape", "#1d6c76", std::nullopt),
        item("markup.bold", std::nullopt, kBold),
        item("markup.italic", std::nullopt, kItalic),
        item("markup.underline", std::nullopt, kUnderline),
        item("markup.raw", "#6b6b6f", std::nullopt),
        item("string.other.math.lanyx", std::nullopt, std::nullopt),
        item("punctuation.definition.math", "#198810", std::nullopt),
        item("keyword.operator.math, punctuation.math.lanyx", "#1d6c76", std::nullopt),
        item("markup.heading, entity.name.section", std::nullopt, kBold),
        item("markup.heading.lanyx", std::nullopt, uint8_t(kBold | kUnderline)),
        item("punctuation.definition.list", "#8b41b1", std::nullopt),
        item("markup.list.term", std::nullopt, kBold),
        item("entity.name.label, markup.other.reference", "#1d6c76", std::nullopt),
        item("keyword, constant.language, variable.language", "#d73948", std::nullopt),
        item("storage.type, storage.modifier", "#d73948", std::nullopt),
        item("constant", "#b60157", std::nullopt),
        item("string", "#198810", std::nullopt),
        item("entity.name, variable.function, support", "#4b69c6", std::nullopt),
        item("support.macro", "#16718d", std::nullopt),
        item("meta.annotation", "#301414", std::nullopt),
        item("entity.other, meta.interpolation", "#8b41b1", std::nullopt),
        item("meta.diff.range", "#8b41b1", std::nullopt),
        item("markup.inserted, meta.diff.header.to-file", "#198810", std::nullopt),
        item("markup.deleted, meta.diff.header.from-file", "#d73948", std::nullopt),
        item("meta.mapping.key.json string.quoted.double.json", "#4b69c6", std::nullopt),
        item("meta.mapping.value.json string.quoted.double.json", "#198810", std::nullopt),
    };
    return t;
  }();
  return theme;
}

namespace {

std::vector<Content> highlight_impl(const Content& elem, const StyleChain& styles, const Routines* routines) {
  const auto& raw = elem.payload<RawElem>();
  // Both highlighters and the plain fallback work on these lines, so the text, count and spans of
  // the result do not depend on which of them runs.
  Lines lines = prepare(raw, elem.span(), styles);
  RawThemeValue chosen = raw.get_theme(styles);
  // Checked before the theme is chosen, since with none there is no theme to refer to.
  if (chosen.kind == RawThemeValue::Kind::None) return plain_lines(lines);
  // For a loaded theme this refers to an object that chosen holds, so chosen must stay alive until
  // the end of the function.
  const grammar::Theme& theme = chosen.kind == RawThemeValue::Kind::Loaded ? *chosen.theme.theme : raw_theme();
  PieceFormat format{theme.foreground.value_or(grammar::Rgba{0, 0, 0, 255}), nullptr};
  if (routines && foundations::target_of(styles) == foundations::Target::Html)
    format.html_span = routines->html_span_filled;
  std::optional<Str> lang = raw.get_lang(styles);
  // The tag is matched in lower case, so "RS" and "rs" find the same syntax. Without a language
  // the tag is "txt", which goes through the lookup like any other.
  std::string tag = lang ? convert_case(lang->view(), Case::Lower) : std::string("txt");
  if (tag != "lnx" && tag != "lanyx" && tag != "lnxc" && tag != "lnxm") {
    // The user's sets, outermost set rule first and the element's own last.
    RawSyntaxes user = raw.get_syntaxes(styles);
    // These pointers borrow from user, which must not be released before general_lines returns.
    std::vector<const grammar::SyntaxSet*> sets;
    for (const RawSyntax& s : user.sets) sets.push_back(s.set.get());
    const grammar::SyntaxSet* set = nullptr;
    const grammar::SyntaxDef* syntax = find_syntax(tag, sets, &set);
    // An unknown language is not an error: the text appears without colours.
    if (!syntax) return plain_lines(lines);
    return general_lines(lines, *set, *syntax, theme, format);
  }
  // With no lines there is nothing to parse, and the result is an empty list.
  if (lines.empty()) return plain_lines(lines);

  std::string code;
  // The source is put together again from the prepared lines, not taken from the element, so that
  // its offsets fit the expanded tabs. The single '\n' between lines is what the line arithmetic
  // in ThemedHighlighter counts on.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) code += '\n';
    code += lines[i].first.view();
  }
  // The tag picks the parser's starting mode: "lnxc" is code, "lnxm" is math, and "lnx" and
  // "lanyx" are both markup.
  lanyx_syntax::SyntaxNode root = tag == "lnxc"   ? lanyx_syntax::parse_code(code)
                                  : tag == "lnxm" ? lanyx_syntax::parse_math(code)
                                                  : lanyx_syntax::parse(code);
  std::vector<Content> out;
  ThemedHighlighter h(code, lines, theme, format, out);
  h.run(lanyx_syntax::LinkedNode(root));
  return out;
}

// The memoisation key: the element's content hash, then the style chain's.
struct HighlightKey {
  // The key holds references only, so it is valid just for the duration of the lookup and must not
  // be stored.
  const Content& elem;
  const StyleChain& styles;
  template <class H>
  void hash_into(H& h) const {
    // Both hashes are needed: the same element gives different lines under other styles, for
    // example with another theme, language or target in the chain. Anything new that
    // highlight_impl reads must be covered by one of the two, or stale lines would be returned.
    h.write_u128(lanyx_utils::hash::hash128(elem));
    h.write_u128(styles.hash());
  }
};

}  // namespace

std::vector<Content> highlight(const Content& elem, const StyleChain& styles, const Routines* routines) {
  // The routines are not part of the key: they are the same in every compile.
  static lanyx_utils::memo::Cache<std::vector<Content>, const HighlightKey&> cache("Packed<RawElem>::highlight");
  // The lambda runs only if the cache has no result for the key, and reads the element and styles
  // through that key.
  return cache.call([&](const HighlightKey& k) { return highlight_impl(k.elem, k.styles, routines); },
                    HighlightKey{elem, styles});
}

Content raw_inline_code(Str t) {
  RawElem e;
  e.text = RawContent{std::move(t)};
  // block and lang are set on the element itself, so outer set rules for raw cannot turn the code
  // into a block or change its language. "lnxc" makes highlight_impl parse it in code mode.
  e.block.set(false);
  e.lang.set(Str("lnxc"));
  return std::move(e).pack();
}

// The table ties the element to the functions above: construct_raw serves calls, set_raw serves
// set rules, and both read their named arguments through take_named so that they accept the same
// ones.
LANYX_ELEMENT_DEFINE(RawElem, LANYX_RAW_FIELDS)
LANYX_ELEMENT_VTABLE(RawElem, .name = "raw", .title = "Raw Text / Code",
                     .docs = "Raw text with optional syntax highlighting.", .file = __FILE__, .type_name = "RawElem",
                     .construct = &construct_raw, .set = &set_raw, .local_name = &raw_local_name,
                     .build_scope = &raw_scope, .capabilities = kRawCaps);

// RawLine names no construct or set function of its own in this table. The lines in this code are
// made by line_elem.
LANYX_ELEMENT_DEFINE(RawLine, LANYX_RAW_LINE_FIELDS)
LANYX_ELEMENT_VTABLE(RawLine, .name = "line", .title = "Raw Text / Code Line",
                     .docs = "A highlighted line of raw text.", .file = __FILE__, .type_name = "RawLine",
                     .capabilities = kLineCaps);

}  // namespace lanyx_library::text
