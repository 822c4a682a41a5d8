// The records the stages of paragraph layout share: the configuration, the
// collected items, shaped text with its glyphs, the prepared paragraph,
// break opportunities and lines. Internal to the library; the public entry
// points are in lanyx_layout/inline.hpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lanyx_layout/inline.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_syntax/span.hpp"

namespace lanyx_layout::inline_ {

namespace lx = lanyx_library;
using lanyx_syntax::Span;
using lx::foundations::Content;
using lx::foundations::StyleChain;
using lx::layout::Dir;
using lx::layout::Em;
using lx::layout::FixedAlignment;
using lx::layout::Fr;
using lx::layout::Frame;
using lx::text::FontInstance;
using lx::text::FontVariant;
using lx::text::Lang;
using lx::text::Region;

// Byte ranges of the paragraph text.
struct Range {
  size_t start = 0, end = 0;
  size_t len() const { return end - start; }
  bool empty() const { return start >= end; }
  bool contains(size_t i) const { return start <= i && i < end; }
  friend bool operator==(const Range&, const Range&) = default;
};

// ---- Configuration.

struct ParConfig {
  bool justify = false;
  Linebreaks linebreaks = Linebreaks::Simple;  // never Auto
  Abs first_line_indent;
  Abs hanging_indent;
  FixedAlignment align = FixedAlignment::Start;  // Start: left, End: right
  Abs font_size;
  Dir dir = Dir::LTR;
  std::optional<bool> hyphenate;
  std::optional<Lang> lang;
  bool fallback = true;
  bool cjk_latin_spacing = true;
  lx::text::Costs costs;
  JustificationLimits justification_limits;
  // A packed `ParLineMarker` when lines are numbered; line frames carry
  // located copies of it.
  std::optional<Content> numbering_marker;
};

// The base of a paragraph element: its own fields over the styles'.
ParConfigBase base_from_par(const lx::model::ParElem& par, const StyleChain& styles);

ParConfig configuration(std::span<const lx::realize::Pair> children, const StyleChain& shared,
                        std::optional<ParPosition> position, const ParConfigBase& base);

// The resolved text size of a chain.
Abs text_size(const StyleChain& styles);

// ---- Shaped text.

enum class CjkPunctuationStyle : uint8_t { Gb, Cns, Jis };
CjkPunctuationStyle cjk_punct_style(Lang lang, std::optional<Region> region);

struct Adjustability {
  std::pair<Em, Em> stretchability, shrinkability;
};

struct ShapedGlyph {
  FontInstance font;
  uint16_t glyph_id = 0;
  Em x_advance, x_offset, y_offset;
  Abs size;
  Adjustability adjustability;
  Range range;
  bool safe_to_break = true;
  char32_t c = 0;
  bool is_justifiable = false;
  int32_t script = 0;  // UScriptCode

  bool is_space() const { return c == 0x20 || c == 0xA0 || c == 0x3000; }
  bool is_cjk_script() const;
  bool is_cjk_punctuation() const;
  bool is_cj() const { return is_cjk_script() || c == 0x30FC; }
  Adjustability base_adjustability(CjkPunctuationStyle style, const JustificationLimits& limits,
                                   bool is_last_of_cluster, Abs size) const;
  Abs width() const;
  Abs stretchability_abs() const;
  Abs shrinkability_abs() const;
};

bool is_cjk_left_aligned_punctuation(char32_t c, Em x_advance, std::pair<Em, Em> stretch,
                                     CjkPunctuationStyle style);
bool is_cjk_right_aligned_punctuation(char32_t c, Em x_advance, std::pair<Em, Em> stretch);
bool is_cjk_center_aligned_punctuation(char32_t c, CjkPunctuationStyle style);
bool justifiable_at_creation(char32_t c, int32_t script, Em x_advance);

using GlyphVec = std::vector<ShapedGlyph>;

class Preparation;

// One run of text shaped in one direction with one style chain. The glyph
// list is shared between a text and its slices; changing glyphs first makes
// the list this text's own.
struct ShapedText {
  size_t base = 0;
  std::string_view text;
  Dir dir = Dir::LTR;
  Lang lang;
  std::optional<Region> region;
  StyleChain styles;
  FontVariant variant;
  // This text's own glyphs are list_start..list_end of the shared vector;
  // those it keeps (after trimming a line's end) kept_start..kept_end.
  std::shared_ptr<const GlyphVec> glyphs = std::make_shared<const GlyphVec>();
  size_t list_start = 0, list_end = 0;
  size_t kept_start = 0, kept_end = 0;

  ShapedText() = default;
  ShapedText(const ShapedText& o);
  ShapedText& operator=(const ShapedText& o);
  ShapedText(ShapedText&&) noexcept = default;
  ShapedText& operator=(ShapedText&&) noexcept = default;

  std::span<const ShapedGlyph> kept() const {
    return {glyphs->data() + kept_start, kept_end - kept_start};
  }
  std::span<const ShapedGlyph> list() const {
    return {glyphs->data() + list_start, list_end - list_start};
  }
  // The kept glyphs, owned by this text from now on.
  std::span<ShapedGlyph> kept_mut();
  bool is_ltr() const { return dir == Dir::LTR; }

  Abs width() const;
  std::pair<Abs, Abs> measure(Engine& engine) const;
  std::optional<size_t> find_safe_to_break(size_t offset) const;
  ShapedText reshape(Engine& engine, Range range, const JustificationLimits& limits) const;
  static std::optional<ShapedText> hyphen(Engine& engine, bool fallback, const ShapedText& like,
                                          size_t base, bool soft);
  // The frame of the text, justified by `ratio` and `extra`.
  Frame build(Engine& engine, const Preparation& p, double ratio, Abs extra) const;
  Abs stretchability() const;
  Abs shrinkability() const;

 private:
  bool owned_ = true;
};

// Draws each decoration of `decos` for one run of glyphs (one font and
// size) whose baseline starts at `origin`, into the frame of its shaped
// text: lines evading the outlines where asked, highlights at the front.
void decorate(Frame& frame, const lx::text::Decorations& decos, const lx::text::TextItem& text, lx::layout::Point origin,
              Abs width, Abs shift, const lx::visualize::Paint& fill);

// `near` is the font of the text beside this one in the paragraph, if any:
// white space that no font of its own styles covers is set in its family.
ShapedText shape(Engine& engine, size_t base, std::string_view text, const StyleChain& styles,
                 Dir dir, Lang lang, std::optional<Region> region,
                 const JustificationLimits& limits, const FontInstance* near = nullptr);

// The sub- or superscript metrics of a font (in em), or the defaults when
// there is no font or it gives none.
lx::text::ScriptMetrics script_metrics(const FontInstance* font, lx::text::ScriptKind kind);

// Whether the text is white space alone (default ignorables aside), with
// at least one character that is set as a glyph (not a line feed or tab).
bool only_white_space(std::string_view text);

// ---- Items.

struct SpanRun {
  size_t len;
  Span span;
};
using SpanRuns = std::vector<SpanRun>;

struct FixedSpace {
  Abs amount;
  bool weak = false;
};
// A box of fractional width waits for its line to know its share.
struct FrBox {
  const Content* elem;
  lx::introspection::Locator locator;
  StyleChain styles;
};
struct FrSpace {
  Fr fr;
  std::optional<FrBox> box;
};
struct TagItem {
  const lx::introspection::Tag* tag;
};
struct Marker {
  std::string_view text;
};

struct Item {
  std::variant<ShapedText, FixedSpace, FrSpace, Frame, TagItem, Marker> v;

  const ShapedText* text() const { return std::get_if<ShapedText>(&v); }
  ShapedText* text() { return std::get_if<ShapedText>(&v); }
  bool is_tag() const { return std::holds_alternative<TagItem>(v); }
  // Bytes this item stands for in the paragraph text.
  size_t textual_len() const;
  Abs natural_width() const;
};

struct Segment {
  // Either a text run of `len` bytes with its styles, or an item.
  size_t len = 0;
  StyleChain styles;
  std::optional<Item> item;
};

struct Collected {
  std::string full;
  std::vector<Segment> segments;
  SpanRuns spans;
};

lx::diag::SourceResult<Collected> collect(std::span<const lx::realize::Pair> children,
                                          Engine& engine, lx::introspection::SplitLocator& locator,
                                          Size region, const ParConfig& config);

// ---- Preparation.

struct BidiInfo {
  std::vector<uint8_t> levels;    // per byte
  std::vector<Range> paragraphs;  // byte ranges of the bidi paragraphs
};

class Preparation {
 public:
  std::string text;
  const ParConfig* config = nullptr;
  std::optional<BidiInfo> bidi;
  std::vector<std::pair<Range, Item>> items;
  std::vector<uint32_t> item_index;
  SpanRuns spans;
  std::vector<size_t> span_starts;  // the byte where each span run starts
  JustificationLimits limits;

  // The item whose range holds byte `i` (text length: none).
  const std::pair<Range, Item>* item_at(size_t i) const;
  // Reshaped slices, shared by every candidate line over the same range.
  mutable std::unordered_map<uint64_t, ShapedText> reshaped;
};

// Built in place: its shaped runs view its text, so it never moves.
std::unique_ptr<Preparation> prepare(Engine& engine, const ParConfig& config, Collected collected);

// ---- Break opportunities.

struct BreakKind {
  enum class Kind : uint8_t { Optional, Mandatory, Hyphenation } kind = Kind::Optional;
  uint8_t before = 0, after = 0;
  static BreakKind optional() { return {}; }
  static BreakKind mandatory() { return {Kind::Mandatory, 0, 0}; }
  static BreakKind hyphenation(uint8_t b, uint8_t a) { return {Kind::Hyphenation, b, a}; }
  bool is_mandatory() const { return kind == Kind::Mandatory; }
  bool is_hyphen() const { return kind == Kind::Hyphenation; }
  // The line's text without what this kind trims from its end.
  std::string_view trim(std::string_view line) const;
  friend bool operator==(const BreakKind&, const BreakKind&) = default;
};

void for_each_break(const Preparation& p, const std::function<void(size_t, BreakKind)>& f);
// Offsets of opportunities inside one link's text.
void link_breaks(std::string_view link, const std::function<void(size_t)>& f);
std::optional<Lang> lang_at(const Preparation& p, size_t offset);
// Syllable ends (byte offsets into `word`, last excluded) for a language.
std::vector<size_t> hyphenate_word(Lang lang, std::string_view word);
// Whether embedded patterns exist for a two-letter code.
bool has_hyphenation_patterns(std::string_view code);

// ---- Lines.

enum class EndDash : uint8_t { SoftHyphen, HardHyphen, LongDash };

struct ItemEntry {
  size_t index;
  // Borrowed from the preparation, or owned.
  const Item* shared = nullptr;
  std::shared_ptr<Item> owned;
  const Item& item() const { return owned ? *owned : *shared; }
  ShapedText* text_mut();
};

struct Line {
  std::vector<ItemEntry> items;
  Abs width;
  bool justify = false;
  std::optional<EndDash> dash;

  size_t justifiables() const;
  Abs stretchability() const;
  Abs shrinkability() const;
  Fr fr() const;
  bool has_negative_width_items() const;
  const ShapedText* first_text() const;
  const ShapedText* last_text() const;
  ShapedText* last_text_mut();
  ShapedText* first_text_mut();
};

Line make_line(Engine& engine, const Preparation& p, Range range, BreakKind kind, const Line* prev);

// ---- Breaking.

struct BreakMetrics {
  double lowest_ratio = 0, lowest_estimate_ratio = 0;
  Abs hyphen_width_estimate;
  double hyphen_cost = 135, runt_cost = 100;
  static BreakMetrics from(const ParConfig& config);
};

std::vector<Line> linebreak_simple(Engine& engine, const Preparation& p, Abs width);
std::vector<Line> linebreak_optimized(Engine& engine, const Preparation& p, Abs width,
                                      const BreakMetrics& metrics);
double raw_ratio(const Preparation& p, size_t justifiables, Abs available, Abs line_width,
                 Abs stretch, Abs shrink);

// ---- Frames.

// Lays out one inline box; `region` is the room the box may take.
lx::diag::SourceResult<Frame> layout_box(const Content& elem, Engine& engine,
                                         lx::introspection::Locator& locator,
                                         const StyleChain& styles, Size region);
// Moves an inline frame by the baseline shift of its text and, inside a
// sub- or superscript, by the script offsets of the text's font.
void apply_shift(Engine& engine, const StyleChain& styles, Frame& frame);

lx::diag::SourceResult<Frame> commit(Engine& engine, const Preparation& p, const Line& line,
                                     Abs width, Abs full_height,
                                     lx::introspection::SplitLocator& locator);

// ---- Unicode helpers.

// The scalar starting at byte `i` and its length; malformed bytes count as
// one U+FFFD each.
std::pair<char32_t, size_t> decode_at(std::string_view s, size_t i);
// The scalar ending at byte `end` and its length.
std::pair<char32_t, size_t> decode_before(std::string_view s, size_t end);
bool is_default_ignorable(char32_t c);
int32_t script_of(char32_t c);

}  // namespace lanyx_layout::inline_
