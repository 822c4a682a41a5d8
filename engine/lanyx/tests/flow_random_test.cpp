// Seeded random documents through the page flow. Each seed writes a document
// that mixes paragraphs, footnotes (nested, short and a page long), list,
// enum and term items, quotes, breakable and unbreakable blocks, grids and
// tables with repeated headers, headings, inner columns, floats over the
// column and over the page, column and page breaks and tall boxes, on pages
// of one to three columns and of heights from small to large. Every word is
// unique ("w1", "w2", ...; header words "H1", ... repeat with their header),
// so the laid-out pages can be checked word by word:
//  - every word of the body and of the entries is drawn exactly once;
//  - an entry starts on its marker's page or later, never earlier;
//  - no two words' boxes in one page column overlap (a word wider than
//    what its container leaves of a narrow column runs on into the next
//    one, which says nothing of the flow);
//  - no word of an entry is drawn over a shape of the body (a box, a fill,
//    a stroke, a float's background);
//  - entries follow their markers' order from one page column to the next;
//  - a float of the page's flow stands no earlier than the paragraph
//    before it ends;
//  - the compile raises no internal fault, and fails only where the same
//    document without its footnotes fails too;
//  - a document costs at most a few times the same without its footnotes.
// A second family of documents opens with show rules (some put grids with
// gutters where the markup has none, around quotes, headings' bodies and
// certain words) and has context blocks, stacks, padding and answers of
// functions given the room around its pieces, context blocks in table cells
// too. A third, wide family has the shapes the others lack (see `Family`).
// A failing document is shrunk (pieces dropped, containers replaced by
// what they hold, runs of words shortened, rules dropped, while it fails
// the same way) and printed as markup, ready for a fixture table.
//
// By hand: LANYX_FLOW_SEEDS=1-20000 runs those seeds instead of the fixed
// set and prints one line per failing seed; LANYX_FLOW_RULES=1 takes them
// from the family with show rules, LANYX_FLOW_WIDE=1 from the wide family,
// LANYX_FLOW_NESTED=1 from that of columns nested in blocks in columns;
// LANYX_FLOW_SHRINK=<n> shrinks the first
// n failures of each kind (3 by default, 1 in the fixed set), each for up
// to LANYX_FLOW_SHRINK_SECONDS=<s> seconds (60 by default);
// LANYX_FLOW_NO_CACHES=1 lays them out without the memo caches;
// LANYX_FLOW_ONE_OFF=1 compiles them as an export does, with no later
// compile to keep the caches for (layouts within blocks go without them);
// LANYX_FLOW_DIGEST=1 prints each seed's fault with a hash of its pages, to
// compare the layouts of two builds seed by seed: its words and shapes.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "documents.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/grid.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/visualize/shape.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/peak_memory.hpp"
#include "sanitized.hpp"

namespace lanyx {
namespace flow_random {
namespace {

// ---------------------------------------------------------------------------
// Documents as trees, so that a shrinker can drop and hoist their pieces.

enum class Kind {
  Words,        // n words
  Note,         // a word with a footnote that holds the kids
  Par,          // the kids inline, one paragraph
  TallBox,      // an inline box n% of the page body tall
  ListItem,     // the kids in a list item
  EnumItem,     // ... an enum item
  TermItem,     // a term word and the kids as its description
  Quote,        // a block quote
  Block,        // a breakable block
  Unbreakable,  // a block that does not break
  Grid,         // n columns, m header cells, each kid a cell
  Table,        // the same as a table
  Heading,      // level n, the kids inline
  Columns,      // n inner columns
  Float,        // n: 1 = at the bottom, 2 = over the whole page
  ColBreak,
  PageBreak,
  TallBlock,  // a block n% of the page body tall
  Context,    // the kids in a context block
  Stack,      // the kids as the one child of a stack
  Layout,     // the kids as what a function given the room answers
  Pad,        // the kids padded
  // Of the wide family alone.
  Cell,      // a grid cell spanning n rows and m columns, the kids its body
  Place,     // a mark placed over the flow, taking no room
  Figure,    // a filled box with the kid as its caption; n: 0 in the flow, 1 floating
  Cite,      // a citation of work n in a note style
  Script,    // words of another script: n 0 Hebrew, 1 Arabic, 2 CJK
  Fr,        // a fractional spacing
  PageSize,  // the page's height set to n points from here on
};

// Flags of a breakable block of the wide family.
enum BlockFlag : int { kInset = 1, kStroke = 2, kFill = 4, kSticky = 8 };
// Flags of a float: its side, scope and looks.
enum FloatFlag : int { kBottom = 1, kParent = 2, kAuto = 4, kClearance = 8, kBackground = 16 };
// Flags of a grid or table of the wide family: the spacing in the low two
// bits (0 none, 1 gutters, 2 row gutters, 3 column gutters), then a footer.
enum GridFlag : int { kSpacing = 3, kFooter = 4, kWide = 8 };

// Show rules a document may open with, one bit each. Those that put a grid
// where the markup has none (around a quote, a heading's body, certain
// words) reach into the cells of tables with gutters as a grid written
// there does; a show-set rule and a rule that calls an element's function
// do not.
enum Rule : unsigned {
  kQuoteInGrid = 1,
  kHeadingInTable = 2,
  kStrongHeadings = 4,
  kSmallerTables = 8,
  kWordsInGrids = 16,
  kAllRules = 31,
};

const char* rule_markup(Rule r) {
  switch (r) {
    case kQuoteInGrid: return "#show quote: it => grid(columns: 1, gutter: 3pt, it)";
    case kHeadingInTable: return "#show heading: it => block(table(columns: 1, gutter: 2pt, it.body))";
    case kStrongHeadings: return "#show heading: strong";
    case kSmallerTables: return "#show table: set text(size: 0.9em)";
    case kWordsInGrids: return "#show regex(\"w[0-9]*7\\\\b\"): it => box(grid(columns: 1, gutter: 1pt, it))";
    case kAllRules: break;
  }
  return "";
}

struct Node {
  Kind kind;
  int n = 0;
  int m = 0;
  std::vector<Node> kids = {};
  int flags = 0;  // of `BlockFlag`, `FloatFlag` or `GridFlag`
};

struct Doc {
  int width = 200, height = 200, margin = 15, columns = 1, text_size = 8;
  bool numbered = false;
  bool justified = false;
  unsigned rules = 0;  // of `Rule`
  std::vector<Node> body;
};

// What a rendered document must show: its words, and for each footnote the
// word that carries its marker and the first word of its entry.
struct Expected {
  std::vector<std::string> body, entries, header;
  std::vector<std::pair<std::string, std::string>> notes;
  // The notes of the body (not those within entries), by marker and the
  // first word of the entry, in the order of their markers in the source.
  std::vector<std::pair<std::string, std::string>> body_notes;
  // Floats of the page's flow that follow a paragraph there: the
  // paragraph's last word and the float's first.
  std::vector<std::pair<std::string, std::string>> floats;
  // The page's columns: where the first starts, and the width of each
  // equal part of the body, in points.
  size_t columns = 1;
  double first_column = 0, column_pitch = 0;
};

// The columns of a page given as `width: ..pt, ..., margin: ..pt, columns:
// n`. Split into n equal parts, the body's k-th boundary falls within the
// gutter before column k whatever the gutter, so no word of a column
// starts past it.
void page_columns(const std::string& page, Expected& ex) {
  auto number = [&](const char* key) -> std::optional<double> {
    size_t at = page.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(page.c_str() + at + std::strlen(key), nullptr);
  };
  auto width = number("width: "), margin = number("margin: "), columns = number("columns: ");
  if (!width || !margin || !columns || *columns < 2) return;
  double body = *width - 2 * *margin;
  ex.columns = size_t(*columns);
  ex.first_column = *margin;
  ex.column_pitch = body / *columns;
}

size_t column_of(const Expected& ex, double left) {
  if (ex.columns < 2) return 0;
  double at = std::floor((left - ex.first_column) / ex.column_pitch);
  return size_t(std::clamp(at, 0.0, double(ex.columns - 1)));
}

class Writer {
 public:
  // Without `notes`, each footnote is its marker's word alone, or with
  // `as_text` its marker's word followed by its entry's text.
  Writer(const Doc& doc, bool notes, bool as_text = false) : doc_(doc), notes_(notes), as_text_(as_text) {}

  std::string page() const {
    return fmt::format("width: {}pt, height: {}pt, margin: {}pt, columns: {}", doc_.width, doc_.height, doc_.margin,
                       doc_.columns);
  }
  std::string body() {
    std::string out = fmt::format("#set text(size: {}pt)\n", doc_.text_size);
    if (doc_.numbered) out += "#set heading(numbering: \"1.1\")\n";
    if (doc_.justified) out += "#set par(justify: true)\n";
    for (unsigned bit = 1; bit <= kAllRules; bit <<= 1)
      if (doc_.rules & bit) out += std::string(rule_markup(Rule(bit))) + "\n";
    out += blocks(doc_.body) + "\n";
    // Citations become footnotes in a note style; the works' list closes
    // the document.
    if (cited_)
      out += "\n#bibliography(bytes(\"@book{k0, title = {Alpha}, author = {Xa, Jane}, year = {2001}}\\n"
             "@article{k1, title = {Beta Gamma}, author = {Yb, Rick and Zed, Ann}, journal = {Delta}, year = "
             "{2002}}\\n@book{k2, title = {Epsilon}, author = {Wu, Li}, year = {1999}}\\n\"), title: none, "
             "style: \"chicago-notes\")\n";
    return out;
  }
  const Expected& expected() const { return expected_; }

 private:
  std::string word() {
    if (header_) return expected_.header.emplace_back(fmt::format("H{}", ++next_header_));
    return (note_depth_ ? expected_.entries : expected_.body).emplace_back(fmt::format("w{}", ++next_));
  }
  std::string blocks(const std::vector<Node>& kids) {
    std::string out;
    ++level_;
    for (size_t i = 0; i < kids.size(); ++i) {
      const Node& k = kids[i];
      // A float of the page's flow after a paragraph there: the paragraph's
      // last word and the float's first, if both have words.
      bool floating = (k.kind == Kind::Float || (k.kind == Kind::Figure && k.n == 1)) && level_ == 1 && i > 0 &&
                      kids[i - 1].kind == Kind::Par && !note_depth_;
      std::string last = floating && !expected_.body.empty() ? expected_.body.back() : "";
      size_t before = expected_.body.size();
      out += (out.empty() ? "" : "\n\n") + node(k);
      if (!last.empty() && expected_.body.size() > before) expected_.floats.emplace_back(last, expected_.body[before]);
    }
    --level_;
    return out;
  }
  std::string inlines(const std::vector<Node>& kids) {
    std::string out;
    for (const Node& k : kids) out += (out.empty() ? "" : " ") + node(k);
    return out;
  }
  double tall(int percent) const { return (doc_.height - 2 * doc_.margin) * percent / 100.0; }
  std::string grid(const char* func, const Node& g) {
    // The families before the wide one give every grid gutters.
    const char* spacing[] = {"", ", gutter: 4pt", ", row-gutter: 3pt", ", column-gutter: 3pt"};
    std::string out = fmt::format("#{}(columns: {}{}", func, g.n, spacing[g.flags & kWide ? g.flags & kSpacing : 1]);
    auto repeated = [&](const char* part, int count) {
      out += fmt::format(", {}.{}(", func, part);
      header_ = true;
      for (int i = 0; i < count; ++i) out += fmt::format("{}[{}]", i ? ", " : "", word());
      header_ = false;
      out += ")";
    };
    if (g.m > 0) repeated("header", g.m);
    const char* outer = func_;
    func_ = func;
    for (const Node& cell : g.kids) out += cell.kind == Kind::Cell ? ", " + node(cell) : ", [" + node(cell) + "]";
    func_ = outer;
    if (g.flags & kFooter) repeated("footer", g.n);
    return out + ")";
  }

  std::string node(const Node& x) {
    switch (x.kind) {
      case Kind::Words: {
        std::string out;
        for (int i = 0; i < x.n; ++i) out += (i ? " " : "") + word();
        return out;
      }
      case Kind::Note: {
        std::string anchor = word();
        if (!notes_ && as_text_) return anchor + " " + inlines(x.kids);
        if (!notes_) return anchor;
        size_t first = expected_.entries.size();
        ++note_depth_;
        std::string inner = blocks(x.kids);
        --note_depth_;
        if (expected_.entries.size() > first) {
          expected_.notes.emplace_back(anchor, expected_.entries[first]);
          // The entries of the markers in a float over the page go to the
          // page's first column, wherever on the page's width the marker is.
          if (!note_depth_ && !page_float_) expected_.body_notes.emplace_back(anchor, expected_.entries[first]);
        }
        return anchor + "#footnote[" + inner + "]";
      }
      case Kind::Par: return inlines(x.kids);
      case Kind::TallBox: return fmt::format("#box(width: 8pt, height: {:.1f}pt, fill: gray)", tall(x.n));
      case Kind::ListItem: return "#list.item[" + blocks(x.kids) + "]";
      case Kind::EnumItem: return "#enum.item[" + blocks(x.kids) + "]";
      case Kind::TermItem: {
        std::string term = word();
        return "#terms.item[" + term + "][" + blocks(x.kids) + "]";
      }
      case Kind::Quote: return "#quote(block: true)[" + blocks(x.kids) + "]";
      case Kind::Block: {
        std::string args;
        if (x.flags & kInset) args += ", inset: 4pt";
        if (x.flags & kStroke) args += ", stroke: 0.5pt";
        if (x.flags & kFill) args += ", fill: luma(235)";
        if (x.flags & kSticky) args += ", sticky: true";
        if (args.empty()) return "#block[" + blocks(x.kids) + "]";
        return "#block(" + args.substr(2) + ")[" + blocks(x.kids) + "]";
      }
      case Kind::Unbreakable: return "#block(breakable: false)[" + blocks(x.kids) + "]";
      case Kind::Grid: return grid("grid", x);
      case Kind::Table: return grid("table", x);
      case Kind::Heading: return fmt::format("#heading(level: {})[", x.n) + inlines(x.kids) + "]";
      case Kind::Columns: return fmt::format("#columns({})[", x.n) + blocks(x.kids) + "]";
      case Kind::Float: {
        bool outer = page_float_;
        page_float_ = page_float_ || (x.n & kParent);
        std::string body = blocks(x.kids);
        page_float_ = outer;
        return fmt::format("#place({}, float: true{}{}, block(width: 100%{})[",
                           x.n & kAuto ? "auto" : x.n & kBottom ? "bottom" : "top",
                           x.n & kParent ? ", scope: \"parent\"" : "", x.n & kClearance ? ", clearance: 14pt" : "",
                           x.n & kBackground ? ", fill: luma(225), stroke: 0.5pt, inset: 2pt" : "") +
               body + "])";
      }
      case Kind::ColBreak: return "#colbreak()";
      case Kind::PageBreak: {
        const char* args[] = {"", "weak: true", "to: \"odd\"", "to: \"even\""};
        return fmt::format("#pagebreak({})", args[x.n & 3]);
      }
      case Kind::Cell: {
        std::string spans;
        if (x.n > 1) spans += fmt::format("rowspan: {}", x.n);
        if (x.m > 1) spans += fmt::format("{}colspan: {}", spans.empty() ? "" : ", ", x.m);
        return fmt::format("{}.cell({})[", func_, spans) + blocks(x.kids) + "]";
      }
      case Kind::Place: return "#place(top + right, dx: -2pt, dy: 3pt)[#text(size: 5pt)[mark]]";
      case Kind::Figure:
        return "#figure(box(width: 30pt, height: 14pt, fill: teal), caption: [" + inlines(x.kids) + "]" +
               (x.n == 1 ? ", placement: auto" : "") + ")";
      case Kind::Cite:
        if (!notes_) return "";
        cited_ = true;
        return fmt::format("#cite(<k{}>)", x.n % 3);
      case Kind::Script: {
        const char* words[] = {"שלום עולם", "مرحبا بالعالم", "日本語の文章です"};
        return words[x.n % 3];
      }
      case Kind::Fr: return "#v(1fr)";
      case Kind::PageSize: return fmt::format("#set page(height: {}pt)", x.n);
      case Kind::TallBlock: return fmt::format("#block(width: 100%, height: {:.1f}pt, fill: silver)", tall(x.n));
      case Kind::Context: return "#context [" + blocks(x.kids) + "]";
      case Kind::Stack:
        return "#stack([" + blocks(x.kids) + "])";
      case Kind::Layout:
        return "#layout(size => [" + blocks(x.kids) + "])";
      case Kind::Pad:
        return "#pad(x: 3pt, y: 2pt)[" + blocks(x.kids) + "]";
    }
    return {};
  }

  const Doc& doc_;
  bool notes_, as_text_;
  bool header_ = false, cited_ = false, page_float_ = false;
  const char* func_ = "grid";
  int note_depth_ = 0, level_ = 0, next_ = 0, next_header_ = 0;
  Expected expected_;
};

// ---------------------------------------------------------------------------
// The generator. Its own generator of numbers, so that a seed writes the same
// document with every standard library.

class Random {
 public:
  // The seed is mixed first: neighbouring seeds must not walk the same
  // sequence a step apart.
  explicit Random(uint64_t seed) : state_(mix(seed + 0x632BE59BD9B4E019ull)) {}
  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ull); }
  // In [lo, hi].
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool chance(int percent) { return range(1, 100) <= percent; }

 private:
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// The families of documents. Those with show rules open with them and have
// context blocks and other holders around their pieces. The wide ones have
// grids and tables without gutters or with gutters of one kind, nested in
// each other, with spanning cells and footers; floats placed by the flow,
// with clearance and backgrounds; marks placed over the flow; figures with
// footnotes in their captions; citations in a note style; sticky, inset,
// stroked and filled blocks; fractional spacing; weak page breaks and breaks
// to an odd or even page; justified text; words of right-to-left scripts
// and CJK; and the page's height set anew within the document. The nested
// ones hold columns within breakable blocks within columns, on pages of
// 100 to 130pt, with headings, inset, stroked and filled blocks and long
// entries within entries. Each family draws as it always did, so that a seed writes the document it always
// wrote.
enum class Family { Plain, Rules, Wide, Nested };

const char* family_name(Family f) {
  switch (f) {
    case Family::Plain: return "";
    case Family::Rules: return "show_rules_";
    case Family::Wide: return "wide_";
    case Family::Nested: return "nested_";
  }
  return "";
}

class Generator {
 public:
  explicit Generator(uint64_t seed, Family family = Family::Plain)
      : rng_(seed), rules_(family == Family::Rules), wide_(family == Family::Wide), nested_(family == Family::Nested) {}

  Doc doc() {
    if (wide_) return wide_doc();
    if (nested_) return nested_doc();
    Doc d;
    int band = rng_.range(0, 3);
    const int heights[][2] = {{110, 180}, {180, 300}, {300, 520}, {520, 842}};
    d.height = rng_.range(heights[band][0], heights[band][1]);
    d.width = rng_.range(180, band >= 2 ? 595 : 360);
    d.margin = rng_.range(10, 30);
    d.text_size = rng_.range(6, 10);
    size_ = d.text_size;
    body_height_ = d.height - 2 * d.margin;
    double body_width = d.width - 2 * d.margin;
    d.columns = rng_.range(1, 3);
    while (d.columns > 1 && body_width / d.columns < 70) --d.columns;
    d.numbered = rng_.chance(30);
    int count = rng_.range(3, 14);
    for (int i = 0; i < count; ++i) block(d.body, 0, body_width / d.columns, true);
    if (rules_) d.rules = unsigned(rng_.range(1, kAllRules));
    return d;
  }

 private:
  Doc wide_doc() {
    Doc d;
    // Small pages are the likeliest to break everything.
    int band = rng_.range(0, 4);
    const int heights[][2] = {{100, 130}, {110, 180}, {180, 300}, {300, 520}, {520, 842}};
    d.height = rng_.range(heights[band][0], heights[band][1]);
    d.width = rng_.range(180, band >= 3 ? 595 : 360);
    d.margin = rng_.range(10, 30);
    d.text_size = rng_.range(6, 10);
    size_ = d.text_size;
    body_height_ = d.height - 2 * d.margin;
    double body_width = d.width - 2 * d.margin;
    d.columns = rng_.range(1, 3);
    while (d.columns > 1 && body_width / d.columns < 70) --d.columns;
    d.numbered = rng_.chance(30);
    d.justified = rng_.chance(40);
    page_height_ = d.height;
    int count = rng_.range(3, 14);
    for (int i = 0; i < count; ++i) wide_block(d.body, 0, body_width / d.columns, true);
    return d;
  }

  // Columns within breakable blocks within columns, deeper than the other
  // families nest them, on short pages: headings, inset and stroked blocks
  // and long footnotes within footnotes among them.
  Doc nested_doc() {
    Doc d;
    d.height = rng_.range(100, 130);
    d.width = rng_.range(220, 420);
    d.margin = rng_.range(10, 20);
    d.text_size = rng_.range(6, 9);
    size_ = d.text_size;
    body_height_ = d.height - 2 * d.margin;
    double body_width = d.width - 2 * d.margin;
    d.columns = rng_.chance(50) ? 2 : 1;
    if (body_width / d.columns < 100) d.columns = 1;
    d.numbered = rng_.chance(30);
    d.justified = rng_.chance(30);
    page_height_ = d.height;
    int count = rng_.range(2, 6);
    for (int i = 0; i < count; ++i) nested_block(d.body, 0, body_width / d.columns);
    return d;
  }

  // An entry of the nested family: long ones, and entries within entries,
  // are likelier than elsewhere.
  Node nested_note(int depth) {
    Node n{Kind::Note};
    int total = rng_.chance(40) ? rng_.range(30, 120) : rng_.range(1, 20);
    while (total > 0) {
      int here = std::min(total, rng_.range(10, 60));
      Node p{Kind::Par};
      p.kids.push_back(words(here / 2 + 1, here));
      if (depth < 2 && rng_.chance(35)) p.kids.push_back(nested_note(depth + 1));
      if (rng_.chance(50)) p.kids.push_back(words(1, 10));
      n.kids.push_back(std::move(p));
      total -= here;
    }
    return n;
  }

  Node nested_par(int lo, int hi) {
    Node p{Kind::Par};
    int total = rng_.range(lo, hi);
    while (total > 0) {
      int here = std::min(total, rng_.range(1, 20));
      p.kids.push_back({Kind::Words, here});
      total -= here;
      if (rng_.chance(35)) p.kids.push_back(nested_note(0));
    }
    return p;
  }

  void nested_block(std::vector<Node>& out, int depth, double width) {
    int pick = rng_.range(1, 100);
    if (depth >= 5 || width < 60) pick = 1;
    if (pick <= 25) {
      out.push_back(nested_par(1, 50));
    } else if (pick <= 35) {
      Node h{Kind::Heading, rng_.range(1, 3)};
      h.kids = par_of(1, 4, 0, false).kids;
      out.push_back(std::move(h));
    } else if (pick <= 65) {
      Node b{Kind::Block};
      b.flags = rng_.range(0, 7);
      for (int i = rng_.range(1, 4); i > 0; --i) nested_block(b.kids, depth + 1, width - 10);
      out.push_back(std::move(b));
    } else if (pick <= 92) {
      if (width < 120) {
        out.push_back(nested_par(1, 30));
      } else {
        Node c{Kind::Columns, 2};
        for (int i = rng_.range(1, 4); i > 0; --i) nested_block(c.kids, depth + 1, width / 2 - 10);
        if (rng_.chance(20))
          c.kids.insert(c.kids.begin() + rng_.range(0, static_cast<int>(c.kids.size())), Node{Kind::ColBreak});
        out.push_back(std::move(c));
      }
    } else {
      out.push_back({Kind::TallBlock, rng_.range(10, 40)});
    }
  }

  // A paragraph of the wide family: citations and words of other scripts
  // among its words and footnotes.
  Node wide_par(int lo, int hi) {
    Node p = par(lo, hi);
    for (size_t i = p.kids.size(); i-- > 0;) {
      if (rng_.chance(6)) p.kids.insert(p.kids.begin() + std::ptrdiff_t(i), Node{Kind::Script, rng_.range(0, 2)});
      if (rng_.chance(4)) p.kids.insert(p.kids.begin() + std::ptrdiff_t(i) + 1, Node{Kind::Cite, rng_.range(0, 2)});
    }
    return p;
  }

  Node wide_grid(int depth, double width) {
    int most = static_cast<int>(width / 50);
    if (most < 1) return wide_par(1, 40);
    Node g{rng_.chance(50) ? Kind::Table : Kind::Grid, rng_.range(1, std::min(most, 3))};
    g.flags = kWide | rng_.range(0, 3);
    if (rng_.chance(40)) g.m = g.n;
    if (g.kind == Kind::Table && rng_.chance(25)) g.flags |= kFooter;
    int rows = rng_.range(1, rng_.chance(30) ? 24 : 5);
    double cell = width / g.n - 10;
    // Cells fill the rows in order; a spanning one takes the room of more.
    // A grid spans either rows or columns, the latter from a row's start,
    // so that no span runs past the grid's side or into another.
    int cells = g.n * rows;
    bool row_spans = rng_.chance(50);
    while (cells > 0) {
      Node c;
      if (depth < 3 && rng_.chance(22)) {
        // Nested content: blocks, grids and tables among them.
        std::vector<Node> inner;
        int count = rng_.range(1, 2);
        for (int i = 0; i < count; ++i) wide_block(inner, depth + 1, cell, false);
        if (rng_.chance(15)) inner.insert(inner.begin(), Node{Kind::ColBreak});
        c = {Kind::Block, 0, 0, std::move(inner)};
      } else {
        c = wide_par(1, rng_.chance(20) ? 40 : 6);
      }
      bool row_start = (g.n * rows - cells) % g.n == 0;
      if (rng_.chance(15) && (row_spans || (g.n > 1 && row_start && cells >= g.n))) {
        int rowspan = row_spans ? rng_.range(2, 3) : 1;
        int colspan = row_spans ? 1 : rng_.range(2, g.n);
        c = Node{Kind::Cell, rowspan, colspan, {std::move(c)}};
        cells -= rowspan * colspan;
      } else {
        --cells;
      }
      g.kids.push_back(std::move(c));
    }
    return g;
  }

  void wide_block(std::vector<Node>& out, int depth, double width, bool top) {
    double saved = width_;
    width_ = width;
    int pick = rng_.range(1, 100);
    if (depth >= 4) pick = 1;
    if (pick <= 22) {
      out.push_back(wide_par(1, 80));
    } else if (pick <= 27) {
      Kind kinds[] = {Kind::ListItem, Kind::EnumItem, Kind::TermItem};
      Kind k = kinds[rng_.range(0, 2)];
      for (int i = rng_.range(1, 4); i > 0; --i) {
        Node item{k};
        item.kids.push_back(wide_par(1, 40));
        if (rng_.chance(20)) wide_block(item.kids, depth + 1, width - 20, false);
        out.push_back(std::move(item));
      }
    } else if (pick <= 30) {
      Node q{Kind::Quote};
      for (int i = rng_.range(1, 3); i > 0; --i) wide_block(q.kids, depth + 1, width - 30, false);
      out.push_back(std::move(q));
    } else if (pick <= 41) {
      Node b{Kind::Block};
      b.flags = rng_.range(0, 15);
      // A sticky block that holds a lot sticks to nothing it can keep.
      if (b.flags & kSticky) {
        b.kids.push_back(wide_par(1, 20));
      } else {
        for (int i = rng_.range(1, 4); i > 0; --i) wide_block(b.kids, depth + 1, width - 10, false);
      }
      out.push_back(std::move(b));
    } else if (pick <= 43) {
      Node b{Kind::Unbreakable};
      b.kids.push_back(wide_par(1, 25));
      out.push_back(std::move(b));
    } else if (pick <= 55) {
      out.push_back(wide_grid(depth, width));
    } else if (pick <= 61) {
      Node h{Kind::Heading, rng_.range(1, 3)};
      h.kids = par_of(1, 6, 0, false).kids;
      out.push_back(std::move(h));
    } else if (pick <= 68) {
      if (width < 140) {
        out.push_back(wide_par(1, 40));
      } else {
        int n = width >= 210 && rng_.chance(20) ? 3 : 2;
        Node c{Kind::Columns, n};
        for (int i = rng_.range(1, 4); i > 0; --i) wide_block(c.kids, depth + 1, width / n - 10, false);
        if (rng_.chance(25))
          c.kids.insert(c.kids.begin() + rng_.range(0, static_cast<int>(c.kids.size())), Node{Kind::ColBreak});
        out.push_back(std::move(c));
      }
    } else if (pick <= 75) {
      Node f{Kind::Float, 0, 0, {par_of(1, 20, 0, false)}};
      f.n = (rng_.chance(50) ? kBottom : 0) | (rng_.chance(40) ? kParent : 0) | (rng_.chance(25) ? kAuto : 0) |
            (rng_.chance(30) ? kClearance : 0) | (rng_.chance(35) ? kBackground : 0);
      out.push_back(std::move(f));
    } else if (pick <= 77) {
      out.push_back(Node{Kind::Place});
      if (rng_.chance(70)) out.push_back(wide_par(1, 30));
    } else if (pick <= 81) {
      // A caption with a footnote of its own.
      Node caption{Kind::Par};
      caption.kids.push_back(words(1, 6));
      caption.kids.push_back(note(0));
      if (rng_.chance(50)) caption.kids.push_back(words(1, 4));
      out.push_back({Kind::Figure, rng_.chance(35) ? 1 : 0, 0, {std::move(caption)}});
    } else if (pick <= 84) {
      out.push_back(Node{Kind::ColBreak});
    } else if (pick <= 87) {
      if (top) {
        out.push_back({Kind::PageBreak, rng_.range(0, 3)});
      } else {
        out.push_back(Node{Kind::ColBreak});
      }
    } else if (pick <= 90) {
      out.push_back(Node{Kind::Fr});
      if (rng_.chance(60)) out.push_back(wide_par(1, 20));
    } else if (pick <= 92) {
      if (top) {
        // A little shorter at most, so that its tall blocks still fit.
        out.push_back({Kind::PageSize, page_height_ + rng_.range(-20, 60)});
      } else {
        out.push_back(wide_par(1, 30));
      }
    } else {
      out.push_back({Kind::TallBlock, rng_.range(15, 80)});
    }
    width_ = saved;
  }

  // Words a page of entries holds, roughly: entries are set at 0.85 of the
  // text's size, a word is about three of its ems wide with its space.
  int page_of_words() const {
    double size = size_ * 0.85;
    return static_cast<int>(body_height_ / (size * 1.25) * (width_ / (size * 3.0)));
  }

  Node words(int lo, int hi) { return {Kind::Words, rng_.range(lo, hi)}; }

  Node note(int depth) {
    Node n{Kind::Note};
    int size = rng_.range(1, 100);
    if (size <= 60) {
      n.kids.push_back(par_of(1, 10, depth + 1, false));
    } else if (size <= 85) {
      n.kids.push_back(par_of(10, 40, depth + 1, false));
    } else {
      // About a page, in paragraphs.
      int total = std::min(1500, page_of_words() * rng_.range(50, 150) / 100 + 10);
      while (total > 0) {
        int here = std::min(total, rng_.range(30, 90));
        n.kids.push_back(par_of(here, here, depth + 1, false));
        total -= here;
      }
    }
    return n;
  }

  // A paragraph of lo..hi words, with footnotes and maybe a tall box among
  // them; `note_depth` counts the entries around it (nested ones are rarer).
  Node par_of(int lo, int hi, int note_depth, bool tall_boxes) {
    Node p{Kind::Par};
    int total = rng_.range(lo, hi);
    while (total > 0) {
      int here = std::min(total, rng_.range(1, 25));
      p.kids.push_back({Kind::Words, here});
      total -= here;
      if (note_depth < 3 && rng_.chance(note_depth ? 8 : 35)) p.kids.push_back(note(note_depth));
      if (tall_boxes && rng_.chance(6)) p.kids.push_back({Kind::TallBox, rng_.range(15, 70)});
    }
    return p;
  }
  Node par(int lo, int hi) { return par_of(lo, hi, 0, true); }

  std::vector<Node> content(int depth, double width, int lo, int hi) {
    std::vector<Node> out;
    int count = rng_.range(lo, hi);
    for (int i = 0; i < count; ++i) block(out, depth, width, false);
    return out;
  }

  void block(std::vector<Node>& out, int depth, double width, bool top) {
    double saved = width_;
    width_ = width;
    int pick = rng_.range(1, 100);
    if (depth >= 3) pick = 1;
    if (pick <= 34) {
      out.push_back(par(1, 80));
    } else if (pick <= 42) {
      Kind kinds[] = {Kind::ListItem, Kind::EnumItem, Kind::TermItem};
      Kind k = kinds[rng_.range(0, 2)];
      for (int i = rng_.range(1, 4); i > 0; --i) {
        Node item{k};
        item.kids.push_back(par(1, 40));
        if (rng_.chance(20)) block(item.kids, depth + 1, width - 20, false);
        out.push_back(std::move(item));
      }
    } else if (pick <= 48) {
      out.push_back({Kind::Quote, 0, 0, content(depth + 1, width - 30, 1, 3)});
    } else if (pick <= 55) {
      out.push_back({Kind::Block, 0, 0, content(depth + 1, width, 1, 4)});
    } else if (pick <= 59) {
      // Small enough to fit a page, footnotes and all but for long entries.
      Node b{Kind::Unbreakable};
      b.kids.push_back(par(1, 25));
      if (rng_.chance(25) && width >= 140) b.kids.push_back({Kind::Columns, 2, 0, {par(4, 30)}});
      out.push_back(std::move(b));
    } else if (pick <= 69) {
      int most = static_cast<int>(width / 60);
      if (most < 1) {
        out.push_back(par(1, 40));
      } else {
        Node g{rng_.chance(50) ? Kind::Table : Kind::Grid, rng_.range(1, std::min(most, 3))};
        if (rng_.chance(50)) g.m = g.n;
        int cells = g.n * rng_.range(1, rng_.chance(30) ? 30 : 6);
        double cell = width / g.n - 10;
        for (int i = 0; i < cells; ++i) {
          if (depth < 2 && rng_.chance(12)) {
            std::vector<Node> inner = content(depth + 1, cell, 1, 2);
            if (rng_.chance(20)) inner.insert(inner.begin(), Node{Kind::ColBreak});
            g.kids.push_back({Kind::Block, 0, 0, std::move(inner)});
          } else {
            g.kids.push_back(par(1, rng_.chance(20) ? 40 : 6));
          }
          if (rules_ && rng_.chance(15)) g.kids.back() = Node{Kind::Context, 0, 0, {std::move(g.kids.back())}};
        }
        out.push_back(std::move(g));
      }
    } else if (pick <= 76) {
      Node h{Kind::Heading, rng_.range(1, 3)};
      h.kids = par_of(1, 6, 0, false).kids;
      out.push_back(std::move(h));
    } else if (pick <= 81) {
      if (width < 140) {
        out.push_back(par(1, 40));
      } else {
        int n = width >= 210 && rng_.chance(30) ? 3 : 2;
        Node c{Kind::Columns, n, 0, content(depth + 1, width / n - 10, 1, 4)};
        if (rng_.chance(30)) c.kids.insert(c.kids.begin() + rng_.range(0, static_cast<int>(c.kids.size())), Node{Kind::ColBreak});
        out.push_back(std::move(c));
      }
    } else if (pick <= 87) {
      int where = (rng_.chance(50) ? 1 : 0) | (rng_.chance(40) ? 2 : 0);
      out.push_back({Kind::Float, where, 0, {par_of(1, 20, 0, false)}});
    } else if (pick <= 91) {
      out.push_back(Node{Kind::ColBreak});
    } else if (pick <= 94) {
      out.push_back({top ? Kind::PageBreak : Kind::ColBreak});
    } else {
      out.push_back({Kind::TallBlock, rng_.range(15, 80)});
    }
    // Holders that lay their body out as a flow of its own, around this
    // piece and maybe the ones before it: a column break among them breaks
    // the flow within, first of all where it opens the holder's body.
    if (rules_ && out.back().kind != Kind::PageBreak && rng_.chance(12)) {
      const Kind holders[] = {Kind::Context, Kind::Context, Kind::Stack, Kind::Layout, Kind::Pad};
      Node holder{holders[rng_.range(0, 4)]};
      size_t first = out.size() - 1;
      for (int more = rng_.range(0, 2); more > 0 && first > 0 && out[first - 1].kind != Kind::PageBreak; --more)
        --first;
      holder.kids.assign(std::make_move_iterator(out.begin() + std::ptrdiff_t(first)),
                         std::make_move_iterator(out.end()));
      out.resize(first);
      out.push_back(std::move(holder));
    }
    width_ = saved;
  }

  Random rng_;
  bool rules_ = false, wide_ = false, nested_ = false;
  int size_ = 8, page_height_ = 200;
  double body_height_ = 100, width_ = 100;
};

// ---------------------------------------------------------------------------
// The checks.

enum class Fault {
  None,
  Skipped,
  Internal,
  FailsOnlyWithNotes,
  Lost,
  Twice,
  Early,
  Overlap,
  Covered,
  OutOfOrder,
  FloatAhead,
  ReplayMissed,
  Costly
};

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::None: return "lays out right";
    case Fault::Skipped: return "fails without its footnotes too";
    case Fault::Internal: return "internal fault";
    case Fault::FailsOnlyWithNotes: return "fails only with its footnotes";
    case Fault::Lost: return "a word is not drawn";
    case Fault::Twice: return "a word is drawn twice";
    case Fault::Early: return "an entry is before its marker";
    case Fault::Overlap: return "words overlap";
    case Fault::Covered: return "an entry is drawn over a shape";
    case Fault::OutOfOrder: return "entries are out of their markers' order";
    case Fault::FloatAhead: return "a float is ahead of its text";
    case Fault::ReplayMissed: return "a resumed grid's replay misses its drawn pieces";
    case Fault::Costly: return "footnotes cost out of hand";
  }
  return "";
}

struct Outcome {
  Fault fault = Fault::None;
  std::string detail;
};

// A shape drawn on a page (a box, a fill, a stroke, a float's background),
// by the box of what it paints.
struct PlacedShape {
  size_t page;
  double left, top, right, bottom;
  bool in_entry;
};

void place_shapes(const lanyx_library::layout::Frame& frame, size_t page, double dx, double dy, bool entry,
                  std::vector<PlacedShape>& out) {
  for (const auto& [pos, item] : frame.items()) {
    double x = dx + pos.x.to_pt(), y = dy + pos.y.to_pt();
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      place_shapes(g->frame, page, x, y, entry || (g->parent() && g->parent()->flag == 1), out);
      continue;
    }
    const auto* s = std::get_if<lanyx_library::layout::ShapeItem>(&item.v);
    if (!s) continue;
    const lanyx_library::visualize::Shape& shape = *s->shape;
    if (!shape.fill && !shape.stroke) continue;
    auto box = shape.geometry.bbox(shape.stroke.get());
    out.push_back({page, x + box.min.x.to_pt(), y + box.min.y.to_pt(), x + box.max.x.to_pt(), y + box.max.y.to_pt(),
                   entry});
  }
}

struct Compiled {
  std::optional<std::vector<test_support::PlacedWord>> words;
  std::vector<PlacedShape> shapes;
  std::string error;
  bool internal = false;
  double seconds = 0;  // of the processor's time
};

size_t env_number(const char* name, size_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<size_t>(std::strtoull(v, nullptr, 10)) : fallback;
}

// The hash of the pages of the last document compiled with its footnotes for
// its check (see LANYX_FLOW_DIGEST), or of its error.
lanyx_utils::u128 g_last_digest = 0;

// Compiled for later compiles, or as LANYX_FLOW_ONE_OFF asks, unless `caches`
// says how.
Compiled compile(const Doc& doc, bool notes, Expected* expected = nullptr, bool as_text = false,
                 std::optional<CacheUse> caches = std::nullopt) {
  Writer w(doc, notes, as_text);
  std::string body = w.body();
  if (expected) {
    *expected = w.expected();
    page_columns(w.page(), *expected);
  }
  Compiled out;
  std::clock_t start = std::clock();
  try {
    // Read each time: only runs by hand set it.
    if (!caches)
      caches = env_number("LANYX_FLOW_ONE_OFF", 0) != 0 ? CacheUse::ThisCompile : CacheUse::LaterCompiles;
    auto r = test_support::compile_body(w.page(), body, *caches);
    out.seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    if (r.output) {
      out.words = test_support::placed_words(*r.output);
      for (size_t i = 0; i < r.output->pages().size(); ++i)
        place_shapes(r.output->pages()[i].frame, i + 1, 0, 0, false, out.shapes);
    }
    if (expected) {
      lanyx_utils::hash::StableHasher h;
      auto at = [&](double v) { h.write_u64(std::bit_cast<uint64_t>(v)); };
      if (r.output) {
        h.write_usize(r.output->pages().size());
        for (const auto& w : *out.words) {
          h.write_usize(w.page);
          h.write_str(w.text);
          for (double v : {w.left, w.top, w.right, w.bottom, w.room_left, w.room_right}) at(v);
        }
        for (const auto& sh : out.shapes) {
          h.write_usize(sh.page);
          for (double v : {sh.left, sh.top, sh.right, sh.bottom}) at(v);
        }
      } else {
        for (const auto& e : r.output.error()) h.write_str(e.message);
      }
      g_last_digest = h.finish128();
    }
    if (!r.output) {
      out.error = r.output.error().empty() ? "no message" : r.output.error().front().message;
      out.internal = out.error.find("internal") != std::string::npos;
    }
  } catch (const std::exception& e) {
    out.error = e.what();
    out.internal = true;
  }
  return out;
}

bool tracked(const std::string& w) {
  return w.size() > 1 && (w[0] == 'w' || w[0] == 'H') &&
         std::all_of(w.begin() + 1, w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first fault of the drawn words, in the order of the faults above.
Outcome check_words(const std::vector<test_support::PlacedWord>& placed, const Expected& ex,
                    const std::vector<PlacedShape>& shapes = {}) {
  std::unordered_map<std::string, std::vector<size_t>> pages;
  for (const auto& w : placed)
    if (tracked(w.text)) pages[w.text].push_back(w.page);
  auto drawn = [&](const std::string& w) {
    auto it = pages.find(w);
    return it == pages.end() ? size_t{0} : it->second.size();
  };
  for (const auto* list : {&ex.body, &ex.entries, &ex.header})
    for (const auto& w : *list)
      if (drawn(w) == 0)
        return {Fault::Lost, fmt::format("{} ({})", w, list == &ex.body ? "body" : list == &ex.entries ? "entry" : "header")};
  for (const auto* list : {&ex.body, &ex.entries})
    for (const auto& w : *list)
      if (drawn(w) > 1) {
        std::vector<std::string> at;
        for (const auto& p : placed)
          if (p.text == w) at.push_back(fmt::format("page {} at ({:.1f}, {:.1f}){}", p.page, p.left, p.bottom, p.in_entry ? " in an entry" : ""));
        return {Fault::Twice, fmt::format("{}: {}", w, fmt::join(at, ", "))};
      }
  for (const auto& [anchor, first] : ex.notes)
    if (pages[first].front() < pages[anchor].front())
      return {Fault::Early, fmt::format("marker on {} page {}, entry from {} page {}", anchor, pages[anchor].front(),
                                        first, pages[first].front())};
  // A word counts across only within the room its frames leave it: one
  // wider than what its cell or its block leaves of a narrow column (after
  // a heading's number, a term's indent or an inline box) runs on past it,
  // over the cell beside, which says nothing of the flow either; a number
  // wider than the whole block leaves the words after it no room. Sorted by
  // page and left edge, a word can only meet those after it that start
  // left of its right edge.
  auto across_of = [](const test_support::PlacedWord& w) {
    double left = std::max(w.left, w.room_left), right = std::min(w.right, w.room_right);
    return std::pair{left, std::max(left, right)};
  };
  std::vector<std::pair<std::pair<double, double>, const test_support::PlacedWord*>> boxes;
  for (const auto& w : placed)
    if (tracked(w.text)) boxes.emplace_back(across_of(w), &w);
  std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
    return a.second->page != b.second->page ? a.second->page < b.second->page : a.first.first < b.first.first;
  });
  constexpr double kSlack = 0.5;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const auto& a = *boxes[i].second;
    const auto [a_left, a_right] = boxes[i].first;
    for (size_t j = i + 1;
         j < boxes.size() && boxes[j].second->page == a.page && boxes[j].first.first < a_right - kSlack; ++j) {
      const auto& b = *boxes[j].second;
      const auto [b_left, b_right] = boxes[j].first;
      if (column_of(ex, a.left) != column_of(ex, b.left)) continue;
      double across = std::min(a_right, b_right) - std::max(a_left, b_left);
      double down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
      if (across > kSlack && down > kSlack)
        return {Fault::Overlap, fmt::format("{}{} and {}{} on page {}", a.text, a.in_entry ? " (entry)" : "", b.text,
                                            b.in_entry ? " (entry)" : "", a.page)};
    }
  }
  // No entry's word is drawn over a shape of the body: the entries' room
  // is their own, whatever stands in the body above.
  std::vector<const PlacedShape*> body_shapes;
  for (const auto& s : shapes)
    if (!s.in_entry) body_shapes.push_back(&s);
  std::sort(body_shapes.begin(), body_shapes.end(),
            [](auto* a, auto* b) { return a->page != b->page ? a->page < b->page : a->left < b->left; });
  for (const auto& box : boxes) {
    const test_support::PlacedWord* w = box.second;
    if (!w->in_entry) continue;
    auto first = std::lower_bound(body_shapes.begin(), body_shapes.end(), w->page,
                                  [](const PlacedShape* s, size_t page) { return s->page < page; });
    for (auto it = first; it != body_shapes.end() && (*it)->page == w->page && (*it)->left < w->right - kSlack; ++it) {
      const PlacedShape& s = **it;
      double across = std::min(w->right, s.right) - std::max(w->left, s.left);
      double down = std::min(w->bottom, s.bottom) - std::max(w->top, s.top);
      if (across > kSlack && down > kSlack)
        return {Fault::Covered, fmt::format("{} on page {} at ({:.1f}, {:.1f}) over a shape at ({:.1f}, {:.1f})-({:.1f}, "
                                            "{:.1f})",
                                            w->text, w->page, w->left, w->bottom, s.left, s.top, s.right, s.bottom)};
    }
  }
  // Entries follow their markers' order from one page column to the next:
  // an entry whose marker stands in an earlier column than another's is
  // not set after it. (Markers of one column may stand side by side, in
  // cells of a row, so their order there is the row's.)
  struct At {
    size_t page, column;
    double top;
    auto key() const { return std::tuple(page, column, top); }
  };
  auto at = [&](const std::string& w) -> std::optional<At> {
    for (const auto& p : placed)
      if (p.text == w) return At{p.page, column_of(ex, p.left), p.top};
    return std::nullopt;
  };
  std::vector<std::pair<At, std::pair<At, std::string>>> ordered;
  for (const auto& [anchor, first] : ex.body_notes) {
    auto marker = at(anchor), entry = at(first);
    if (marker && entry) ordered.push_back({*marker, {*entry, anchor}});
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return std::tuple(a.first.page, a.first.column) < std::tuple(b.first.page, b.first.column);
  });
  std::optional<std::pair<At, std::string>> latest;  // the latest entry of the columns before
  for (size_t i = 0; i < ordered.size();) {
    size_t end = i;
    while (end < ordered.size() && ordered[end].first.page == ordered[i].first.page &&
           ordered[end].first.column == ordered[i].first.column)
      ++end;
    for (size_t j = i; j < end; ++j)
      if (latest && ordered[j].second.first.key() < latest->first.key())
        return {Fault::OutOfOrder,
                fmt::format("the entry of {} (page {}, column {}) is before that of {} (page {}, column {})",
                            ordered[j].second.second, ordered[j].second.first.page, ordered[j].second.first.column + 1,
                            latest->second, latest->first.page, latest->first.column + 1)};
    for (size_t j = i; j < end; ++j)
      if (!latest || latest->first.key() < ordered[j].second.first.key()) latest = ordered[j].second;
    i = end;
  }
  // A float of the page's flow stands no earlier than the paragraph
  // before it ends.
  for (const auto& [last, first] : ex.floats) {
    auto l = pages.find(last), f = pages.find(first);
    if (l != pages.end() && f != pages.end() && f->second.front() < l->second.front())
      return {Fault::FloatAhead, fmt::format("float from {} on page {}, the paragraph before it ends with {} on page {}",
                                             first, f->second.front(), last, l->second.front())};
  }
  return {};
}

// A document's footnotes cost what their entries do: its compile takes at
// most this many times that of the same document with each footnote's text
// as body text after its marker's word, and this many seconds of the
// processor's over that. (Against the document without the entries' words
// at all, a page-long entry would count as a cost of the flow.) A document
// cheaper than the allowance is not compiled again to see.
constexpr double kNotesCostFactor = 10.0;
// ThreadSanitizer slows a document with footnotes about thirty times and
// the same document as text about twenty (wide seed 13: 39.4s against 3.0s,
// where the plain build takes 1.3s against 0.13s), so its allowance follows
// the larger, or a document the plain build passes fails only under it.
#if defined(__SANITIZE_THREAD__)
constexpr double kNotesCostAllowance = 30.0;
#else
constexpr double kNotesCostAllowance = 1.0 * lanyx_test::kSanitizedSlower;
#endif

Outcome check(const Doc& doc) {
  // What the caches keep of an earlier document (the shrinker's last step)
  // would spare this one layouts, and with them a replay that misses.
  lanyx_utils::memo::evict(0);
  Expected ex;
  size_t missed = lanyx_layout::grid::grid_replays_missed();
  Compiled with = compile(doc, true, &ex);
  missed = lanyx_layout::grid::grid_replays_missed() - missed;
  if (with.internal) return {Fault::Internal, with.error};
  if (!with.words) {
    Compiled without = compile(doc, false);
    if (without.internal) return {Fault::Internal, without.error};
    if (!without.words) return {Fault::Skipped, with.error};
    return {Fault::FailsOnlyWithNotes, with.error};
  }
  Outcome o = check_words(*with.words, ex, with.shapes);
  // A grid whose replay from its checkpoint misses the pieces it drew is
  // laid out again from its start: right, but at the cost of its whole
  // length each time, and a sign that its first layout kept a state it
  // could not go on from.
  if (o.fault == Fault::None && missed > 0)
    return {Fault::ReplayMissed, fmt::format("{} replays of resumed grids missed their drawn pieces", missed)};
  if (o.fault != Fault::None || with.seconds <= kNotesCostAllowance) return o;
  Compiled as_text = compile(doc, false, nullptr, true);
  if (with.seconds > kNotesCostFactor * as_text.seconds + kNotesCostAllowance)
    return {Fault::Costly,
            fmt::format("{:.2f}s with its footnotes, {:.2f}s with their text in the body", with.seconds, as_text.seconds)};
  return o;
}

// Whether the document without its footnotes has the same fault of its
// words: then the footnotes are not what it is about.
bool also_without_notes(const Doc& doc, Fault fault) {
  Expected ex;
  Compiled without = compile(doc, false, &ex);
  return without.words && check_words(*without.words, ex).fault == fault;
}

// ---------------------------------------------------------------------------
// The shrinker: greedy passes over the tree until no step keeps the fault.

using Path = std::vector<size_t>;

void paths(const std::vector<Node>& nodes, Path& at, std::vector<Path>& out) {
  for (size_t i = 0; i < nodes.size(); ++i) {
    at.push_back(i);
    out.push_back(at);
    paths(nodes[i].kids, at, out);
    at.pop_back();
  }
}

std::vector<Node>& siblings(Doc& d, const Path& p) {
  std::vector<Node>* list = &d.body;
  for (size_t i = 0; i + 1 < p.size(); ++i) list = &(*list)[p[i]].kids;
  return *list;
}
const Node& node_at(const Doc& d, const Path& p) {
  const std::vector<Node>* list = &d.body;
  for (size_t i = 0; i + 1 < p.size(); ++i) list = &(*list)[p[i]].kids;
  return (*list)[p.back()];
}

// The lists `nodes` gives with a run of `count` from `first` dropped, for
// runs of half the list, a quarter, ... down to two.
std::vector<std::vector<Node>> without_runs(const std::vector<Node>& nodes) {
  std::vector<std::vector<Node>> out;
  for (size_t count = nodes.size() / 2; count >= 2; count /= 2) {
    for (size_t first = 0; first + count <= nodes.size(); first += count) {
      std::vector<Node> c;
      c.insert(c.end(), nodes.begin(), nodes.begin() + static_cast<long>(first));
      c.insert(c.end(), nodes.begin() + static_cast<long>(first + count), nodes.end());
      out.push_back(std::move(c));
    }
  }
  return out;
}

// The documents one step smaller than `d` at `p`, the larger steps first.
std::vector<Doc> steps(const Doc& d, const Path& p) {
  std::vector<Doc> out;
  auto at = [&](Doc& c) -> Node& { return siblings(c, p)[p.back()]; };
  const Node& x = node_at(d, p);
  {
    Doc c = d;
    auto& s = siblings(c, p);
    s.erase(s.begin() + static_cast<long>(p.back()));
    out.push_back(std::move(c));
  }
  for (auto& kids : without_runs(x.kids)) {
    Doc c = d;
    at(c).kids = std::move(kids);
    out.push_back(std::move(c));
  }
  if (!x.kids.empty() && x.kind != Kind::Par) {
    Doc c = d;
    auto& s = siblings(c, p);
    std::vector<Node> kids = s[p.back()].kids;
    s.erase(s.begin() + static_cast<long>(p.back()));
    s.insert(s.begin() + static_cast<long>(p.back()), kids.begin(), kids.end());
    out.push_back(std::move(c));
  }
  if (x.kind == Kind::Words && x.n > 1) {
    for (int n : {1, x.n / 2, x.n - 1}) {
      if (n < 1 || n >= x.n || (n == x.n / 2 && n == 1)) continue;
      Doc c = d;
      at(c).n = n;
      out.push_back(std::move(c));
    }
  }
  if ((x.kind == Kind::Grid || x.kind == Kind::Table) && x.m > 0) {
    Doc c = d;
    at(c).m = 0;
    out.push_back(std::move(c));
  }
  // Each of a block's, float's or table's flags dropped, the spacing of a
  // grid of the wide family too.
  int* flags = nullptr;
  int bits = 0;
  if (x.kind == Kind::Block) bits = x.flags;
  if (x.kind == Kind::Float) bits = x.n;
  if ((x.kind == Kind::Grid || x.kind == Kind::Table) && (x.flags & kWide)) bits = x.flags & (kSpacing | kFooter);
  for (int bit = 1; bit <= bits; bit <<= 1) {
    if (!(bits & bit)) continue;
    Doc c = d;
    flags = x.kind == Kind::Float ? &at(c).n : &at(c).flags;
    *flags &= ~bit;
    out.push_back(std::move(c));
  }
  if (x.kind == Kind::Cell && (x.n > 1 || x.m > 1)) {
    Doc c = d;
    at(c).n = at(c).m = 1;
    out.push_back(std::move(c));
  }
  return out;
}

// Greedy passes until no step keeps the fault or the time is up.
Doc shrink(Doc d, Fault fault, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto same = [&](const Doc& c) { return std::chrono::steady_clock::now() < deadline && check(c).fault == fault; };
  // Most faults need a line at a page's end: a step that drops what stands
  // before it moves the line on, and a page a little shorter or taller can
  // bring it back there.
  auto take = [&](Doc& c) {
    bool kept = same(c);
    for (int delta = 2; !kept && delta <= 30; delta += 2) {
      for (int sign : {-1, 1}) {
        Doc h = c;
        h.height += sign * delta;
        if (h.height - 2 * h.margin < 40 || !same(h)) continue;
        c = std::move(h);
        kept = true;
        break;
      }
    }
    if (kept) d = std::move(c);
    return kept;
  };
  for (bool changed = true; changed && std::chrono::steady_clock::now() < deadline;) {
    changed = false;
    for (int columns = 1; columns < d.columns; ++columns) {
      Doc c = d;
      c.columns = columns;
      if (take(c)) {
        changed = true;
        break;
      }
    }
    if (d.numbered) {
      Doc c = d;
      c.numbered = false;
      changed |= take(c);
    }
    if (d.justified) {
      Doc c = d;
      c.justified = false;
      changed |= take(c);
    }
    for (unsigned bit = 1; bit <= kAllRules; bit <<= 1) {
      if (!(d.rules & bit)) continue;
      Doc c = d;
      c.rules &= ~bit;
      changed |= take(c);
    }
    for (auto& body : without_runs(d.body)) {
      Doc c = d;
      c.body = std::move(body);
      if (take(c)) {
        changed = true;
        break;
      }
    }
    std::vector<Path> all;
    Path at;
    paths(d.body, at, all);
    // A step changes the tree only at and after its path, so the paths
    // before it stay valid: walk from the end.
    for (size_t i = all.size(); i-- > 0 && std::chrono::steady_clock::now() < deadline;) {
      for (Doc& c : steps(d, all[i])) {
        if (take(c)) {
          changed = true;
          break;
        }
      }
    }
  }
  return d;
}

std::string markup(const Doc& d) {
  Writer w(d, true);
  std::string body = w.body();
  return "#set page(" + w.page() + ")\n" + body;
}

// ---------------------------------------------------------------------------

// Sanitized builds run layout several times slower: they take every few
// seeds, and allow each document more time.
#if defined(__SANITIZE_THREAD__)
constexpr uint64_t kStride = 6;
constexpr int kSlower = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kStride = 2;
constexpr int kSlower = 10;
#else
constexpr uint64_t kStride = 1;
constexpr int kSlower = 1;
#endif
constexpr uint64_t kWideStride = kStride > 1 ? 2 : 1;
// A document of these takes a tenth of a second or so; only a cost that
// grows out of hand reaches this.
constexpr double kRunaway = 30.0 * kSlower;

// The seeds of the fixed set whose documents the flow does not yet lay out
// right, each with its family (none for the plain one), its fault's name
// and, after a semicolon, its cause: a seed that fails otherwise, or one of
// these that now lays out right, fails the test, so that the list shrinks
// with every mend and never hides a new fault.
std::map<std::pair<Family, uint64_t>, std::string> known_failures() {
  std::map<std::pair<Family, uint64_t>, std::string> out;
  std::ifstream in(LANYX_FLOW_KNOWN_FAILURES);
  if (!in) ADD_FAILURE() << "cannot read " << LANYX_FLOW_KNOWN_FAILURES;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      ADD_FAILURE() << "malformed line in the known failures: " << line;
      continue;
    }
    Family family = Family::Plain;
    size_t at = 0;
    for (Family f : {Family::Rules, Family::Wide, Family::Nested}) {
      std::string name = family_name(f);
      name.back() = ' ';
      if (line.rfind(name, 0) == 0) family = f, at = name.size();
    }
    std::string fault = line.substr(line.find_first_not_of(' ', colon + 1));
    size_t cause = fault.find(';');
    if (cause == std::string::npos || fault.find_first_not_of(' ', cause + 1) == std::string::npos)
      ADD_FAILURE() << "a known failure without its cause: " << line;
    out[{family, std::strtoull(line.c_str() + at, nullptr, 10)}] = fault.substr(0, cause);
  }
  return out;
}

// The fixed set of seeds, in parts that CTest runs side by side, each within
// its time limit in the sanitized builds too.
struct SeedRange {
  uint64_t first;
  uint64_t last;
  Family family = Family::Plain;
};

// The first part of each family, which runs seeds given by hand. That of
// the family with show rules starts past its first hundred seeds, among
// which are some of its slowest: the sanitized builds take every few seeds
// of a part, and those few would take longer than a part may.
constexpr uint64_t kFirstSeed = 1, kFirstSeedWithRules = 101, kFirstWideSeed = 1, kFirstNestedSeed = 1;

uint64_t first_seed(Family f) {
  return f == Family::Rules    ? kFirstSeedWithRules
         : f == Family::Wide   ? kFirstWideSeed
         : f == Family::Nested ? kFirstNestedSeed
                               : kFirstSeed;
}

class FlowRandomSeeds : public ::testing::TestWithParam<SeedRange> {};

TEST_P(FlowRandomSeeds, DocumentsDrawEveryWordOnceAndNoEntryBeforeItsMarker) {
  uint64_t first = GetParam().first, last = GetParam().last, stride = kStride;
  size_t shrinks = 1;
  bool manual = false;
  if (const char* range = std::getenv("LANYX_FLOW_SEEDS"); range && *range) {
    // LANYX_FLOW_RULES=1 takes the documents with show rules instead,
    // LANYX_FLOW_WIDE=1 the wide ones, LANYX_FLOW_NESTED=1 those of
    // columns nested in blocks.
    Family family = env_number("LANYX_FLOW_NESTED", 0) != 0  ? Family::Nested
                    : env_number("LANYX_FLOW_WIDE", 0) != 0  ? Family::Wide
                    : env_number("LANYX_FLOW_RULES", 0) != 0 ? Family::Rules
                                                              : Family::Plain;
    if (GetParam().first != first_seed(family) || GetParam().family != family)
      GTEST_SKIP() << "seeds given by hand run in the first part of their family";
    char* end = nullptr;
    first = std::strtoull(range, &end, 10);
    last = *end == '-' ? std::strtoull(end + 1, nullptr, 10) : first;
    stride = 1;
    shrinks = env_number("LANYX_FLOW_SHRINK", 3);
    manual = true;
  }
  const Family family = GetParam().family;
  // The wide documents are the slowest: sanitized builds take every few
  // of those they would take of the others.
  if (!manual && family == Family::Wide) stride *= kWideStride;
  // Each part takes the seeds one whole sweep of the set would: 1, then
  // every `stride`-th.
  if (!manual) first += (stride - (first - 1) % stride) % stride;
  const auto known = manual ? std::map<std::pair<Family, uint64_t>, std::string>{} : known_failures();
  // By hand, LANYX_FLOW_NO_CACHES=1 lays every document out without the
  // memo caches, which otherwise hide a layout that differs from an
  // earlier one of the same block in the same regions.
  struct Caches {
    bool off = env_number("LANYX_FLOW_NO_CACHES", 0) != 0;
    Caches() {
      if (off) lanyx_utils::memo::set_enabled(false);
    }
    ~Caches() {
      if (off) lanyx_utils::memo::set_enabled(true);
    }
  } caches;
  std::map<Fault, size_t> counts;
  std::map<Fault, size_t> shrunk;
  std::vector<std::pair<double, uint64_t>> slowest;
  size_t run = 0;
  for (uint64_t seed = first; seed <= last; seed += stride) {
    Doc doc = Generator(seed, family).doc();
    // By hand, LANYX_FLOW_PRINT=1 prints each document's markup, to look
    // into one that is slow or wrong without shrinking it. It is flushed at
    // once: a run stopped for taking too long would lose what it buffered.
    if (manual && env_number("LANYX_FLOW_PRINT", 0) != 0) {
      fmt::print("seed {}:\n{}\n", seed, markup(doc));
      std::fflush(stdout);
    }
    auto start = std::chrono::steady_clock::now();
    Outcome o = check(doc);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (manual && env_number("LANYX_FLOW_DIGEST", 0) != 0) {
      fmt::print("seed {}: {} {:016x}{:016x}\n", seed, fault_name(o.fault), uint64_t(g_last_digest >> 64),
                 uint64_t(g_last_digest));
      std::fflush(stdout);
    }
    // Each document is compiled once: what the caches keep of it only
    // grows the process over the run, by gigabytes over many seeds.
    lanyx_utils::memo::evict(0);
    slowest.emplace_back(seconds, seed);
    if (seconds > kRunaway) ADD_FAILURE() << fmt::format("seed {}: takes {:.1f}s to check", seed, seconds);
    ++run;
    ++counts[o.fault];
    if (o.fault == Fault::Skipped && manual) fmt::print("seed {}: {}: {}\n", seed, fault_name(o.fault), o.detail);
    auto listed = known.find({family, seed});
    if (o.fault == Fault::None || o.fault == Fault::Skipped) {
      // Times vary from run to run: a document listed for its cost may
      // come in under the bound on a quiet machine, and stays listed until
      // its cost is mended.
      if (listed != known.end() && listed->second != fault_name(Fault::Costly))
        ADD_FAILURE() << fmt::format("seed {} now {}: take it off the known failures", seed, fault_name(o.fault));
      continue;
    }
    if (listed != known.end() && listed->second == fault_name(o.fault)) continue;
    std::string report = fmt::format("seed {}: {}: {}", seed, fault_name(o.fault), o.detail);
    if (o.fault >= Fault::Lost && also_without_notes(doc, o.fault)) report += " (also without its footnotes)";
    if (manual) fmt::print("{}\n", report);
    if (shrunk[o.fault]++ < shrinks) {
      Doc small = shrink(doc, o.fault, std::chrono::seconds(manual ? env_number("LANYX_FLOW_SHRINK_SECONDS", 60) : 5));
      Outcome s = check(small);
      report += fmt::format("\nshrunk ({}: {}):\n{}", fault_name(s.fault), s.detail, markup(small));
      if (manual) fmt::print("{}\n", report.substr(report.find('\n') + 1));
    }
    ADD_FAILURE() << report;
  }
  std::sort(slowest.rbegin(), slowest.rend());
  fmt::print("{} documents:", run);
  for (const auto& [fault, n] : counts) fmt::print(" {} {};", fault_name(fault), n);
  fmt::print("\nslowest:");
  for (size_t i = 0; i < std::min<size_t>(5, slowest.size()); ++i)
    fmt::print(" seed {} {:.2f}s;", slowest[i].second, slowest[i].first);
  fmt::print("\n");
  // Documents that fail with and without their footnotes test nothing of the
  // flow; most must lay out.
  EXPECT_LT(counts[Fault::Skipped] * 4, run) << "the generator writes documents that do not lay out";
}

INSTANTIATE_TEST_SUITE_P(Fixed, FlowRandomSeeds,
                         ::testing::Values(SeedRange{kFirstSeed, 100}, SeedRange{101, 200}, SeedRange{201, 300},
                                           SeedRange{kFirstSeedWithRules, kFirstSeedWithRules + 99, Family::Rules},
                                           SeedRange{kFirstWideSeed, 100, Family::Wide},
                                           SeedRange{101, 200, Family::Wide}, SeedRange{201, 300, Family::Wide},
                                           SeedRange{kFirstNestedSeed, 150, Family::Nested},
                                           SeedRange{151, 300, Family::Nested}),
                         [](const ::testing::TestParamInfo<SeedRange>& info) {
                           return fmt::format("{}seeds_{}_to_{}", family_name(info.param.family), info.param.first,
                                              info.param.last);
                         });

// An export compiles its document once, and lays out what is nested in a
// page's blocks without the caches, for they are asked for again only when
// the page is. Where the entries of footnotes move, the page is laid out
// again, often many times, and what its blocks hold at every level with it:
// exports of tables in tables' cells with notes took 40 to 400 times what
// the same compile for later ones took, composing up to 137 times as many
// regions. Over random documents of each family, an export composes about as
// many regions as a compile for later ones, which finds the nested layouts
// in its caches.
class ExportCost : public ::testing::TestWithParam<Family> {};

TEST_P(ExportCost, ExportsComposeAboutAsManyRegionsAsCompilesForLaterOnes) {
  const Family family = GetParam();
  const uint64_t step = lanyx_test::kSanitizedSlower > 1 ? 120 : 12;
  for (uint64_t seed = first_seed(family); seed < first_seed(family) + 600; seed += step) {
    Doc doc = Generator(seed, family).doc();
    auto composed = [&](CacheUse caches) {
      lanyx_utils::memo::evict(0);
      size_t before = lanyx_layout::flow::flow_regions_composed();
      compile(doc, true, nullptr, false, caches);
      return lanyx_layout::flow::flow_regions_composed() - before;
    };
    size_t later = composed(CacheUse::LaterCompiles);
    size_t once = composed(CacheUse::ThisCompile);
    // Most come within a tenth; the pool's layouts ahead vary a little
    // from run to run, and a few wide documents compose up to five times
    // as many.
    EXPECT_LE(once, 8 * later + 200) << "seed " << seed << ": " << once << " regions against " << later;
  }
  lanyx_utils::memo::evict(0);
}

INSTANTIATE_TEST_SUITE_P(Families, ExportCost,
                         ::testing::Values(Family::Plain, Family::Rules, Family::Wide, Family::Nested),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           std::string name = family_name(info.param);
                           return name.empty() ? std::string("plain") : name.substr(0, name.size() - 1);
                         });

// Documents shrunk from seeds that once went wrong, kept as written: the
// generator may change, and these must still lay out right. Every word
// `w<n>` of the markup is expected once, entries' words too.
struct Shrunk {
  const char* name;
  const char* page;
  std::string body;
  // Floats of the page's flow after a paragraph: its last word and theirs.
  std::vector<std::pair<std::string, std::string>> floats = {};
};

// What holds a swept document's content: markup opening and closing around
// it, and how a failure names it.
struct Holder {
  const char* name;
  const char* open;
  const char* close;
};

std::string words(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += fmt::format("{}w{}", i == from ? "" : " ", i);
  return out;
}

Outcome check_markup(const Shrunk& c, CacheUse caches = CacheUse::LaterCompiles) {
  Expected ex;
  for (size_t i = 0; i < c.body.size(); ++i) {
    if (c.body[i] != 'w' || (i > 0 && std::isalnum(static_cast<unsigned char>(c.body[i - 1])))) continue;
    size_t end = i + 1;
    while (end < c.body.size() && std::isdigit(static_cast<unsigned char>(c.body[end]))) ++end;
    if (end > i + 1) ex.body.push_back(c.body.substr(i, end - i));
  }
  // A word right before a footnote marks it; a word that opens the note is
  // the first of its entry.
  const std::string marker = "#footnote[";
  auto word_at = [&](size_t at) -> std::string {
    size_t end = at + 1;
    while (end < c.body.size() && std::isdigit(static_cast<unsigned char>(c.body[end]))) ++end;
    return at < c.body.size() && c.body[at] == 'w' && end > at + 1 ? c.body.substr(at, end - at) : "";
  };
  for (size_t k = c.body.find(marker); k != std::string::npos; k = c.body.find(marker, k + 1)) {
    size_t start = k;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(c.body[start - 1]))) --start;
    if (start == k || start == 0) continue;
    std::string anchor = word_at(start - 1);
    std::string first = word_at(k + marker.size());
    if (!anchor.empty() && !first.empty()) ex.notes.emplace_back(anchor, first);
  }
  page_columns(c.page, ex);
  ex.floats = c.floats;
  auto r = test_support::compile_body(c.page, c.body, caches);
  if (!r.output) return {Fault::FailsOnlyWithNotes, r.output.error().front().message};
  std::vector<PlacedShape> shapes;
  for (size_t i = 0; i < r.output->pages().size(); ++i) place_shapes(r.output->pages()[i].frame, i + 1, 0, 0, false, shapes);
  return check_words(test_support::placed_words(*r.output), ex, shapes);
}

// Checks `c` in an export and in an editor's compile, each with the caches
// empty, expecting every word drawn once and each entry after its marker
// (or a fault `excused` lets pass); a document whose content fits in no
// region is let go. `what` names the case in a failure. Returns how many of
// the two compiles laid out.
size_t check_in_both_kinds(const Shrunk& c, const std::string& what,
                           const std::function<bool(const Outcome&)>& excused = nullptr) {
  size_t laid_out = 0;
  for (CacheUse caches : {CacheUse::ThisCompile, CacheUse::LaterCompiles}) {
    lanyx_utils::memo::evict(0);
    Outcome o = check_markup(c, caches);
    if (o.fault == Fault::FailsOnlyWithNotes && o.detail.starts_with("content does not fit")) continue;
    EXPECT_TRUE(o.fault == Fault::None || (excused && excused(o)))
        << what << (caches == CacheUse::ThisCompile ? ", exported: " : ": ") << fault_name(o.fault) << ": "
        << o.detail;
    ++laid_out;
  }
  return laid_out;
}

TEST(FlowRandom, WordsOverlapOnlyWithinAPageColumn) {
  // Two columns of 69.12pt from 20pt, 5.76pt apart (a 184pt page, margins
  // of 20pt): the second starts at 94.88pt. A word of a term's body indented
  // past most of the first column runs on into the second, over an entry
  // there: no fault of the flow. An entry over a word of its own column is
  // one, and on a page of one column every pair counts.
  using W = test_support::PlacedWord;
  const W entry{1, "w3", 94.9, 668.8, 123.5, 674.7, true};
  const W run_on{1, "w1", 64.5, 667.1, 98.2, 674.1, false};
  const W under{1, "w1", 100.0, 667.1, 130.0, 674.1, false};
  struct Case {
    const char* page;
    W body;
    Fault fault;
  };
  for (const Case& c : {Case{"width: 184pt, height: 749pt, margin: 20pt, columns: 2", run_on, Fault::None},
                        Case{"width: 184pt, height: 749pt, margin: 20pt, columns: 2", under, Fault::Overlap},
                        Case{"width: 184pt, height: 749pt, margin: 20pt, columns: 1", run_on, Fault::Overlap},
                        Case{"width: 184pt, height: 749pt, margin: 20pt", run_on, Fault::Overlap}}) {
    Expected ex;
    page_columns(c.page, ex);
    ex.body = {"w1"};
    ex.entries = {"w3"};
    EXPECT_EQ(check_words({c.body, entry}, ex).fault, c.fault) << c.page << ", body word from " << c.body.left;
  }
}

TEST(FlowRandom, WordsOverlapOnlyWithinTheRoomTheirFramesLeave) {
  // A word wider than what its cell leaves it (after a heading's number, a
  // term's indent, an inline box) runs on past the cell, over the cell
  // beside: counted only within its room, it meets no word there, and a
  // word a heading's number pushed wholly past its block meets none at
  // all. Words drawn over each other within their rooms still overlap.
  using W = test_support::PlacedWord;
  const W beside{1, "w2", 60.0, 20.0, 80.0, 27.0, false, 57.0, 100.0};
  struct Case {
    const char* name;
    W word;
    Fault fault;
  };
  for (const Case& c : {Case{"past its cell", W{1, "w1", 40.0, 20.0, 72.0, 27.0, false, 10.0, 55.0}, Fault::None},
                        Case{"no room given", W{1, "w1", 40.0, 20.0, 72.0, 27.0, false}, Fault::Overlap},
                        Case{"over a word within its room", W{1, "w1", 40.0, 20.0, 72.0, 27.0, false, 10.0, 65.0},
                             Fault::Overlap},
                        Case{"wholly past its room", W{1, "w1", 40.0, 20.0, 72.0, 27.0, false, 0.0, 30.0},
                             Fault::None}}) {
    Expected ex;
    page_columns("width: 300pt, height: 300pt, margin: 10pt, columns: 1", ex);
    ex.body = {"w1", "w2"};
    EXPECT_EQ(check_words({c.word, beside}, ex).fault, c.fault) << c.name;
  }
}

// Blocks in cells narrower than their words, after a heading's number, a
// term's indent or an inline box, in tables of two to four columns with
// gutters and without, on pages of one to three columns and many widths:
// each word too wide for its block runs on past it, over the cell beside,
// and is still drawn once, within its block's room, over no other word.
TEST(FlowRandom, WordsWiderThanTheirCellsRunPastThemOverNoWord) {
  const int step = lanyx_test::kSanitizedSlower > 1 ? 120 : 40;
  for (int width = 180; width <= 540; width += step) {
    for (int columns = 1; columns <= 3; ++columns) {
      for (int cells = 2; cells <= 4; ++cells) {
        for (const char* gutter : {"", ", gutter: 4pt"}) {
          int w = 1;
          auto next = [&](int n) {
            std::string out = words(w, w + n - 1);
            w += n;
            return out;
          };
          std::string body = "#set heading(numbering: \"1.1\")\n#table(columns: " + std::to_string(cells) + gutter;
          for (int row = 0; row < 3; ++row) {
            body += ", [#heading(level: " + std::to_string(row + 1) + ")[" + next(2) + "]], [#block[" + next(3) + "]]";
            body += ", [#block[#terms.item[" + next(1) + "][#box(width: 8pt, height: 12pt, fill: gray) " + next(3) +
                    "]]]";
            body += ", [#block(inset: 2pt)[#box(width: 8pt, height: 8pt, fill: gray) " + next(4) + "]]";
          }
          body += ")\n";
          std::string page = fmt::format("width: {}pt, height: 300pt, margin: 20pt, columns: {}", width, columns);
          std::string name = fmt::format("{} cells a row{}, {}", cells, gutter, page);
          Outcome o = check_markup(Shrunk{name.c_str(), page.c_str(), body});
          EXPECT_TRUE(o.fault == Fault::None) << name << ": " << fault_name(o.fault) << ": " << o.detail;
        }
      }
    }
  }
}

// Seeds past the fixed set that once went wrong, whose documents would not
// shrink: each fault hangs on where every piece before it falls. Plain 1066:
// a term's body in a grid's cell, laid out again to keep its states, broke
// elsewhere than the layout its list was given, and the compile stopped with
// an internal error. Nested 3537 and 9381: an entry placed a
// page ahead of its marker by a column laid out as it came (the second is
// also shrunk below).
TEST(FlowRandom, SeedsThatOnceWentWrongLayOutRight) {
  const std::pair<Family, uint64_t> seeds[] = {{Family::Plain, 1066}, {Family::Nested, 3537}, {Family::Nested, 9381}};
  for (auto [family, seed] : seeds) {
    lanyx_utils::memo::evict(0);
    Outcome o = check(Generator(seed, family).doc());
    EXPECT_TRUE(o.fault == Fault::None) << family_name(family) << "seed " << seed << ": " << fault_name(o.fault) << ": "
                                        << o.detail;
  }
  lanyx_utils::memo::evict(0);
}

TEST(FlowRandom, ShrunkDocumentsLayOutRight) {
  // A grid whose last row breaks over pieces laid out past the regions it
  // was given: in its last region again where the regions ran out, or in
  // their last height. Resumed from where its earlier pieces stood, it was
  // handed those as regions of their own, in which the region before them
  // breaks elsewhere, and it stopped on finding its drawn pieces changed.
  auto past_given = [](const std::string& tail) {
    return "#set text(size: 6pt)\n#quote(block: true)[w200\nw342]\n#quote(block: true)[w441 #box(width: 8pt, "
           "height: 62.6pt, fill: gray)\nw715]\n#grid(columns: 1, gutter: 4pt, [#block[#colbreak()\n"
           "#quote(block: true)[#block[w803\nw1018]\nw1040]\n#table(columns: 1, gutter: 4pt, [w1431], "
           "[w1433#footnote[" +
           words(1436, 1471) + "\n\n" + words(1472, 1480) +
           "]], [w1499], [#grid(columns: 1, gutter: 4pt, grid.header([H2]), [" + words(1507, 1512) +
           " #box(width: 8pt, height: 39.4pt, fill: gray)])\nw1514" + tail + "])]])\n";
  };
  // A block in a cell whose pieces leave no state to go on from (it holds
  // a grid with a gutter), handed a region of no room by its row, the row's
  // piece being shorter than the cell's inset: passed over there, it was
  // laid out again without that region, broke elsewhere, and stopped on
  // finding its drawn pieces changed.
  auto no_room = [](const std::string& holder) -> std::string {
    return "#set text(size: 6pt)\n   #list.item[] #list.item[] #terms.item[][ " + holder + "[#footnote[" +
           words(1050, 1057) + "\n\n" + words(1097, 1105) + "\n\nw1144\n\nw1151 " + words(1159, 1199) + " " +
           words(1207, 1209) + " " + words(2220, 2231) + "\n\n" + words(2242, 2298) + "\n\n" + words(2370, 2386) +
           "\n\nw2389]], [" + words(2396, 2400) +
           " #box(width: 8pt, height: 191.0pt, fill: gray)], [#block[w2407 #grid(columns: 1, gutter: 4pt, [" +
           words(2409, 2415) + "], [" + words(2417, 2421) + "#footnote[" + words(2458, 2481) + "\n\n" +
           words(2484, 2540) + "\n\n" + words(2545, 2555) + " " + words(2565, 2586) + " " + words(2588, 2611) +
           "\n\n" + words(2618, 2642) + "\n\n" + words(2650, 2667) + " " + words(2669, 2683) + "]], [" +
           words(2696, 2699) + " w2710], [" + words(2711, 2715) +
           " #box(width: 8pt, height: 59.7pt, fill: gray)], [" + words(2757, 2759) + "], [" + words(2767, 2769) +
           "], [" + words(2990, 2998) + "], [" + words(2999, 3003) + "], [" + words(3262, 3264) +
           "], [w3266], [" + words(3270, 3274) + "], [" + words(3275, 3277) + "], [" + words(3279, 3283) +
           "], [" + words(3295, 3299) + "], [" + words(3301, 3309) + "], [" + words(3311, 3315) + "], [" +
           words(3489, 3510) + " w3918], [" + words(3919, 3923) + "], [], [" + words(3926, 3930) + "], [" +
           words(4359, 4362) + " #box(width: 8pt, height: 250.7pt, fill: gray) w4363], [" + words(4367, 4369) +
           " " + words(4380, 4405) + "])]])] #terms.item[][]\n";
  };
  // A block in a cell of a grid with gutters, laid out again as its pieces
  // were drawn: that layout had an empty piece for a region of little room,
  // which the flow then gave back for showing nothing. Each region after it
  // was handed the same empty piece and given back in turn, until the flow
  // gave up.
  const std::string given_back =
      "#set text(size: 10pt)\n#quote(block: true)[#grid(columns: 2, gutter: 4pt, grid.header([H1]), [" +
      words(463, 467) + "], [], [], [#block[#colbreak() #table(columns: 1, table.header([H3]), [" + words(573, 576) +
      "#footnote[" + words(596, 606) + "]], [w638 w639 w648 w649#footnote[" + words(671, 691) + "]], [" +
      words(736, 739) + "])]])]\n";
  // A block of column breaks alone, which shows nothing in any of its
  // pieces, moved to the top of a page by the entry of the footnote before
  // it: the page showed nothing and was given back, and so was each page
  // after.
  auto opens_with_breaks = [](const std::string& holder) {
    return "#set text(size: 7pt)\nw1 w2\n\nw3#footnote[]\n\n" + holder + "[#colbreak()\n\n#colbreak()]\n";
  };
  auto above_float = [](const std::string& holder, const std::string& note) {
    return "#set text(size: 9pt)\n" + holder + "[#place(bottom, float: true, block(width: 100%)[w1#footnote[" + note +
           "]])\n\nw2#footnote[w3]]\n";
  };
  auto over_float = [](const std::string& gutter) -> std::string {
    return "#set text(size: 8pt)\n#table(columns: 1, " + gutter + ": 4pt, [" + words(1, 27) +
           "], [w28#footnote[]], [" + words(29, 33) + " #box(width: 8pt, height: 67.6pt, fill: gray)], [w34])\n\n"
           "#place(bottom, float: true, scope: \"parent\", block(width: 100%)[" + words(35, 49) + "])\n";
  };
  // A stack, or a term list, whose child opens with a column break among
  // footnoted children over several pages.
  auto stack_break = [](bool terms) {
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < 12; ++i) {
      items.emplace_back(fmt::format("w{}", 30000 + i),
                         words(i * 20 + 1, i * 20 + 18) + "#footnote[" + words(5000 + i * 10, 5008 + i * 10) + "]");
    }
    items.emplace_back("w30012", "#colbreak() w9000 w9001");
    for (int i = 0; i < 10; ++i) {
      items.emplace_back(fmt::format("w{}", 30013 + i), words(10000 + i * 20, 10018 + i * 20) +
                                                            fmt::format("#footnote[w{}]", 20000 + i));
    }
    std::string out = terms ? "#terms(" : "#stack(spacing: 2pt, ";
    for (const auto& [term, body] : items) {
      out += terms ? "terms.item[" + term + "][" + body + "], " : "[" + body + "], ";
    }
    return "#set text(size: 8pt)\n" + out + ")\n";
  };
  // A table cell over pages holding grids with gutters (words boxed in
  // grids among them) and footnotes: laid out at the heights its
  // measurement gave its row, the cell broke into more pieces than the row
  // had, and the words of the pieces past the row's last were lost.
  auto cell_past_its_row = [] {
    return std::string(R"~(#set text(size: 9pt)
#show table: set text(size: 0.9em)
#show regex("w[0-9]*7\\b"): it => box(grid(columns: 1, gutter: 1pt, it))
#layout(size => [#table(columns: 1, gutter: 4pt, [w1559], [#context [#block[#colbreak() #block[)~") +
           words(1560, 1563) + R"~(#footnote[)~" + words(1599, 1642) +
           R"~(

)~" + words(1688, 1751) +
           R"~(

)~" + words(1752, 1796) +
           R"~(] )~" + words(1797, 1799) + R"~( #quote(block: true)[)~" + words(1800, 1870) + R"~(#footnote[)~" +
           words(1871, 1878) + R"~(] )~" + words(1879, 1882) +
           R"~(] #grid(columns: 1, gutter: 4pt, grid.header([H2]), [)~" + words(1883, 1885) +
           R"~(#footnote[w1887 w1888#footnote[)~" + words(1900, 1933) + R"~(] )~" + words(1934, 1938) +
           R"~(]], [w1944], [)~" + words(1945, 1979) + R"~(], [)~" + words(1983, 1988) + R"~(], [)~" +
           words(1999, 2002) + R"~(], [#context [)~" + words(2007, 2011) + R"~(]], [)~" + words(2287, 2308) + R"~( )~" +
           words(2562, 2571) + R"~(], [w2576], [)~" + words(2578, 2581) + R"~(], [#context [)~" + words(2582, 2587) +
           R"~(]], [w2588], [)~" + words(2589, 2595) + R"~(], [)~" + words(2596, 2601) + R"~(], [)~" +
           words(2626, 2629) + R"~(], [w2637], [#context [)~" + words(2640, 2643) + R"~(]], [w2644], [)~" +
           words(2649, 2670) + R"~(], [w2671], [)~" + words(2674, 2706) + R"~(], [w2707 w2708 )~" + words(2719, 2723) +
           R"~(], [)~" + words(2724, 2729) + R"~(], [w2730], [)~" + words(2732, 2753) + R"~( )~" + words(2794, 2809) +
           R"~(], [w2810]) #grid(columns: 1, gutter: 4pt, [)~" + words(2813, 2847) + R"~(], [)~" + words(2848, 2852) +
           R"~(])]]]])]))~";
  };
  // Grids with gutters in cells of one another, their long rows resumed
  // within, over pages whose repeated headers leave the inner grids little
  // room: the inner rows' pieces and the outer cell's resumed layout did
  // not meet, and words were drawn over each other (the first), the flow
  // found no region to put a kept row in (the second), or a replay of drawn
  // pieces broke elsewhere (the third). `ctx` puts the inner grid in a
  // context call, which shows it only when laid out.
  auto headers_nested = [](const std::string& ctx) {
    return "#set text(size: 7pt)\n#table(columns: 1, gutter: 4pt, table.header([H1]), [], [#" + ctx +
           "table(columns: 1, gutter: 4pt, table.header([H2]), [], [], [], [], [#block[#table(columns: 1, gutter: "
           "4pt, [" +
           words(553, 563) + "], [w565], [])]], [], [], [], [], [], [], [], [], [], [], [], [], [], [], [], [])\n"
           "w734], [], [], [], [], [])\n";
  };
  auto kept_nested = [](const std::string& ctx) {
    return "#set text(size: 10pt)\n#table(columns: 1, gutter: 4pt, table.header([H1]), [], [#" + ctx +
           "table(columns: 1, gutter: 4pt, table.header([H2]), [], [], [], [], [#table(columns: 1, gutter: 4pt, "
           "[], [w564 w565], [])], [], [], [], [], [], [], [w621], [], [w629], [], [], [], [], [], [])\n" +
           words(737, 761) + "], [], [], [], [], [])\n";
  };
  auto replayed_nested = [](const std::string& ctx) {
    return "#set text(size: 10pt)\n#table(columns: 1, gutter: 4pt, table.header(), [\n#" + ctx +
           "grid(columns: 2, gutter: 4pt, grid.header([H2], ), [], [" + words(351, 382) + " w3830384 " +
           words(385, 391) + " " + words(400, 418) + "\n\n" + words(1006, 1020) + " w102101022 " +
           words(1024, 1028) + " " + words(1066, 1081) +
           "], [#block(breakable: false)[#box(width: 8pt, height: 104.7pt, fill: gray) w1085 w1086 w1087 w1141 "
           "w1142]], [" +
           words(1144, 1150) + " #box(width: 8pt, height: 66.2pt, fill: gray)\nw1897 w1898])])";
  };
  // A grid with gutters in a block in a cell of another, whose rows hold a
  // table with gutters: laid out again from its start within the outer
  // row, while the outer row's pieces were resumed, the inner grid's rows
  // were drawn over the table's.
  const std::string nested_in_block =
      "#set text(size: 8pt)\n#grid(columns: 1, gutter: 4pt, [], [], [" + words(183, 187) + "], [w188 " +
      words(192, 203) + "], [#block[#grid(columns: 1, gutter: 4pt, grid.header(), [#footnote[w206 " + words(210, 229) +
      "]])\n#table(columns: 1, gutter: 4pt, [\n#terms.item[][" + words(287, 290) + " " + words(297, 307) +
      "#footnote[] " + words(311, 321) + "]\n#terms.item[][" + words(323, 347) + " " + words(376, 386) + "]\n" +
      words(389, 398) + "], [], [], [], [], [" + words(609, 612) + "], )]], [], [], [], [], [], [w652], [], [w675 ], )\n";
  // The same with the table after a column break in the block: its rows
  // resumed within while the outer row was laid out again from its start,
  // the outer grid's next row was drawn over the table's.
  const std::string table_after_break =
      "#set text(size: 10pt)\n#grid(columns: 1, gutter: 4pt, grid.header(), [], [], [], [#block[#colbreak()\n"
      "#table(columns: 1, gutter: 4pt, table.header(), [], [], [], [" + words(396, 400) + " " + words(491, 501) + " " +
      words(531, 537) + " " + words(543, 552) + "], [w554 w555], [w583 w584], [], )]], [], [], [w828], [], )\n";
  // The same with a footnote after the last word of the outer grid's row.
  auto with_note = [](std::string body) {
    size_t at = body.rfind("], [], [], [], [], [])");
    return body.insert(at, " w990#footnote[w991 w992]");
  };
  // The same with the inner grid put in by a show rule on a word in its
  // place, which the outer grid's cells do not show.
  auto shown_by_rule = [](std::string body) {
    auto next_grid = [&](size_t from) { return std::min(body.find("#table(", from), body.find("#grid(", from)); };
    size_t at = next_grid(next_grid(0) + 1);
    size_t end = body.find('(', at);
    for (int depth = 0; end < body.size(); ++end) {
      depth += body[end] == '(' ? 1 : body[end] == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    std::string inner = body.substr(at + 1, end - at);
    body.replace(at, end - at + 1, "QQ");
    size_t line = body.find('\n') + 1;
    return body.substr(0, line) + "#show \"QQ\": it => " + inner + "\n" + body.substr(line);
  };
  const Shrunk cases[] = {
      // A heading kept with what follows it in columns of a block, on a page
      // after a page of entries alone: laid out as it came, the column kept
      // the entry of a marker the block moved on with.
      {"an entry kept in a column laid out as it came, its marker moved on",
       "width: 387pt, height: 95pt, margin: 17pt, columns: 1",
       "#set text(size: 7pt)\nw1 w22#footnote[w23 w26]\n\nw29#footnote[w30 w33#footnote[w34 "
       "w46]]\n\nw70#footnote[w71 w79] w80 w81 w82 w83 w84 w85 w86 w87 w88 w89#footnote[w90 "
       "w221#footnote[w222 w772#footnote[w773 w779] w787] w840#footnote[w841 w863] w864] w871 w872 w873 "
       "w874 w875 w876 w877 w878 w879 w880 w881 w882 w883 w884#footnote[w885 w928] w929 w930 w931 w984 "
       "w985 w986 w987 w988 w989 w990\n\n#columns(2)[#block(inset: 4pt)[#heading(level: "
       "1)[w991]\n\n#block(inset: 4pt)[w992 w993 w994 w995 w996 w997 w998 w999 w1000 w1001 w1002 w1003 "
       "w1004#footnote[w1005 w1006]]\n\nw1007#footnote[]]]"},
      // Inset blocks within a block, resumed below the entries their page
      // takes first: each piece of theirs has its insets, and in room less
      // than those, drawn anyway, ran past its region under the entries.
      {"empty pieces of inset blocks in a block, in room left above the entries",
       "width: 318pt, height: 70pt, margin: 10pt, columns: 1",
       "#set text(size: 8pt)\n#block[#block(inset: 4pt)[#heading(level: 3)[w1#footnote[" + words(2, 21) +
           "]]\n\n#block(inset: 4pt)[#block(inset: 4pt, fill: luma(235))[w22#footnote[w23\n\nw24]\n\nw25]]]]"},
      // A piece of a grid laid out again from the state before its rows:
      // the regions its drawn pieces were resumed in had the column's full
      // height, which a box in a cell's paragraph is laid out in. Laid out
      // again with their rooms as their full heights (one a point tall), the
      // boxed grid fitted where it had not, and the piece came out
      // otherwise than drawn: an internal error.
      {"box holding a grid in a cell of a grid resumed in a small room",
       "width: 321pt, height: 117pt, margin: 30pt, columns: 1",
       "#set text(size: 6pt)\n#table(columns: 3, gutter: 4pt, table.header([], [H2], ), [], [], [], "
       "[])\n#grid(columns: 3, gutter: 4pt, [], [], [], [], [], [w1348], [], [], [], [], [], [], [], [], "
       "[#footnote[w1385 w1398 w1399 w1400 w1401 w1402#footnote[w1405 w1406 w1407 w1408 w1409 w1410 w1411 "
       "w1412 w1413 w1414 w1415 w1416 w1417 w1418] w1419 w1420 w1421 w1510 w1511 w1512 w1513 w1514 w1515 "
       "w1516 w1517 w1518 w1519 w1520 w1521 w1522 w1523 w1524 w1525 w1526 w1527]], [w1529 w1530 "
       "w1531#footnote[] w1539 w1540 w1541 w1542#footnote[w1553 w1554 w1555 w1556 w1557 w1558 w1559 w1560 "
       "w1561 w1562 w1563 w1564 w1565 w1566 w1567 w1568 w1569 w1570 w1571 w1572 w1573 w1574 w1575 w1576 "
       "w1577 w1578 w1579]], [], [#footnote[]], [], [], [w1660 w1661 w1662 w1663], [#box(width: 8pt, "
       "height: 33.1pt, fill: gray)], [#box(grid(columns: 1)[w1817])], [], [], [], [], )\n"},
      {"grids with gutters nested under repeated headers, put in by a show rule",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", shown_by_rule(headers_nested(""))},
      {"grids with gutters nested under repeated headers, a row kept, put in by a show rule",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", shown_by_rule(kept_nested(""))},
      {"grid with gutters in a block in a cell of another", "width: 256pt, height: 155pt, margin: 28pt, columns: 2",
       nested_in_block},
      {"table with gutters after a column break in a cell of a grid with gutters",
       "width: 278pt, height: 182pt, margin: 29pt, columns: 3", table_after_break},
      {"grids with gutters nested under repeated headers", "width: 310pt, height: 122pt, margin: 27pt, columns: 3",
       headers_nested("")},
      {"grids with gutters nested under repeated headers, in a context call",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", headers_nested("context ")},
      {"grids with gutters nested under repeated headers, a row kept",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", kept_nested("")},
      {"grids with gutters nested under repeated headers, a row kept, in a context call",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", kept_nested("context ")},
      // The same with a footnote in the outer row, which is then resumed
      // within: the inner grid's regions ahead, less the repeated headers
      // and the cell's inset, had less than no room, and the flow in the
      // cell took them for roomier than the one it stood in.
      {"grids with gutters nested under repeated headers, a footnote in the outer row",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", with_note(headers_nested(""))},
      {"grids with gutters nested under repeated headers, a row kept, a footnote in the outer row",
       "width: 310pt, height: 122pt, margin: 27pt, columns: 3", with_note(kept_nested(""))},
      {"grid with gutters and an unbreakable block in a table with gutters",
       "width: 243pt, height: 182pt, margin: 14pt, columns: 1", replayed_nested("")},
      {"grid with gutters and an unbreakable block in a table with gutters, in a context call",
       "width: 243pt, height: 182pt, margin: 14pt, columns: 1", replayed_nested("context ")},
      {"grid resumed past the regions it was given, where they ran out",
       "width: 217pt, height: 135pt, margin: 17pt, columns: 2", past_given("")},
      {"grid resumed past the regions it was given, in their last height",
       "width: 217pt, height: 135pt, margin: 17pt, columns: 2", past_given("#footnote[w1517] w1520")},
      // A block resumed in a later column from where its last piece ended:
      // each column it moves on to is handed over as its full height, so the
      // unbreakable block of an inner block still moves on whole rather
      // than being cut to a column's remains.
      {"unbreakable block in a block in a block resumed in later columns",
       "width: 241pt, height: 188pt, margin: 30pt, columns: 2",
       "#set text(size: 7pt)\n" + words(1, 15) + " #box(width: 8pt, height: 41.0pt, fill: gray) " + words(16, 20) +
           "#footnote[" + words(21, 28) + "#footnote[" + words(29, 38) + "#footnote[" + words(39, 42) + "]]] " +
           words(43, 52) + "#footnote[" + words(53, 63) + "#footnote[" + words(64, 72) +
           "]] w73#footnote[]\n\nw74#footnote[] w75 w76 w77 w78\n\nw79#footnote[]\n\n#terms.item[w80][" +
           words(81, 100) + "]\n\n#block[" + words(101, 104) + "#footnote[]\n\n#block[" + words(105, 107) +
           "#footnote[" + words(108, 160) + "] w161\n\nw162\n\n#block(breakable: false)[" + words(163, 172) +
           "]\n\nw173 w174]]\n"},
      // A cell drawn further at the row's heights than its measurement
      // reached goes on with the row, rather than ending where the
      // measurement did and losing its last lines.
      {"row resumed with a cell drawn further than measured", "width: 221pt, height: 115pt, margin: 17pt, columns: 2",
       "#set text(size: 7pt)\n#table(columns: 2, inset: 5pt, [w1748], [w1819 w1820 w1821 w1846 w1847 w1848 "
       "w1849 w1850 w1851 w1852 w1853 w1854 w1855 w1856 w1857\n\nw1858 w1859 w1860 w1861 w1862 w1863 w1864 "
       "w1865 w1866 w1867 w1868 w1869 w1870 w1871 w1872 w1873#footnote[w1874 w1875 w1876 w1877 w1878 w1879 "
       "w1880 w1881 w1882 w1883 w1884 w1885 w1886 w1887 w1888 w1889 w1890 w1891 w1892 w1893 w1894 w1895 "
       "w1896 w1897 w1898 w1899 w1900 w1901] w1903 w1904 w1905 w1906 w1931 w1932 w1933])\n"},
      // Such a cell whose next piece is empty only because its line with a
      // footnote moves on to more room still goes on.
      {"row resumed with a cell whose line moves on", "width: 241pt, height: 118pt, margin: 21pt, columns: 2",
       "#set text(size: 9pt)\nw13 #table(columns: 2, inset: 5pt, [], [], [w208 w209 w210 w211 w212 w213 "
       "w214 w215 w216 w217 w218 w219 w220 w221 w222 w223 w224 w225 w226 w227 w228 w229 w230 w231 w232], "
       "[w233 w234 w235 w236 w237 w238 w239 w240 w241 w242 w243 w244 w245 w246 w247 w248 w249 w250 w251 "
       "w252 w253#footnote[w266 w267 w268 w269 w270 w271 w272 w273 w274 w275 w276 w277] w278])\n"},
      // A resumed row whose cell holds a block that cannot shrink to the room
      // an entry leaves says how far it runs past its piece, so that the
      // entry goes below it.
      {"row resumed with a cell running past its piece", "width: 227pt, height: 133pt, margin: 22pt, columns: 2",
       "#set text(size: 6pt)\nw4 #table(columns: 1, inset: 5pt, [w621 w622 w623 w624 w625\n\nw653 w654 w655 "
       "w700 w701\n\nw715 w716 w717 w718 w719 #block[w765 w766 w767 w768 w769 w770 w771 w772 w773 w774 w775 "
       "w776 w777 w778 w799 w800 w801\n\nw802 w803 w804 w805 w806 w807 w808 w809 w810 w811 w812 w813 w814 "
       "w815 w816 w817 w818 w819 w820 w821 w822 w823 w824 w825 w826 w827 w828 w829 w830 w831 w832 w833 w834 "
       "w835 w836 w837 w838 w839 w840 w841 w842 w843#footnote[w845 w846 w847 w848 w849 w850 w851 w852 w853 "
       "w854 w855 w856 w857 w858 w859 w860 w861 w862 w863 w864 w865] w869 w870 w871 w872 w873 w874 "
       "w875\n\nw955 w956 w957 w958 w959\n\nw960 w961#footnote[w964 w965 w966 w967 w968 w969 w970 w971 w972 "
       "w973 w974 w975 w976 w977 w978 w979 w980 w981 w982 w983 w984] w985 w986 w987 #box(width: 8pt, "
       "height: 49pt, fill: gray)]])\n"},
      // A piece kept whole for the entry of its page (a table row whose
      // cell holds a block kept as drawn), laid out again in the room it
      // took once, holds more there and runs past that room too: the column
      // is laid out once more with the entry below the whole piece.
      {"piece kept whole running past the room it took once",
       "width: 195pt, height: 117pt, margin: 24pt, columns: 2",
       "#set text(size: 8pt)\nw34 #table(columns: 1, inset: 5pt, [w504\n\nw535 w536 w537 w538 w539 #block[" +
           words(585, 589) + "\n\n" + words(606, 610) + "\n\nw618 w619 w620 w621#footnote[" + words(623, 638) +
           "] w639 w640 w641 #box(width: 8pt, height: 32pt, fill: gray)\n\nw657 w658 w659 w660 w703 w704 "
           "w705]])\n"},
      {"block in a table cell laid out whole past a region of no room",
       "width: 544pt, height: 436pt, margin: 19pt, columns: 3", no_room("#table(columns: 2, ")},
      {"block in a padded grid cell laid out whole past a region of no room",
       "width: 544pt, height: 436pt, margin: 19pt, columns: 3", no_room("#grid(columns: 2, inset: 5pt, ")},
      // A resumed block whose table keeps its row as it was drawn: the
      // block's piece cannot shrink to the room the row's long entry leaves,
      // so the entry goes below the piece as a whole.
      {"resumed block holding a table row with a long entry, two columns",
       "width: 305pt, height: 174pt, margin: 25pt, columns: 2",
       "#set text(size: 10pt)\n" + words(1, 11) + "\n\n#block(width: 100%, height: 37.2pt, fill: silver)\n\n#block[" +
           words(12, 15) + "#footnote[" + words(16, 22) + "]\n\n" + words(23, 57) + "#footnote[w58 w59]]\n\n" +
           words(60, 70) + "#footnote[" + words(71, 78) +
           "]\n\n#block[#place(top, float: true, scope: \"parent\", block(width: 100%)[w79])\n\n" + words(80, 95) +
           "\n\n#table(columns: 1, gutter: 4pt, [" + words(96, 106) + "#footnote[" + words(107, 175) +
           "]], [w176 w177])]\n"},
      // An entry that continues over more pages than a flow may take nothing
      // in: each page takes a piece of it, and that is progress.
      {"entry continued over many pages", "width: 120pt, height: 100pt, margin: 10pt",
       "#set text(size: 6pt)\nw1#footnote[" + words(2, 1499) + "] w1500\n"},
      // A block whose marker's long entry leaves it less than a line on page
      // after page: its body is handed a tiny room on each of them, and moves
      // on from every one to the full pages after.
      {"block left less than a line on many pages by its entry", "width: 120pt, height: 100pt, margin: 10pt",
       "#set text(size: 6pt)\n#block[w1#footnote[" + words(2, 1100) + "] " + words(1101, 1120) + "\n\n" +
           words(1121, 1300) + "]\n"},
      // A grid resumed after its rows moved on, in the room a continued
      // entry leaves: its unbreakable block in a cell, measured against
      // that room, came out cut to it and was drawn over the entry.
      {"grid resumed in the room a continued entry leaves, unbreakable block in a cell",
       "width: 270pt, height: 142pt, margin: 30pt, columns: 1",
       "#set text(size: 9pt)\n#grid(columns: 1, gutter: 4pt, [" + words(1, 27) + "], [w28#footnote[" + words(29, 95) +
           "\n\nw96 w97\n\nw98]], [#block(breakable: false)[" + words(99, 106) + "]])\n"},
      // The same over pages where the row starts empty: the row's pieces
      // hand the cell their heights one by one, the first no taller than
      // what is left of its page.
      {"grid row laid over pieces of given heights, unbreakable block in a cell",
       "width: 270pt, height: 102pt, margin: 30pt, columns: 1",
       "#set text(size: 9pt)\n#grid(columns: 1, gutter: 4pt, [" + words(1, 23) + "], [w24#footnote[" + words(25, 98) +
           "]], [#block(breakable: false)[" + words(99, 106) + "]])\n"},
      // A table carried over pages whose entries leave it little of each,
      // or less than its gutter: a cell's flow moved on from one region
      // after another for want of room and gave up short of the region
      // with room a little ahead.
      {"table over pages its entries leave little of, a cell waiting for a region with room",
       "width: 308pt, height: 276pt, margin: 29pt, columns: 1",
       "#set text(size: 9pt)\n#columns(2)[]\n\n" + words(65, 87)
           + "\n\n#table(columns: 2, gutter: 4pt, [], [], [], [], [], [], [w854], [], [#block[#quote(block: true)[]\n\n#quote(block: true)["
           + words(1290, 1310) + "#footnote[] " + words(1321, 1328) + "]]], [], [], [" + words(1744, 1749)
           + "#footnote[" + words(1750, 1799) + "\n\n" + words(1800, 1842) + "#footnote[" + words(1843, 1880)
           + "#footnote[" + words(1881, 1914) + "\n\n" + words(1915, 1975) + "\n\n" + words(1976, 2057) + "\n\n"
           + words(2058, 2093) + "\n\n" + words(2094, 2148) + "\n\n" + words(2149, 2201) + "\n\n"
           + words(2202, 2212) + "] " + words(2213, 2260) + "\n\n" + words(2261, 2270) + " " + words(2276, 2326)
           + "#footnote[] " + words(2337, 2365) + "\n\n" + words(2366, 2398) + "\n\n" + words(2399, 2451) + "\n\n"
           + words(2452, 2487) + "]\n\n" + words(2488, 2575) + "\n\n" + words(2576, 2658) + "\n\n"
           + words(2659, 2694) + "#footnote[] " + words(2699, 2752) + "\n\nw2753#footnote[" + words(2764, 2794)
           + "]]], [" + words(2795, 2800) + "], [], [], [], [" + words(3219, 3224) + "], [], [w3228#footnote[]], ["
           + words(3239, 3242) + "], [" + words(3243, 3254) + "], [], [], [" + words(3932, 3952) + "], [], ["
           + words(4059, 4081) + "#footnote[]], [], [w4093#footnote[" + words(4098, 4125) + "]], [#block["
           + words(4126, 4141) + "\n\n" + words(4144, 4159) + "#footnote[" + words(4160, 4169) + "]]], [], [], ["
           + words(4319, 4323) + "], [], [" + words(4800, 4814) + "#footnote[]], [], [" + words(4865, 4868)
           + "], [], [" + words(4942, 4947) + "], [], [" + words(4957, 4960) + "], [], [], [" + words(5179, 5183)
           + "], [], [], [" + words(5187, 5190) + "], [], [#block[#colbreak()\n\nw5193#footnote[]]])\n\n"},
      // A float moved on from a table cell to the row's next piece, which is
      // no taller than the float: placed there with its clearance, it left
      // the cell's body less than nothing and rose over the repeated header.
      {"float in a table cell moved on to a row piece no taller than the float",
       "width: 352pt, height: 249pt, margin: 24pt, columns: 1",
       "#set text(size: 7pt)\n#heading(level: 2)[]\n\n#colbreak()\n\n#table(columns: 2, gutter: 4pt, " +
           std::string("table.header([H1], []), [], [") + words(1153, 1188) + "], [], [w1200 w1201 w1202], [#block[" +
           "#place(bottom, float: true, scope: \"parent\", block(width: 100%)[" + words(1203, 1218) + "])\n\n" +
           "#grid(columns: 1, gutter: 4pt, [], [], [], [], [], [], [], [], [], [], [], [], [" + words(1524, 1529) +
           "#footnote[] " + words(1538, 1557) + "], [], [], [], [], [], [], [])]], [#block[#quote(block: true)[" +
           "#heading(level: 3)[w2132 w2133#footnote[" + words(2134, 2172) + "]]\n\n#colbreak()\n\n" +
           "#block(breakable: false)[w2173 w2174#footnote[" + words(2175, 2189) + "#footnote[" + words(2190, 2244) +
           "#footnote[]\n\n" + words(2255, 2282) + "] " + words(2283, 2321) + "\n\n" + words(2322, 2336) +
           "]]]]], [], [], [], [], [], [])\n"},
      // Headings kept with a table that open each column of equal height
      // and fill it: moving on with the table, they left every column
      // empty until the flow gave up; with nowhere roomier ahead they stay.
      {"headings kept with a table, filling every column they open",
       "width: 338pt, height: 100pt, margin: 27pt, columns: 1",
       "#set text(size: 10pt)\n#columns(3)[#block[#heading(level: 3)[" + words(780, 784) +
           "]\n\n#heading(level: 1)[]\n\n#table(columns: 1, gutter: 4pt, table.header([H1]), [w785 w786 "
           "w787#footnote[]], [" + words(788, 792) + "], [" + words(793, 807) + "], [" + words(808, 810) + "])]]\n"},
      // A table in a table cell resumed over the pieces of the outer row,
      // which its long entry leaves one with too little room for its row:
      // the layout that drew its first piece left the next one empty there,
      // and that empty piece, handed on to every roomier piece after, was
      // given back from each until the flow gave up.
      {"table resumed past the empty piece of a row piece with too little room",
       "width: 298pt, height: 208pt, margin: 21pt, columns: 1",
       "#set text(size: 8pt)\n#place(bottom, float: true, block(width: 100%)[w1])\n\n#table(columns: 2, gutter: 4pt, [" +
           words(2635, 2638) + "], [w2688\n\n#table(columns: 1, gutter: 4pt, [#table(columns: 1, gutter: 4pt, " +
           "table.header([H1]), [" + words(4210, 4216) + "#footnote[" + words(4217, 4295) + "\n\n" + words(4341, 4377) +
           "\n\nw4387]], [w4391], [w4393], [w4394], [" + words(4397, 4400) + "])])])\n"},
      // A float in a table cell whose row moved on to a piece shorter than
      // the float: laid out against that piece's room, it came out cut to
      // it, was taken as fitting, and its lines rose over the repeated
      // header.
      {"float in a table cell measured against the room of its row's later piece",
       "width: 246pt, height: 133pt, margin: 28pt, columns: 1",
       "#set text(size: 7pt)\n#table(columns: 3, gutter: 4pt, table.header([H1], [H2], [H3]), [w617 w618], "
       "[w620 w621 w648 w733], [#block[#block(width: 100%, height: 18.5pt, fill: silver)\n\n"
       "#place(bottom, float: true, block(width: 100%)[" + words(743, 758) + "])]])\n"},
      // Measured whole, a float taller than every piece its row offers the
      // cell moved on from each of them until the cell's flow gave up; it
      // stays in the first with no more room ahead.
      {"float in a table cell taller than every piece of its row",
       "width: 356pt, height: 94pt, margin: 22pt, columns: 1",
       "#set text(size: 9pt)\nw1 w2 w3 w4\n\nw5 w6\n\n#table(columns: 1, gutter: 4pt, table.header([H1]), "
       "[#block[#place(bottom, float: true, scope: \"parent\", block(width: 100%)[" + words(7, 21) +
           "])\n\n#place(top, float: true, scope: \"parent\", block(width: 100%)[])]])\n"},
      // Placed where it fits in no region, a float at the bottom with its
      // clearance outgrew the cell's piece and rose over the header above;
      // it starts at the piece's top and runs past its foot instead.
      {"float at the bottom of a table cell taller than the cell's piece",
       "width: 356pt, height: 88pt, margin: 22pt, columns: 1",
       "#set text(size: 9pt)\nw1\n\n#table(columns: 1, gutter: 4pt, table.header([H1]), [#colbreak()], "
       "[#place(bottom, float: true, scope: \"parent\", block(width: 100%)[" + words(2, 40) +
           "])], [w41 w42])\n\nw43\n"},
      // A float waiting from an earlier column, placed in one that a
      // resumed piece kept whole opens (its tall line cannot shrink to the
      // room the entries leave): taking the room the piece takes, it and
      // its entry had the piece drawn over them.
      {"float waiting from an earlier column where a resumed piece kept whole opens the column",
       "width: 336pt, height: 166pt, margin: 10pt, columns: 2",
       "#set text(size: 7pt)\n#place(bottom, float: true, block(width: 100%)[w13#footnote[w14] w15])\n\n"
       "#block[#table(columns: 2, gutter: 4pt, [w22#footnote[w31]], [w34], [w36], [w38], [w43#footnote[w53]], "
       "[w58#footnote[w63]])\n\n#colbreak()\n\n#table(columns: 1, gutter: 4pt, table.header([H1]), [w67#footnote[" +
           words(68, 87) + " w91]])\n\nw128#footnote[w133] " + words(134, 153) +
           " w164#footnote[w237#footnote[w249]\n\nw270#footnote[w276] w330\n\nw355] w369]\n\n"
           "#place(bottom, float: true, block(width: 100%)[" + words(370, 382) + " w387#footnote[" + words(388, 410) +
           " w470\n\nw519\n\nw549\n\nw584#footnote[w588] w618\n\nw625]])\n\n#quote(block: true)[#block[" +
           words(626, 639) + " w666#footnote[" + words(667, 673) +
           " w747\n\nw796] w797 w820#footnote[w829] w830#footnote[w840]\n\n"
           "w851 #box(width: 8pt, height: 45.3pt, fill: gray)]]"},
      // A grid in a cell's block whose drawn piece was laid out for a next
      // region with no room for its rows: that region gave the grid's empty
      // piece back, and laid out for any region after, the drawn piece would
      // break elsewhere, so the grid's next piece continued the layout that
      // drew it and came out empty again in every region until the flow
      // gave up.
      {"grid resumed after a region that gave its empty piece back",
       "width: 213pt, height: 677pt, margin: 16pt, columns: 1",
           std::string("#set text(size: 6pt)\nw1\n\n") + words(7210, 7214) + "#footnote[w7230] "
           + words(7233, 7252) + "\n\n" + words(18166, 18184) + " " + words(19338, 19342)
           + " #box(width: 8pt, height: 264.4pt, fill: gray) " + words(19343, 19361) + "#footnote["
           + words(19362, 19401) + "\n\n" + words(19403, 19435) + "\n\n" + words(19439, 19503) + "\n\n"
           + words(19507, 19539) + "\n\n" + words(19547, 19611) + "\n\n" + words(19613, 19669) + "\n\n"
           + words(19670, 19734) + "\n\n" + words(19740, 19764) + "#footnote[" + words(19795, 19802) + "]\n\n"
           + words(19887, 19907) + "#footnote[" + words(19908, 19915) + "] " + words(19916, 19927) + "\n\n"
           + words(19928, 20000) + "\n\n" + words(20003, 20075) + "\n\n" + words(20088, 20101) + "#footnote["
           + words(20102, 20133) + "] " + words(20137, 20179) + "\n\n" + words(20184, 20216) + "] "
           + words(20217, 20248) + "#footnote[w20252] #grid(columns: 2, gutter: 4pt, [], ["
           + words(20258, 20261) + "#footnote[w20262]], [], [" + words(20269, 20293) + "], ["
           + words(20296, 20308) + "#footnote[w20329#footnote[" + words(20331, 20346) + "] "
           + words(20354, 20360) + "]], [w20363#footnote[" + words(20369, 20392) + "]], [" + words(20395, 20398)
           + "], [], [], [" + words(20402, 20406) + "#footnote[w20407] w20413 w20414], [#list.item["
           + words(20415, 20444) + "#footnote[" + words(20446, 20453) + "#footnote[" + words(20454, 20485)
           + "]] #box(width: 8pt, height: 322.5pt, fill: gray)]], [], [w20539#footnote[" + words(20545, 20552)
           + "]], [" + words(20553, 20556) + "#footnote[w20559]], [], [" + words(22278, 22290) + "#footnote["
           + words(22307, 22385) + "#footnote[" + words(22388, 22403) + "] w22408\n\n" + words(22409, 22425)
           + "#footnote[w22426] " + words(22432, 22487) + "\n\n" + words(22490, 22562) + "\n\n"
           + words(22569, 22625) + "\n\n" + words(22627, 22675) + "\n\n" + words(22681, 22729)
           + "#footnote[w22732]\n\n" + words(22737, 22757) + "#footnote[w22758] " + words(22760, 22825)
           + "#footnote[" + words(22826, 22833) + "#footnote[w22840]] w22846 w22847\n\n" + words(22848, 22936)
           + "\n\n" + words(22937, 22976) + "#footnote[w22983] " + words(22988, 23012)
           + "\n\nw23013 w23014 w23015#footnote[" + words(23016, 23023) + "] " + words(23025, 23086) + "\n\n"
           + words(23087, 23159) + "\n\n" + words(23161, 23201) + "\n\n" + words(23206, 23251)
           + " w24507 w24508 w24509\n\n" + words(24514, 24578) + "\n\n" + words(24581, 24605) + "\n\n"
           + words(24611, 24643) + "\n\n" + words(24682, 24738) + "\n\n" + words(24740, 24812) + "\n\n"
           + words(24820, 24852) + "\n\n" + words(24855, 24903) + "#footnote[w24904] w24907#footnote["
           + words(24911, 24942) + "] " + words(24950, 24963) + "\n\n" + words(24965, 25010) + "#footnote["
           + words(25012, 25019)
           + "] w25020 w25021 w25022] #box(width: 8pt, height: 432.1pt, fill: gray)], [w25027#footnote["
           + words(25033, 25064) + "]], [" + words(25069, 25072) + "], [], [], [], [], [w25098#footnote["
           + words(25136, 25143) + "#footnote[w25144#footnote[w25147]]]], [], [" + words(25150, 25153)
           + "], [#block[#colbreak() " + words(25164, 25173) + " #terms.item[w25174][" + words(25175, 25207)
           + "]\n\n#terms.item[w25211][" + words(25212, 25220)
           + " #grid(columns: 1, gutter: 4pt, grid.header([H3]), [w25222 w25223 w25224 #box(width: 8pt, height: 451.5pt, fill: gray)])]]]) "},
      // A float in a table cell taller than every region: its body came
      // out cut to the tallest, and its lines, set against the cut frame's
      // foot, rose over the header above the cell; over the header the
      // next page repeats where the float moved on with its row.
      {"float in a table cell taller than every region, below the header",
       "width: 259pt, height: 143pt, margin: 21pt, columns: 1",
       "#set text(size: 10pt)\n#table(columns: 3, gutter: 4pt, table.header([H1], [H2], [H3]), [w1 w2], "
       "[#place(bottom, float: true, block(width: 100%)[" + words(3, 42) + "])], [w43])\n"},
      {"float in a table cell taller than every region, below the repeated header",
       "width: 200pt, height: 120pt, margin: 15pt, columns: 1",
       "#set text(size: 8pt)\n#table(columns: 1, gutter: 4pt, table.header([H1]), [w1 w2], "
       "[#place(bottom, float: true, block(width: 100%)[" + words(11, 150) + "])])\n"},
      // A table cell whose block holds a table that breaks over the
      // cell's pieces, with entries long enough to leave the outer table
      // pages of little room. The cell was measured with the inner table's
      // pieces as first drawn, in regions of another height; laid out again
      // at the heights measured, it broke elsewhere and ran past the row's
      // last piece, where the inner table found no room for its tall row in
      // any region.
      {"table in a block in a table cell, measured with its pieces as drawn",
       "width: 407pt, height: 606pt, margin: 24pt, columns: 2",
       "w1\n#table(columns: 1, gutter: 4pt, [#block[w979#footnote[w990] w991#footnote[w1060\n\n" +
           words(1127, 1213) + "\n\n" + words(1214, 1288) + "\n" + words(1289, 1378) + "\n" + words(1379, 1449) +
           "\n" + words(1659, 1694) + "\n" + words(1695, 1768) + "\n" + words(1812, 1850) +
           "]\n#table(columns: 2, gutter: 4pt, table.header([H1]), [w1886], [w1935], [w1938], [" +
           words(1940, 1945) + "#footnote[" + words(1946, 1950) + " " + words(1987, 2017) + "\n" +
           words(2070, 2105) + "#footnote[" + words(2106, 2117) + " " + words(2520, 2579) + "\n" +
           words(2788, 2797) + "#footnote[w2798] " + words(2801, 2826) + "\n" + words(2827, 2831) + "]\n" +
           words(3115, 3159) + " " + words(3185, 3189) + "]], [w3190], [" + words(3196, 3198) + "], [" +
           words(3199, 3202) + " " + words(3233, 3236) + "], [w3264], [" + words(3465, 3468) +
           " #box(width: 8pt, height: 245.5pt, fill: gray)], [w3469], [" + words(3471, 3472) + " " +
           words(3491, 3494) + "])]])\n"},
      {"block laid out as drawn with an empty piece for a region given back, one column",
       "width: 318pt, height: 128pt, margin: 19pt, columns: 1", given_back},
      {"block laid out as drawn with an empty piece for a region given back, two columns",
       "width: 560pt, height: 128pt, margin: 19pt, columns: 2", given_back},
      {"block that opens with breaks pushed to the top of a page by an entry, one column",
       "width: 286pt, height: 89pt, margin: 24pt, columns: 1", opens_with_breaks("#block")},
      {"block that opens with breaks pushed to the top of a page by an entry, two columns",
       "width: 520pt, height: 89pt, margin: 24pt, columns: 2", opens_with_breaks("#block")},
      {"quote that opens with breaks pushed to the top of a page by an entry",
       "width: 286pt, height: 89pt, margin: 24pt, columns: 1", opens_with_breaks("#quote(block: true)")},
      // A list item whose body breaks, resumed from the state after its
      // first piece: the later pieces of its layout with states differed
      // from the plain one (a float over the page placed in its last), which
      // a body drawn only up to its first piece does not depend on.
      {"list item with a float over the page resumed after its first piece",
       "width: 214pt, height: 60pt, margin: 10pt, columns: 2",
       "#set text(size: 10pt)\n#enum.item[" + words(1, 12) + "]\n\n#enum.item[#block[w13\n\n#place(top, float: "
       "true, scope: \"parent\", block(width: 100%)[" + words(14, 20) + "])]]\n"},
      // A float at the foot of a block below a line with a footnote: the
      // column held the line's marker back and let it go again as often as
      // it may, and the line moved on all the same, its entry left placed
      // a page ahead of it.
      {"entry of a line above a float in a block, held back as often as it may be, block",
       "width: 194pt, height: 105pt, margin: 30pt, columns: 1", above_float("#block", "")},
      {"entry of a line above a float in a block, held back as often as it may be, quote",
       "width: 194pt, height: 105pt, margin: 30pt, columns: 1", above_float("#quote(block: true)", "")},
      {"entry of a line above a float in a block, held back as often as it may be, float with an entry",
       "width: 194pt, height: 105pt, margin: 30pt, columns: 1", above_float("#block", "w4")},
      // A block of breaks alone in a cell: each piece after its first
      // showed nothing and its region was given back, until the cell's flow
      // gave up (with the footnote after it; without, it placed the rest
      // pages ahead).
      {"block of breaks in a grid cell before a footnote", "width: 242pt, height: 135pt, margin: 11pt, columns: 1",
       "#set text(size: 7pt)\n#grid(columns: 2, gutter: 4pt, [#block[]], [#block[#colbreak()\n\n#colbreak()\n\n"
       "#colbreak()]], [w1#footnote[]])\n"},
      // A list item whose body breaks, resumed from the state after its
      // first piece: laid out again with states, the body broke as before
      // in that piece but into more pieces after it (a grid with a gutter
      // in a later item keeps its rows as drawn), and the list found no
      // states to go on from.
      {"list item resumed after its first piece, its body breaking otherwise later",
       "width: 368pt, height: 679pt, margin: 14pt, columns: 1",
       "#set text(size: 6pt)\n#table(columns: 1, gutter: 4pt) #quote(block: true)[#list.item[" + words(12598, 12622) + "#footnote[" + words(12636, 12687) + " " + words(12704, 12727) + "\n\n" + words(12737, 12797) + "\n\n" + words(12800, 12860) + "\n\n" + words(12867, 12942) + "\n\n" + words(12950, 13010) + "\n\n" + words(13022, 13039) + " " + words(13046, 13085) + " " + words(13092, 13109) + "\n\n" + words(13118, 13178) + "\n\n" + words(13188, 13263) + "\n\n" + words(13272, 13307) + " " + words(13310, 13319) + "\n\n" + words(13329, 13359) + "\n\n" + words(13369, 13403) + " " + words(13408, 13448) + "\n\n" + words(13455, 13469) + " " + words(13477, 13492) + "\n\n" + words(13499, 13511) + " " + words(13533, 13580) + "\n\n" + words(13589, 13599) + " " + words(13620, 13654) + "\n\n" + words(13655, 13715) + "\n\n" + words(13726, 13745) + " " + words(13752, 13792) + "\n\n" + words(13807, 13852) + "\n\n" + words(13860, 13890) + "\n\n#footnote[] #footnote[\n\n#footnote[] \n\nw14101 \n\nw14187 \n\nw14241 \n\n" + words(14343, 14358) + " \n\n" + words(14402, 14417) + " \n\n#footnote[] \n\n#footnote[]\n\nw14561 \n\nw14628 \n\nw16212 \n\n" + words(16275, 16290) + " \n\n w17892 \n\nw17910 \n\nw19495 \n\nw19543 \n\nw19618 \n\nw19677 \n\n w19771 \n\nw19787 \n\nw19840] \n\n" + words(19870, 19885) + " \n\nw19948 \n\n w20007 \n\nw20040 \n\n#footnote[ \n\nw20210 \n\n w20296 \n\nw20365 \n\nw20403 \n\n w20479 \n\nw20499 \n\nw20569 \n\nw20606 \n\nw20658 \n\nw20719 \n\nw22301 \n\n#footnote[]\n\nw22441 \n\nw22530 \n\n#footnote[] \n\nw22718 \n\nw22808  \n\nw22885 \n\nw22895 \n\nw22926 \n\nw22974 \n\nw23031 \n\nw23067 \n\nw23155 \n\nw23186 ] ]] #list.item[" + words(23241, 23265) + "#footnote[]] #list.item[" + words(23274, 23277) + " " + words(23286, 23294) + "] #list.item[" + words(23340, 23352) + " #grid(columns: 3, gutter: 4pt, grid.header([H5]), [#box(width: 8pt, height: 247.4pt, fill: gray) ], [], [], [], [], [" + words(40089, 40099) + " " + words(40106, 40123) + "], [], [], [#box(width: 8pt, height: 182.3pt, fill: gray)], [], [" + words(40143, 40145) + "], [" + words(40154, 40158) + "#footnote[                      \n\nw41612   ]], [" + words(41725, 41729) + "], [], [], [" + words(41734, 41746) + " ])] #table(columns: 3, gutter: 4pt, )] #heading(level: 2)[]\n"},
      // A float over the page placed below a table whose later piece is
      // taken as drawn (its spacing keeps its rows whole): in the room the
      // float left, the rows broke elsewhere, so the piece came as drawn for
      // the whole page and ran over the float.
      {"float over the page below a table piece taken as drawn, gutter",
       "width: 244pt, height: 135pt, margin: 13pt, columns: 2", over_float("gutter")},
      {"float over the page below a table piece taken as drawn, row gutter",
       "width: 244pt, height: 135pt, margin: 13pt, columns: 2", over_float("row-gutter")},
      // A stack's child that opens with a column break, on a later page of
      // a stack resumed where each page's piece ended: laid out again from
      // its start in the region after, such a child broke there once more,
      // and in every region after that.
      {"stack whose child opens with a column break, resumed", "width: 200pt, height: 145pt, margin: 16pt, columns: 1",
       stack_break(false)},
      {"stack whose child opens with a column break, resumed, in two columns",
       "width: 260pt, height: 145pt, margin: 16pt, columns: 2", stack_break(false)},
      {"term list whose item opens with a column break, resumed",
       "width: 200pt, height: 145pt, margin: 16pt, columns: 1", stack_break(true)},
      {"table cell broken into more pieces than its row, in a function given the room",
       "width: 269pt, height: 600pt, margin: 20pt, columns: 2", cell_past_its_row()},
      // A long row of a table with a repeated footer, resumed within, whose
      // cell holds a table with a repeated footer of its own: that cell's
      // measurement ran pieces ahead of what was drawn of it, since its inner
      // table could not give some of its pieces again for the rooms the
      // measurement had, and ended the row where two of the drawn cell's
      // lines were still to come: the row's last piece was as short as its
      // measurement, and the outer footer drawn over those lines.
      {"table with a footer in a long row under a footer, its cell drawn behind its measurement",
       "width: 342pt, height: 128pt, margin: 25pt, columns: 1",
       "#set text(size: 7pt)\n#block(inset: 4pt)[\n\n#table(columns: 3, [], [w2473], [w2474 w2475], [], [" +
           words(2768, 2771) + "], [w2787], [], [" + words(2850, 2852) + "], [" + words(2863, 2865) + "], [" +
           words(2874, 2876) + "], [" + words(2880, 2882) +
           "], [w2920], [w2927 w2928], [w2929 w2930], [w2934], [#block[#block(stroke: 0.5pt)[#heading(level: "
           "2)[" +
           words(2935, 2937) + "#footnote[" + words(2942, 2945) +
           "]]\n\n#place(auto, float: true, block(width: 100%)[" + words(2952, 2965) +
           "])\n\n#table(columns: 1, gutter: 4pt, [" + words(3057, 3063) +
           "#footnote[w3064 w3065] שלום עולם " + words(3090, 3100) +
           "], [" + words(3132, 3134) + "], [" + words(3186, 3189) +
           "], [w3194 w3195], table.footer([H4]))]\n\n\n\nw3196 w3197]], table.footer([H7]))\n\n]\n"},
      // A numbered heading in a cell of a table in a narrow page column:
      // the words after its number are wider than what the number leaves
      // of the cell and run on past it, over the words of the cell beside,
      // as a word wider than its column does; no word is misplaced.
      {"numbered heading's words running past their narrow cell",
       "width: 525pt, height: 494pt, margin: 21pt, columns: 3",
       "#set text(size: 10pt)\n#set heading(numbering: \"1.1\")\n#table(columns: 3, gutter: 4pt, [w1], [w2 w3], "
       "[" + words(4, 7) + "], [" + words(8, 13) + "], [" + words(14, 18) + "], [w19 w20], [" + words(21, 24) +
           "#footnote[" + words(25, 37) + "] w38 w39], [" + words(40, 56) + "], [" + words(57, 63) +
           "#footnote[w64]], [" + words(65, 69) + "], [w70 w71 w72], [" + words(73, 98) +
           "], [#heading(level: 2)[w99 w100]], [w101 w102 w103])\n"},
  };
  for (const Shrunk& c : cases) {
    Outcome o = check_markup(c);
    EXPECT_TRUE(o.fault == Fault::None) << c.name << ": " << fault_name(o.fault) << ": " << o.detail;
  }
}

// A block in a table in a table's cell, broken over pages whose room its
// footnote's entry changes. In an export, whose caches hand their entries
// out, its drawn pieces may come from layouts not to be had again: laid out
// afresh in the regions they were drawn in, the block breaks elsewhere, and
// the document stopped with an internal error. Swept over page heights and
// the block's length, in an export and in an editor's compile: every
// document lays out with every word drawn once and each entry after its
// marker, or stops with the error that its content fits in no region.
TEST(FlowRandom, BlocksDrawnFromLayoutsAnExportNoLongerHoldsGoOn) {
  size_t laid_out = 0;
  for (int height = 100; height <= 220; height += 4) {
    for (int length : {12, 24, 40}) {
      const std::string page = fmt::format("width: 243pt, height: {}pt, margin: 27pt", height);
      const Shrunk c{"", page.c_str(),
                     "#set text(size: 9pt)\n#quote(block: true)[#table(columns: 1, gutter: 4pt, table.header([H1]), "
                     "[#table(columns: 1, gutter: 4pt, table.header([H2]), [], [#block[" +
                         words(281, 280 + length) +
                         " #footnote[w905] w901 w902]], [])], [], [], [], [], [], [], [], table.footer([H3]))]\n"};
      laid_out += check_in_both_kinds(c, fmt::format("height {}, {} words", height, length));
    }
  }
  // Most of them lay out: the sweep is over pages the table fits on.
  EXPECT_GT(laid_out, 100u);
}

// A table with a repeated header and footer, between `open` and `close`,
// whose first cell holds a table with a repeated header, one of whose cells
// holds a block of words with a footnote: laid out, with and without the
// tables' gutters, on pages from 124pt to 156pt every `step`, at each text
// size and block length given, in both kinds of compile (see
// `check_in_both_kinds`). Gives how many compiles laid out.
size_t check_nested_footer_tables(const std::string& open, const std::string& close, int step,
                                  const std::vector<int>& sizes, const std::vector<int>& lengths) {
  size_t laid_out = 0;
  for (const char* gutter : {"gutter: 4pt, ", ""}) {
    for (int height = 124; height <= 156; height += step) {
      for (int size : sizes) {
        for (int length : lengths) {
          const std::string page = fmt::format("width: 243pt, height: {}pt, margin: 27pt", height);
          const Shrunk c{"", page.c_str(),
                         fmt::format("#set text(size: {}pt)\n{}#table(columns: 1, {}table.header([H1]), "
                                     "[#table(columns: 1, {}table.header([H2]), [], [#block[{} #footnote[w905] "
                                     "w901 w902]], [])], [], [], [], [], [], [], [], table.footer([H3])){}\n",
                                     size, open, gutter, gutter, words(281, 280 + length), close)};
          laid_out += check_in_both_kinds(
              c, fmt::format("{}...{}, {}height {}, size {}, {} words", open, close, gutter, height, size, length));
        }
      }
    }
  }
  return laid_out;
}

// A block in a table in a table's cell, broken over pages that hold one of
// its lines each, where its footnote's entry takes room from the page of the
// line with the marker. The inner table's piece comes as it was drawn in
// more room and runs into the outer table's repeated footer; told only how
// far it ran past the outer table's frame, which the footer's height hides,
// the flow kept the footer over the row's last line instead of giving the
// piece its room (a quote's padding missed it at most heights). Swept over
// what holds the tables, their gutters, page heights, text sizes and the
// block's length, in an export and in an editor's compile: every word is
// drawn once, over no other, and each entry after its marker, or the
// document stops with the error that its content fits in no region.
TEST(FlowRandom, TableRowsRunningIntoTheirFooterAreGivenTheirRoom) {
  const std::pair<const char*, const char*> holders[] = {
      {"#list.item[", "]"},
      {"#quote(block: true)[", "]"},
      {"#block[", "]"},
      {"#pad(left: 6pt)[", "]"},
      {"#grid(columns: 1, gutter: 4pt, [", "])"},
      {"#grid(columns: 1, [", "])"},
  };
  const int step = lanyx_test::kSanitizedSlower > 1 ? 12 : 4;
  size_t laid_out = 0;
  for (const auto& [open, close] : holders) laid_out += check_nested_footer_tables(open, close, step, {8, 10}, {20, 24});
  // Most of them lay out: the sweep is over pages the tables fit on.
  EXPECT_GT(laid_out, 100u);
}

// A grid in a block quote in a block whose body ends with fractional
// spacing, under a tall block, the grid's first cells holding long notes
// whose entries run on over the pages after. A piece of the grid drawn in
// more room than its page leaves beside those entries runs past its
// region; the body's spacing shares what the region leaves, which there is
// nothing, and the body counted as taking its region exactly, so the flows
// holding it were never told: the page drew the entries over the grid's
// last lines instead of giving the piece its room. Swept over what holds
// the block (the page itself, a list item, an inset and stroked block),
// page heights, the tall block's height, the notes' lengths and the cells'
// lengths, in an export and in an editor's compile: every word is drawn
// once, over no other, and each entry after its marker.
TEST(FlowRandom, GridsBeforeFractionalSpacingAreGivenTheirRoom) {
  const std::pair<const char*, const char*> holders[] = {
      {"", ""},
      {"#list.item[", "]"},
      {"#block(inset: 4pt, stroke: 0.5pt)[", "]"},
  };
  const int step = lanyx_test::kSanitizedSlower > 1 ? 50 : 10;
  size_t laid_out = 0, compiled = 0;
  for (const auto& [open, close] : holders) {
    for (int height = 100; height <= 200; height += step) {
      for (double tall : {0.2, 0.6}) {
        for (auto [first, second] : {std::pair{120, 300}, std::pair{60, 400}}) {
          for (int cells : {20, 45}) {
            int k = 1000;
            auto next = [&](int count) {
              std::string w = words(k, k + count);
              k += count + 1;
              return w;
            };
            std::string notes[] = {next(first), next(second)};
            std::string texts[] = {next(cells), next(cells), next(cells)};
            std::string body = fmt::format(
                "#set text(size: 7pt)\n{}#block(fill: luma(235))[#block(width: 100%, height: {}pt, fill: "
                "silver)\n#quote(block: true)[#grid(columns: 2, row-gutter: 3pt, grid.header([H1], [H2]), "
                "[w1#footnote[{}]], [{}], [w2#footnote[{}]], [{}], [], [{}])]\n#v(1fr)]{}\n",
                open, int(height * tall), notes[0], texts[0], notes[1], texts[1], texts[2], close);
            std::string page = fmt::format("width: 300pt, height: {}pt, margin: 10pt, columns: 1", height);
            std::string name = fmt::format("{}...{}, page {}pt, a block of {}pt, notes of {} and {} words, cells of {}",
                                           open, close, height, int(height * tall), first + 1, second + 1, cells + 1);
            laid_out += check_in_both_kinds(Shrunk{name.c_str(), page.c_str(), body}, name);
            compiled += 2;
          }
        }
      }
    }
  }
  // The pages swept hold what the grid's cells draw: none may stop with
  // the error that its content fits in no region, or the sweep would pass
  // over the fault.
  EXPECT_EQ(laid_out, compiled);
}

// A table laid out first past the heights its flow gave, in the page's
// height repeated, and resumed later from a row before those pieces: the
// resumed layout was handed those pieces' rooms as regions of their own.
// A cell whose float fits in no region is set where the regions are all
// alike from there on, and put off while regions of their own follow; so
// the row that had started on the first page moved on, the replay missed
// its drawn pieces, and the whole table laid out again gave the next piece
// from a layout that had broken elsewhere: words drawn twice, with no
// footnote anywhere. Swept over page heights, the cell's length, what
// holds the float, the repeats that leave the row little room and one or
// two page columns, in an export and in an editor's compile: every
// document lays out with every word drawn once, over no other (the footer
// after a float that fits in no region), or stops with the error that its
// content fits in no region.
TEST(FlowRandom, TablesResumedPastTheirGivenRegionsDrawEveryWordOnce) {
  const char* floats[] = {
      "#block[#place(top, float: true, block(width: 100%)[w9])]",
      "#block[#place(top, float: true, block(width: 100%)[w9#footnote[w90]])]",
      "#place(bottom, float: true, block(width: 100%)[w9])",
  };
  const char* repeats[][2] = {{"table.header([H1], [H2]), ", ", table.footer([H3], [H4])"},
                              {"", ", table.footer([H3], [H4])"},
                              {"table.header([H1], [H2]), ", ""}};
  // The sanitized builds take every third height.
  const int step = lanyx_test::kSanitizedSlower > 1 ? 9 : 3;
  size_t laid_out = 0;
  for (int columns : {1, 2}) {
    for (int height = 85; height <= 145; height += step) {
      const std::string page =
          fmt::format("width: {}pt, height: {}pt, margin: 30pt, columns: {}", columns == 1 ? 169 : 338, height, columns);
      for (int length : {5, 20}) {
        for (const char* cell : floats) {
          for (const auto& repeat : repeats) {
            const std::string body = std::string("#set text(size: 9pt)\n#table(columns: 2, ") + repeat[0] + "[" +
                                     cell + "], [" + words(10, 9 + length) + "]" + repeat[1] + ")\n";
            const Shrunk c{"", page.c_str(), body};
            laid_out += check_in_both_kinds(
                c, page + ", " + std::to_string(length) + " words, " + cell + ", " + repeat[0] + repeat[1]);
          }
        }
      }
    }
  }
  // Most of them lay out: the sweep is over pages the table fits on.
  EXPECT_GT(laid_out, step == 3 ? 1000u : 300u);
}

// A table whose repeated header and footer leave a row (or the gutter
// after the header, or the header itself) no room on any page: such a row
// fits in no region and is placed all the same. Moving on to regions no
// taller, the table left each of them empty, and where it was resumed over
// the pages of its holder, given one more each time, it never ended.
// Swept over page heights from those whose header and footer fill the page
// to those where every row fits, over what the row holds and over the
// table's holders: every document ends, laying out with every word drawn
// once, or stopping with the error that its content fits in no region.
// Content that fits in no region runs on past its row, where the rows
// after it may be drawn over it; that is not checked here (the footer is,
// below).
TEST(FlowRandom, TablesWhoseRepeatsLeaveRowsNoRoomEnd) {
  const Holder holders[] = {
      {"on the page", "", ""},
      {"in a grid's cell", "#grid(columns: 1, [", "])"},
      {"in a table's cell", "#table(columns: 2, table.header([O1], [O2]), [w90], [", "], table.footer([O3]))"},
      {"in an inset block", "#block(inset: 4pt, stroke: 0.5pt)[", "]"},
  };
  const std::string contents[] = {
      "w10",
      words(10, 12) + " #box(width: 8pt, height: 30pt, fill: gray) w13",
      "#block(stroke: 0.5pt, inset: 3pt)[" + words(10, 19) + "]",
      "#block[#place(bottom, float: true)[" + words(10, 15) + "] w16]",
  };
  const int step = lanyx_test::kSanitizedSlower > 1 ? 12 : 4;
  size_t ended_in_error = 0, laid_out = 0;
  for (const Holder& holder : holders) {
    for (const char* gutter : {"", "row-gutter: 3pt, "}) {
      for (size_t shape = 0; shape < std::size(contents); ++shape) {
        for (int height = 60; height <= 130; height += step) {
          std::string table = fmt::format(
              "#table(columns: 2, {}table.header([H1], [H2]), [w1], [w2 w3], [{}], [w4], [w5], [w6], "
              "table.footer([H3], [H4]))",
              gutter, contents[shape]);
          std::string body = "#set text(size: 8pt)\n" + std::string(holder.open) + table + holder.close + "\n";
          std::string page = fmt::format("width: 220pt, height: {}pt, margin: 14pt, columns: 1", height);
          std::string name = fmt::format("{}, {}content {}, page {}pt", holder.name, gutter, shape, height);
          std::clock_t start = std::clock();
          Outcome o = check_markup(Shrunk{name.c_str(), page.c_str(), body});
          double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
          lanyx_utils::memo::evict(0);
          EXPECT_LT(seconds, 10.0 * lanyx_test::kSanitizedSlower) << name << ": takes " << seconds << "s";
          if (o.fault == Fault::FailsOnlyWithNotes) {
            EXPECT_NE(o.detail.find("does not fit into any region"), std::string::npos) << name << ": " << o.detail;
            ++ended_in_error;
            continue;
          }
          ++laid_out;
          EXPECT_TRUE(o.fault == Fault::None || o.fault == Fault::Overlap)
              << name << ": " << fault_name(o.fault) << ": " << o.detail << "\n"
              << body;
        }
      }
    }
  }
  // Most of them lay out: the error is for the lowest pages alone.
  EXPECT_GT(laid_out, 2 * ended_in_error);
}

// A table's last row whose content fits in no region, beside its header and
// footer, is drawn all the same and runs on past its foot; the footer was
// drawn right after the row's height, over what the row ran on with (the
// footer's words over the row's last lines, wide random seeds 63, 71 and
// 1098 among them), and so was a cell spanning rows into the next region,
// laid out into the first after its footer (wide 1612). Swept over what
// holds the table, its gutters, what the row holds (a word, a line with a
// tall box, a stroked block, a table with its own header and footer, a cell
// spanning two rows) and page heights from those whose header and
// footer fill the page to those where every row fits, in an export and in
// an editor's compile: the footer comes after the row, every word drawn
// once over no other, or the document stops with the error that its content
// fits in no region.
TEST(FlowRandom, TableFootersComeAfterRowsThatFitInNoRegion) {
  const Holder holders[] = {
      {"on the page", "", ""},
      {"in a grid's cell", "#grid(columns: 1, gutter: 4pt, [", "])"},
      {"in a table's cell", "#table(columns: 2, table.header([O1], [O2]), [w90], [", "], table.footer([O3]))"},
      {"in an inset block", "#block(inset: 4pt, stroke: 0.5pt)[", "]"},
  };
  const std::string cells[] = {
      "[w1], [w10]",
      "[w1], [" + words(10, 12) + " #box(width: 8pt, height: 30pt, fill: gray) w13]",
      "[w1], [#block(stroke: 0.5pt, inset: 3pt)[" + words(10, 19) + "]]",
      "[w1], [#table(columns: 1, table.header([H5]), [" + words(10, 12) + "], table.footer([H6]))]",
      "table.cell(rowspan: 2)[" + words(10, 13) + "]",
      "table.cell(rowspan: 3)[" + words(10, 19) + "], [w1]",
  };
  const int step = lanyx_test::kSanitizedSlower > 1 ? 18 : 6;
  size_t laid_out = 0, compiled = 0;
  for (const Holder& holder : holders) {
    for (const char* gutter : {"", "row-gutter: 3pt, ", "gutter: 4pt, "}) {
      for (size_t shape = 0; shape < std::size(cells); ++shape) {
        for (int height = 60; height <= 130; height += step) {
          std::string table = fmt::format(
              "#table(columns: 2, {}table.header([H1], [H2]), {}, table.footer([H3], [H4]))", gutter,
              cells[shape]);
          std::string body = "#set text(size: 8pt)\n" + std::string(holder.open) + table + holder.close + "\n";
          std::string page = fmt::format("width: 220pt, height: {}pt, margin: 14pt, columns: 1", height);
          std::string name = fmt::format("{}, {}cell {}, page {}pt", holder.name, gutter, shape, height);
          laid_out += check_in_both_kinds(Shrunk{name.c_str(), page.c_str(), body}, name);
          compiled += 2;
        }
      }
    }
  }
  // Most of them lay out: the error is for the lowest pages alone.
  EXPECT_GT(2 * laid_out, compiled) << laid_out << " of " << compiled << " compiles laid out";
}

// Where a grid's replay from where its row loop stood cannot give its drawn
// pieces as drawn, even in the rooms they had, the grid is laid out again
// from its start in those rooms rather than stopping with an internal
// error. Taken as missing wherever such a replay is made, the replays give
// way to whole layouts wherever those keep the drawn pieces, and every word
// is still drawn once, with no entry before its marker.
TEST(FlowRandom, GridsLaidOutAgainFromTheirStartDrawEveryWordOnce) {
  struct Miss {
    Miss() { lanyx_layout::grid::set_replays_miss_for_testing(true); }
    ~Miss() { lanyx_layout::grid::set_replays_miss_for_testing(false); }
  };
  size_t before = lanyx_layout::grid::grids_laid_out_again_from_start();
  const uint64_t last = lanyx_test::kSanitizedSlower > 1 ? 8 : 80;
  {
    Miss miss;
    for (uint64_t seed = 1; seed <= last; ++seed) {
      Outcome o = check(Generator(seed).doc());
      lanyx_utils::memo::evict(0);
      EXPECT_TRUE(o.fault == Fault::None || o.fault == Fault::Skipped)
          << "seed " << seed << ": " << fault_name(o.fault) << ": " << o.detail;
    }
  }
  EXPECT_GT(lanyx_layout::grid::grids_laid_out_again_from_start(), before);
}

// A block in a table in a table's cell, itself in a block, on pages that
// leave the inner cell little more room than the repeated headers and
// footer take: one line of the block runs past each of its pieces. Resumed
// from its state, such a piece is given the room it needs; laid out whole
// with the cell, it keeps its region's. So the inner table's replay from
// where its rows stood came out otherwise than drawn, and the table laid
// out again from its start broke elsewhere than the drawn pieces: the words
// between were never drawn. Swept over what holds the block around the
// tables (a plain, inset, stroked, and inset and stroked block), gutters,
// page heights, text sizes and the block's length, in an export and in an
// editor's compile: every word is drawn once, over no other, and each entry
// after its marker, or the document stops with the error that its content
// fits in no region.
TEST(FlowRandom, TablesLaidOutAgainFromTheirStartLoseNoWords) {
  const char* holders[] = {"#block[", "#block(inset: 4pt)[", "#block(stroke: 0.5pt)[",
                           "#block(inset: 4pt, stroke: 0.5pt)["};
  // Under the sanitizers, the heights, size and length the fault met.
  const bool sanitized = lanyx_test::kSanitizedSlower > 1;
  const int step = sanitized ? 16 : 4;
  const std::vector<int> sizes = sanitized ? std::vector<int>{10} : std::vector<int>{8, 10};
  const std::vector<int> lengths = sanitized ? std::vector<int>{24} : std::vector<int>{20, 24};
  size_t laid_out = 0;
  for (const char* holder : holders)
    laid_out += check_nested_footer_tables(std::string(holder) + "#block[", "]]", step, sizes, lengths);
  // Most of them lay out: the error is for the lowest pages alone.
  EXPECT_GT(laid_out, sanitized ? 20u : 300u);
}

// A table whose first layout stops after its first pieces may have run on
// past them within one row broken over several regions; a cell spanning
// rows is drawn into its frames only once its last row is placed, so a
// state left after a piece it was still open into resumed from a frame
// missing its words, and every replay of the table missed its drawn
// pieces, or gave that frame as drawn and lost them. Swept over tables with
// repeated headers and cells spanning rows, nested in a block's inset, a
// grid's cell or a table's cell under a repeated header of its own, on
// pages of many heights: no replay misses, and every word is drawn once.
// In a table's cell, the pieces of the outer row leave the inner table less
// room below its header than its cells' insets take: those regions, given
// one by one, once looked roomier ahead than the same regions measured
// with a last height, so that the inner cells moved on through every
// piece, words were drawn over each other and the spanning cell was lost.
// Below the heights swept, the two headers fit in no page.
TEST(FlowRandom, TablesWithCellsSpanningRowsResumeAsDrawn) {
  struct Shape {
    const char* name;
    const char* open;
    const char* close;
    int lowest;
  };
  const Shape holders[] = {
      {"in an inset block", "#block(inset: 4pt)[", "]", 70},
      {"in a grid's cell", "#grid(columns: 1, [", "])", 70},
      {"in a table's cell", "#table(columns: 2, table.header([O1], [O2]), [w0], [", "])", 88},
  };
  const int step = lanyx_test::kSanitizedSlower > 1 ? 9 : 3;
  for (const Shape& holder : holders) {
    for (int spanned : {4, 9, 20}) {
      for (int rowspan : {2, 3}) {
        for (int height = holder.lowest; height <= 130; height += step) {
          // A head of text takes part of the first page, then the table:
          // a cell before the spanning one, the spanning one, and a cell
          // after its rows.
          std::string table = fmt::format(
              "#table(columns: 1, table.header([H1]), [], [w15], table.cell(rowspan: {})[{}], [w{}], [])",
              rowspan, words(16, 15 + spanned), 16 + spanned);
          for (int r = 2; r < rowspan; ++r) table.insert(table.size() - 1, fmt::format(", [w{}]", 16 + spanned + r - 1));
          std::string body = words(1, 14) + "\n\n" + holder.open + table + holder.close + "\n";
          std::string page = fmt::format("width: 203pt, height: {}pt, margin: 20pt, columns: 1", height);
          std::string name = fmt::format("{}, {} words over {} rows, page {}pt", holder.name, spanned, rowspan, height);
          lanyx_utils::memo::evict(0);
          size_t missed = lanyx_layout::grid::grid_replays_missed();
          Outcome o = check_markup(Shrunk{name.c_str(), page.c_str(), body});
          EXPECT_TRUE(o.fault == Fault::None) << name << ": " << fault_name(o.fault) << ": " << o.detail;
          EXPECT_EQ(lanyx_layout::grid::grid_replays_missed(), missed) << name << ": a replay missed its drawn pieces";
        }
      }
    }
  }
}

// A float alone at the top or the foot of a block's region, where the float
// fits but its clearance does not: the region ran past its height by the
// clearance, which parts the float from a body that draws nothing there. A
// resumed piece of the block was given that much more room than its region,
// and came out taller than the same piece taken from the block laid out
// whole; a grid holding the block in a cell, replayed from where its row
// loop stood, missed what it drew and was laid out again from its start.
// Swept over the float's length and place, what holds the block, and page
// heights from the lowest on which the float fits its region alone to past
// where its clearance does too: no replay misses, every word drawn once.
TEST(FlowRandom, AFloatsClearanceRunsNoRegionPastItsHeight) {
  const Holder holders[] = {
      {"in a grid's cell", "#grid(columns: 1, [", "])"},
      {"in a grid's cell with gutters", "#grid(columns: 1, gutter: 3pt, [", "])"},
      {"in a table's cell under a header", "#table(columns: 1, table.header([H]), [", "])"},
  };
  // The float's words, and the lowest page on which it fits its region.
  const std::pair<int, int> floats[] = {{2, 66}, {5, 76}};
  const int step = lanyx_test::kSanitizedSlower > 1 ? 8 : 1;
  for (const Holder& holder : holders) {
    for (auto [count, lowest] : floats) {
      for (const char* place : {"top", "bottom"}) {
        for (int height = lowest; height <= lowest + 16; height += step) {
          // A block fills the block's first region, the float opens the
          // next alone, and what follows it goes on to the region after.
          std::string body = fmt::format(
              "#set text(size: 7pt)\n#block(inset: 4pt)[{}#block(inset: 4pt)[#block(width: 100%, height: {}pt, "
              "fill: silver)\n\n#place({}, float: true, block(width: 100%)[{}#footnote[w40]])\n\n"
              "w41#footnote[w42]\n\n#block(width: 100%, height: 30pt, fill: silver)]{}]\n",
              holder.open, height - 62, place, words(1, count), holder.close);
          std::string page = fmt::format("width: 208pt, height: {}pt, margin: 22pt, columns: 2", height);
          std::string name = fmt::format("{}, a float of {} words at its {}, page {}pt", holder.name, count,
                                         place, height);
          size_t missed = lanyx_layout::grid::grid_replays_missed();
          check_in_both_kinds(Shrunk{name.c_str(), page.c_str(), body}, name);
          EXPECT_EQ(lanyx_layout::grid::grid_replays_missed(), missed) << name << ": a replay missed its drawn pieces";
        }
      }
    }
  }
}

// A table with a repeated footer in the cell of a long row of a table with
// a repeated footer of its own, the row resumed within over many pages: a
// heading with a footnote, a float and the inner table, whose first cell
// holds a footnote and runs over pages. The cell's measurement and what is
// drawn of it parted where the inner table could not give a piece again
// for the room the measurement had, and the row ended with its
// measurement, a piece as short as that, while the drawn cell went on: the
// outer footer was drawn over the inner one, or over its words. Swept over
// page heights, inner cells, floats and rows before: every word is drawn
// once and none over another, and from the height at which the inner
// footer with a line of its cell fits in a page beside the outer footer,
// no word of the row is drawn below the outer footer's top edge. Lower
// than the heights swept, the inner cells fit in no page and run on past
// their rows, which the check cannot tell from a misplaced word.
TEST(FlowRandom, TablesWithFootersInLongRowsUnderFootersHoldWhatTheyDraw) {
  auto document = [](int inner, int floated, int before) {
    int k = 100;
    std::vector<std::string> cells;
    for (int i = 0; i < before; ++i, k += 3) cells.push_back("[" + words(k, k + 2) + "]");
    std::string float_words = words(k, k + floated - 1);
    k += floated;
    std::string heading = "#heading(level: 2)[" + words(k, k + 2) + "#footnote[" + words(k + 3, k + 5) + "]]";
    k += 6;
    std::string first = words(k, k + 6) + "#footnote[" + words(k + 7, k + 8) + "] " + words(k + 9, k + 9 + inner);
    k += 10 + inner;
    std::string table = "#table(columns: 1, gutter: 4pt, [" + first + "], [" + words(k, k + 2) + "], [" +
                        words(k + 3, k + 6) + "], [" + words(k + 7, k + 8) + "], table.footer([H2]))";
    k += 9;
    cells.push_back("[#block[#block(stroke: 0.5pt)[" + heading + "\n\n#place(auto, float: true, block(width: 100%)[" +
                    float_words + "])\n\n" + table + "]\n\n" + words(k, k + 1) + "]]");
    return "#set text(size: 7pt)\n#block(inset: 4pt)[#table(columns: 3, " + fmt::format("{}", fmt::join(cells, ", ")) +
           ", table.footer([H1]))]\n";
  };
  const int step = lanyx_test::kSanitizedSlower > 1 ? 8 : 2;
  for (int height = 110; height <= 160; height += step) {
    for (int inner : {4, 24}) {
      for (int floated : {6, 14}) {
        for (int before : {1, 3}) {
          std::string page = fmt::format("width: 342pt, height: {}pt, margin: 25pt, columns: 1", height);
          std::string body = document(inner, floated, before);
          std::string name =
              fmt::format("page {}pt, {} words more in the inner cell, {} floated, {} cells before", height, inner,
                          floated, before);
          lanyx_utils::memo::evict(0);
          Outcome o = check_markup(Shrunk{name.c_str(), page.c_str(), body});
          EXPECT_TRUE(o.fault == Fault::None) << name << ": " << fault_name(o.fault) << ": " << o.detail;
          if (height < 118) continue;
          auto r = test_support::compile_body(page, body);
          ASSERT_TRUE(r.output) << name;
          auto placed = test_support::placed_words(*r.output);
          std::map<size_t, double> footer_top;
          for (const auto& w : placed) {
            if (w.text != "H1") continue;
            auto [at, fresh] = footer_top.try_emplace(w.page, w.top);
            if (!fresh) at->second = std::min(at->second, w.top);
          }
          for (const auto& w : placed) {
            auto top = footer_top.find(w.page);
            if (w.in_entry || !tracked(w.text) || w.text == "H1" || top == footer_top.end()) continue;
            EXPECT_LE(w.bottom, top->second + 0.5)
                << name << ": " << w.text << " on page " << w.page << " below the outer footer's top";
          }
        }
      }
    }
  }
}

// A block of column breaks alone moves what follows it on by a region for
// each break after the first (a break at the top of a region does nothing),
// in the flow and in a grid's cell alike. In a cell, each piece after the
// first showed nothing and its region was given back, so the cell's flow
// took nothing for region after region, until it placed what it held in
// one far ahead (page 9, or 17 with a gutter), or, with a footnote after
// it, gave up.
TEST(FlowRandom, BlocksOfBreaksMoveOnOneRegionForEachBreak) {
  // Each with the breaks it holds besides those filled in. A block of
  // breaks within one showed nothing in the first piece of the outer
  // block, yet seemed to in its next (a frame of no size holding the inner
  // one): that first piece was given back in every region, and the flow
  // gave up.
  const std::pair<const char*, int> holders[] = {
      {"#block[{}]", 0},
      {"#quote(block: true)[{}]", 0},
      {"#grid(columns: 1, gutter: 4pt, [], [#block[{}]], [{{}}])", 0},
      {"#grid(columns: 1, inset: 2pt, [], [#block[{}]], [{{}}])", 0},
      {"#table(columns: 2, [], [#block[{}]], [{{}}])", 0},
      {"#block[#colbreak()\n\n#block[{}]]", 1},
      {"#grid(columns: 1, gutter: 4pt, [], [#block[#colbreak()\n\n#block[{}]]], [{{}}])", 1},
      // Over more than a few pieces, the row is resumed from where its
      // cells stand: the measurement ends it where its breaks end.
      {"#grid(columns: 1, stroke: 1pt, [], [#block[#colbreak()\n\n#block[{}]]], [{{}}])", 1},
      {"#grid(columns: 1, inset: 2pt, [], [#block[#colbreak()\n\n#block[{}]]], [{{}}])", 1},
  };
  for (const auto& [holder, extra] : holders) {
    for (bool note : {false, true}) {
      for (int breaks = 2; breaks <= 8; ++breaks) {
        std::string inner;
        for (int i = 0; i < breaks; ++i) inner += "#colbreak()\n\n";
        std::string after = note ? "w1#footnote[w2]" : "w1";
        std::string body = fmt::format(fmt::runtime(holder), inner);
        // A grid takes what follows as its last cell; the others have it
        // after them.
        if (body.find("{}") != std::string::npos) body = fmt::format(fmt::runtime(body), after);
        else body += "\n\n" + after;
        body = "#set text(size: 7pt)\n" + body + "\n";
        std::string name = fmt::format("{} breaks in {}{}", breaks, holder, note ? ", with a footnote" : "");
        auto r = test_support::compile_body("width: 242pt, height: 135pt, margin: 11pt, columns: 1", body);
        if (!r.output) {
          ADD_FAILURE() << name << ": " << r.output.error().front().message;
          continue;
        }
        size_t page = 0;
        for (const auto& w : test_support::placed_words(*r.output))
          if (w.text == "w1") page = w.page;
        EXPECT_EQ(page, size_t(breaks + extra)) << name;
      }
    }
  }
}

TEST(FlowRandom, FloatsInThePiecesOfALongRowSitAlikeInEachPiece) {
  // A row over many pages is laid out whole for its first pieces and
  // resumed from where its cells stand for the later ones: a float in each
  // piece must sit where the piece puts it either way. A padded cell's
  // resumed body was laid out without filling the piece's height, so that
  // its float at the bottom stood at the foot of the text above it instead.
  constexpr int kPieces = 9;
  for (const char* holder : {"table", "grid"}) {
    for (const char* spacing : {"", "inset: 5pt, ", "inset: (bottom: 9pt), ", "stroke: 1pt, ", "gutter: 4pt, "}) {
      for (const char* at : {"bottom", "top"}) {
        std::string cell;
        for (int i = 0; i < kPieces; ++i) {
          if (i > 0) cell += " #colbreak() ";
          cell += fmt::format("w{} #place({}, float: true)[w{}]", i + 1, at, 100 + i);
        }
        std::string body = fmt::format("#set text(size: 7pt)\n#{}(columns: 1, {}[{}], [w50])\n", holder, spacing, cell);
        std::string name = fmt::format("{}(columns: 1, {}...) with floats at the {}", holder, spacing, at);
        auto r = test_support::compile_body("width: 200pt, height: 120pt, margin: 10pt, columns: 1", body);
        if (!r.output) {
          ADD_FAILURE() << name << ": " << r.output.error().front().message;
          continue;
        }
        std::map<int, std::pair<size_t, double>> floats;
        for (const auto& w : test_support::placed_words(*r.output))
          if (w.text.size() == 4 && w.text.starts_with("w1")) floats[std::stoi(w.text.substr(1)) - 100] = {w.page, w.top};
        ASSERT_EQ(floats.size(), size_t(kPieces)) << name;
        // The last piece is as tall as what it holds, not as its page.
        for (const auto& [i, where] : floats) {
          EXPECT_EQ(where.first, size_t(i + 1)) << name << ": the float of piece " << i;
          if (i + 1 < kPieces) {
            EXPECT_NEAR(where.second, floats[0].second, 0.01) << name << ": the float of piece " << i;
          }
        }
      }
    }
  }
}

// What the generated lists and tables are drawn from: a seeded choice of
// numbers and runs of words numbered in order, on a page of one or two
// columns up to `height` tall.
class Scribe {
 public:
  explicit Scribe(uint32_t seed) : rng_(seed) {}
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string run(int n) {
    std::string out = words(next_, next_ + n - 1);
    next_ += n;
    return out;
  }
  std::string page(int height) {
    return fmt::format("width: {}pt, height: {}pt, margin: {}pt, columns: {}", pick(180, 260), pick(110, height),
                       pick(14, 24), pick(1, 2));
  }
  // A page of one to three columns, each `column` wide and up to `spare`
  // more between them, `low` to `high` tall; `room` gets its height within
  // the margins.
  std::string columned_page(int column, int spare, int low, int high, int margin_low, int margin_high,
                            int* room = nullptr) {
    int columns = pick(1, 3);
    int width = column * columns + pick(0, spare);
    int height = pick(low, high);
    int margin = pick(margin_low, margin_high);
    if (room) *room = height - 2 * margin;
    return fmt::format("width: {}pt, height: {}pt, margin: {}pt, columns: {}", width, height, margin, columns);
  }

 private:
  std::mt19937 rng_;
  int next_ = 1;
};

void expect_lays_out(uint32_t seed, const std::string& page, const std::string& body) {
  std::string name = fmt::format("seed {}", seed);
  Outcome o = check_markup(Shrunk{name.c_str(), page.c_str(), body});
  EXPECT_TRUE(o.fault == Fault::None) << name << ": " << fault_name(o.fault) << ": " << o.detail << "\n"
                                      << page << "\n" << body;
}

// Without the memo caches, a layout that goes on from its drawn pieces by
// laying the block out again must find those pieces again: with the caches
// on, the layout that drew them is handed back instead, which hides a block
// that breaks elsewhere.
TEST(FlowRandom, ShrunkDocumentsLayOutRightWithoutTheCaches) {
  const Shrunk cases[] = {
      // A block in a table cell whose pieces leave no state, handed a
      // region of no room: passed over there, it was laid out again without
      // that region and broke elsewhere, which only the caches hid.
      {"block in a table cell past a region of no room, laid out again",
       "width: 305pt, height: 126pt, margin: 28pt, columns: 1",
       "#set text(size: 8pt)\n#table(columns: 1, gutter: 4pt, table.header([H1]), [#block[#block[" + words(208, 218) +
           " #box(width: 8pt, height: 44.8pt, fill: gray) " + words(235, 242) + "#footnote[" + words(282, 305) +
           "\n\nw311]\n\nw345 " + words(380, 397) +
           " ] #enum.item[] #enum.item[] #enum.item[] #colbreak() #columns(3)[]]]) #quote(block: true)[#columns(3)["
           "#colbreak()  #place(top, float: true, scope: \"parent\", block(width: 100%)[])]]  #table(columns: 3, "
           "gutter: 4pt)   #heading(level: 2)[]  #quote(block: true)[  ] #heading(level: 2)[] #grid(columns: 1, "
           "gutter: 4pt)  #block(breakable: false)[] #table(columns: 1, gutter: 4pt)\n"},
      // A block in a block in a table cell that breaks over pages whose
      // entries leave it little room: the inner block went without the
      // work its layouts share until it first broke, and laid out again as
      // it was drawn it broke elsewhere, as its first layout had not.
      {"block in a block in a table cell with a stroke, laid out again as drawn",
       "width: 305pt, height: 118pt, margin: 28pt, columns: 1",
       "#set text(size: 8pt)\n#table(columns: 1, stroke: 1pt, table.header([H1]), [#block[#block[" + words(208, 218) +
           " #box(width: 8pt, height: 44.8pt, fill: gray) " + words(235, 242) + "#footnote[" + words(282, 305) +
           "]\n\nw345 " + words(380, 397) + " ]]])\n"},
      {"block in a block in a padded table cell, laid out again as drawn",
       "width: 305pt, height: 126pt, margin: 28pt, columns: 1",
       "#set text(size: 8pt)\n#table(columns: 1, inset: 7pt, table.header([H1]), [#block[#block[" + words(208, 218) +
           " #box(width: 8pt, height: 44.8pt, fill: gray) " + words(235, 242) + "#footnote[" + words(282, 305) +
           "]\n\nw345 " + words(380, 397) + " ]]])\n"},
  };
  for (const Shrunk& c : cases) {
    lanyx_utils::memo::evict(0);
    lanyx_utils::memo::set_enabled(false);
    Outcome o = check_markup(c);
    lanyx_utils::memo::set_enabled(true);
    EXPECT_TRUE(o.fault == Fault::None) << c.name << ": " << fault_name(o.fault) << ": " << o.detail;
  }
}

// Every word of the documents of `seeds` (from the family with show rules
// with `rules`) lands where it does with one of the flow's shortcuts turned
// off by `use(false)`, laid out afresh each time.
void expect_words_as_without(const char* shortcut, void (*use)(bool), uint64_t first, uint64_t last, uint64_t step,
                             bool rules) {
  struct Restore {
    void (*use)(bool);
    ~Restore() { use(true); }
  } restore{use};
  auto word = [](const test_support::PlacedWord& w) {
    return fmt::format("{} on page {} at [{:.3f}, {:.3f}]-[{:.3f}, {:.3f}]{}", w.text, w.page, w.left, w.top,
                       w.right, w.bottom, w.in_entry ? " in an entry" : "");
  };
  for (uint64_t seed = first; seed <= last; seed += step) {
    Doc doc = Generator(seed, rules ? Family::Rules : Family::Plain).doc();
    lanyx_utils::memo::evict(0);
    use(false);
    Compiled without = compile(doc, true);
    use(true);
    lanyx_utils::memo::evict(0);
    Compiled with = compile(doc, true);
    EXPECT_EQ(with.error, without.error) << "seed " << seed;
    ASSERT_EQ(with.words.has_value(), without.words.has_value()) << "seed " << seed;
    if (!without.words) continue;
    const auto& a = *without.words;
    const auto& h = *with.words;
    ASSERT_EQ(h.size(), a.size()) << "seed " << seed;
    for (size_t i = 0; i < a.size(); ++i) {
      if (word(h[i]) == word(a[i])) continue;
      ADD_FAILURE() << "seed " << seed << ": " << word(h[i]) << ", " << shortcut << " " << word(a[i]);
      break;
    }
  }
  lanyx_utils::memo::evict(0);
}

// A content asked again in another room that holds the one frame its room
// did not shape is taken from the layout in the room it was first laid out
// in. Over random documents, every word lands where it does when every
// layout is made in the room it is asked for.
TEST(FlowRandom, LayoutsTakenFromAnotherRoomLeaveEveryWordWhereItIs) {
  expect_words_as_without("laid out in the room asked", &lanyx_layout::flow::use_room_hints, 1, 300, 4 * kStride,
                          false);
}

// The layouts of a content in one place into other regions share its
// realization. Over random documents of both families (show rules, context
// blocks and grids in cells among them), every word lands where it does
// when each layout realizes its content anew.
TEST(FlowRandom, LayoutsSharingARealizationLeaveEveryWordWhereItIs) {
  const uint64_t step = 5 * kStride;
  size_t before = lanyx_layout::flow::layouts_sharing_a_realization();
  expect_words_as_without("realized anew", &lanyx_layout::flow::share_realizations, 1, 300, step, false);
  expect_words_as_without("realized anew", &lanyx_layout::flow::share_realizations, kFirstSeedWithRules,
                          kFirstSeedWithRules + 199, step, true);
  // The documents have bodies long enough to share theirs.
  EXPECT_GT(lanyx_layout::flow::layouts_sharing_a_realization(), before);
}

// Long lists and enumerations whose pages lose room to footnote entries:
// each piece after the first is laid out from where the list stood after
// the last one drawn, with a body cut at the break going on from its own
// state. Items of several paragraphs, items that open with something too
// tall for the room left (their marker goes with the next piece), nested
// lists, floats over the column and over the page in blocks of a body,
// markers aligned to the top, and enclosing blocks, on pages of one and two
// columns.
TEST(FlowRandom, ListsResumedWhereTheirPiecesEndDrawEveryWordOnce) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Scribe g(seed);
    std::string page = g.page(300);
    std::string body = fmt::format("#set text(size: {}pt)\n", g.pick(7, 9));
    bool numbered = g.pick(0, 1) == 1;
    if (g.pick(0, 2) == 0) body += numbered ? "#set enum(number-align: start + top)\n" : "#set list(tight: false)\n";
    body += g.run(g.pick(5, 40)) + "\n\n";
    bool boxed = g.pick(0, 2) == 0;
    if (boxed) body += "#block[";
    body += numbered ? "#enum(" : "#list(";
    int items = g.pick(15, 45);
    for (int i = 0; i < items; ++i) {
      std::string item;
      if (g.pick(0, 9) == 0) item += fmt::format("#box(width: 8pt, height: {}pt, fill: gray) ", g.pick(15, 70));
      item += g.run(g.pick(2, 30));
      if (g.pick(0, 1) == 0) item += "#footnote[" + g.run(g.pick(1, 60)) + "]";
      item += " " + g.run(g.pick(1, 6));
      if (g.pick(0, 6) == 0) item += "\n\n" + g.run(g.pick(5, 40));
      if (g.pick(0, 9) == 0) item += "\n\n#list[" + g.run(g.pick(1, 10)) + "#footnote[" + g.run(g.pick(1, 20)) + "]][" + g.run(g.pick(1, 10)) + "]";
      // A float within a block of the body: over the column or the page.
      if (g.pick(0, 9) == 0) {
        item += "\n\n#block[" + g.run(g.pick(1, 20)) + "\n\n#place(" + (g.pick(0, 1) ? "top" : "bottom") +
                ", float: true" + (g.pick(0, 1) ? ", scope: \"parent\"" : "") + ", block(width: 100%)[" +
                g.run(g.pick(1, 15)) + "])]";
      }
      body += (i ? ", [" : "[") + item + "]";
    }
    body += ")";
    if (boxed) body += "]";
    body += "\n\n" + g.run(g.pick(1, 10)) + "\n";
    expect_lays_out(seed, page, body);
  }
}

// Tables whose rows break over many pages that lose room to footnote
// entries: each piece of such a row after the first few is laid out from
// where its cells stood after the last one drawn. Cells of one and several
// paragraphs, blocks within cells, tall boxes, entries, a repeated header,
// and every kind of gutter (the rows of a table with gutters are laid out
// whole), on pages of one and two columns.
TEST(FlowRandom, TableRowsResumedWhereTheirPiecesEndDrawEveryWordOnce) {
  const char* spacing[] = {"gutter: 4pt", "row-gutter: 4pt", "inset: 5pt", "column-gutter: 3pt"};
  // Sanitized builds take every few seeds, each kind of spacing in turn.
  for (uint32_t seed = 1; seed <= 120; seed += kStride) {
    Scribe g(seed);
    std::string page = g.page(240);
    std::string body = fmt::format("#set text(size: {}pt)\n", g.pick(6, 9));
    body += g.run(g.pick(0, 40)) + "\n\n";
    body += fmt::format("#table(columns: {}, {}", g.pick(1, 2), spacing[(seed / kStride) % 4]);
    if (g.pick(0, 1)) body += ", table.header([H1])";
    int cells = g.pick(2, 8);
    for (int i = 0; i < cells; ++i) {
      std::string cell;
      int blocks = 0;
      int paragraphs = g.pick(0, 3) == 0 ? g.pick(3, 12) : 1;
      for (int p = 0; p < paragraphs; ++p) {
        if (p) cell += "\n\n";
        if (g.pick(0, 4) == 0) {
          cell += "#block[";
          ++blocks;
        }
        cell += g.run(g.pick(1, 60));
        if (g.pick(0, 1) == 0) cell += "#footnote[" + g.run(g.pick(1, 60)) + "]";
        cell += " " + g.run(g.pick(1, 10));
        if (g.pick(0, 8) == 0) cell += fmt::format(" #box(width: 8pt, height: {}pt, fill: gray)", g.pick(15, 70));
      }
      body += ", [" + cell + std::string(size_t(blocks), ']') + "]";
    }
    body += ")\n\n" + g.run(g.pick(1, 10)) + "\n";
    expect_lays_out(seed, page, body);
  }
}

// Tables followed by a float, mostly one over the page, on pages of one to
// three columns: where the spacing keeps a table's rows as drawn (a gutter),
// a later piece of the table is taken from the layout that drew the pieces
// before it, and cannot shrink for a float over the page placed in its
// region after it. Tall boxes, near the height of the page, make rows that
// the room a float takes moves on; entries make the pieces before them
// shorter.
TEST(FlowRandom, FloatsBelowTablesKeptAsDrawnLeaveEveryWordItsPlace) {
  const char* spacing[] = {"gutter: 4pt", "row-gutter: 4pt", "inset: 5pt", "column-gutter: 3pt"};
  for (uint32_t seed = 1; seed <= 400; seed += kStride) {
    Scribe g(seed);
    int room = 0;
    std::string page = g.columned_page(120, 40, 100, 200, 10, 24, &room);
    std::string body = fmt::format("#set text(size: {}pt)\n", g.pick(6, 9));
    if (g.pick(0, 1)) body += g.run(g.pick(1, 30)) + "\n\n";
    // Mostly the spacings that keep rows as drawn; now and then the others.
    body += fmt::format("#table(columns: {}, {}", g.pick(1, 2), spacing[seed % 5 == 4 ? g.pick(2, 3) : seed % 2]);
    if (g.pick(0, 2) == 0) body += ", table.header([H1])";
    int cells = g.pick(3, 14);
    for (int i = 0; i < cells; ++i) {
      std::string cell = g.run(g.pick(1, 30));
      if (g.pick(0, 2) == 0) cell += "#footnote[" + g.run(g.pick(0, 30)) + "]";
      if (g.pick(0, 2) == 0) cell += fmt::format(" #box(width: 8pt, height: {}pt, fill: gray)", room * g.pick(30, 95) / 100);
      body += ", [" + cell + "]";
    }
    body += ")\n\n";
    if (g.pick(0, 1)) body += g.run(g.pick(1, 10)) + "\n\n";
    std::string where = g.pick(0, 1) ? "top" : "bottom";
    std::string scope = g.pick(0, 3) ? ", scope: \"parent\"" : "";
    body += "#place(" + where + ", float: true" + scope + ", block(width: 100%)[" + g.run(g.pick(3, 40)) + "])\n";
    if (g.pick(0, 1)) body += "\n" + g.run(g.pick(1, 30)) + "\n";
    expect_lays_out(seed, page, body);
  }
}

// Blocks, quotes and list items holding floats (over the column or the
// page, at the top or the foot, some with footnotes of their own) among
// paragraphs with footnotes, on small pages of one to three columns: a
// float at the foot of a block's piece has its marker below the lines
// above it, so the entries of both contend for the room under the block,
// and the column holds markers back and lets them go again until it
// settles.
TEST(FlowRandom, FloatsAndNotesInBlocksPutNoEntryBeforeItsMarker) {
  const char* holders[] = {"#block", "#quote(block: true)", "#list.item", "#block(breakable: true, inset: 4pt)"};
  for (uint32_t seed = 1; seed <= 600; seed += kStride) {
    Scribe g(seed);
    std::string page = g.columned_page(150, 60, 70, 200, 10, 30);
    std::string body = fmt::format("#set text(size: {}pt)\n", g.pick(6, 10));
    int blocks = g.pick(1, 4);
    for (int b = 0; b < blocks; ++b) {
      if (g.pick(0, 1)) {
        body += g.run(g.pick(1, 30));
        if (g.pick(0, 2) == 0) body += "#footnote[" + g.run(g.pick(0, 20)) + "]";
        body += "\n\n";
      }
      body += std::string(holders[g.pick(0, 3)]) + "[";
      int parts = g.pick(1, 4);
      for (int p = 0; p < parts; ++p) {
        if (p) body += "\n\n";
        if (g.pick(0, 1)) {
          std::string where = g.pick(0, 1) ? "top" : "bottom";
          std::string scope = g.pick(0, 3) == 0 ? ", scope: \"parent\"" : "";
          std::string note = g.pick(0, 1) ? "#footnote[" + g.run(g.pick(0, 25)) + "]" : "";
          std::string text = g.run(g.pick(1, 12));
          body += "#place(" + where + ", float: true" + scope + ", block(width: 100%)[" + text + note + "])";
        } else {
          body += g.run(g.pick(1, 25));
          if (g.pick(0, 1)) body += "#footnote[" + g.run(g.pick(0, 30)) + "]";
          if (g.pick(0, 1)) body += " " + g.run(g.pick(1, 10));
        }
      }
      body += "]\n\n";
    }
    expect_lays_out(seed, page, body);
  }
}

// A float over both columns of a page, with a footnote in it, after a
// paragraph, with ever more text before them: placed where the flow meets
// it, the float and its entry take room from the page, which laid out again
// may end before the paragraph does. The float then goes on with the
// paragraph to the next page rather than stand ahead of it.
TEST(FlowRandom, APageFloatWithANoteStandsNoEarlierThanTheTextBeforeIt) {
  for (int height : {150, 200}) {
    for (int note : {5, 40}) {
      for (int before = 0; before <= 200; before += 5 * int(kStride)) {
        std::string body = "#set text(size: 8pt)\n" + (before ? words(1, before) + "\n\n" : std::string()) +
                           words(1001, 1049) +
                           "\n\n#place(bottom, scope: \"parent\", float: true, block(width: 100%)[" +
                           words(2001, 2010) + "#footnote[" + words(3001, 3000 + note) + "]])\n";
        std::string page = fmt::format("width: 300pt, height: {}pt, margin: 20pt, columns: 2", height);
        const Shrunk c{"page float with a note after a paragraph", page.c_str(), body, {{"w1049", "w2001"}}};
        Outcome o = check_markup(c);
        EXPECT_TRUE(o.fault == Fault::None) << page << ", " << before << " words before, a note of " << note
                                            << ": " << fault_name(o.fault) << ": " << o.detail;
      }
    }
  }
}

TEST(FlowRandom, CachedLayoutsReplayedWithinReplaysStayInMemory) {
  // Term items in blocks in a table cell, over many pieces: each layout of
  // the cell's flow replayed its blocks' cached layouts, each holding the
  // replays of those within, and what they reported piled up as the product
  // of the replays: 1.3 GB here, tens of gigabytes in a longer document. The
  // sanitizers hold a few times the memory.
  const Shrunk c{"term items in nested blocks in a table cell, replayed over many pieces",
                 "width: 229pt, height: 121pt, margin: 15pt, columns: 1",
                 "#table(columns: 2, gutter: 4pt, table.header([], [H2]), [], [#block[#block[#terms.item[w577][" +
                     words(578, 584) + " " + words(625, 647) + "#footnote[" + words(661, 700) + "] " +
                     words(702, 709) + " #box(width: 8pt, height: 42.8pt, fill: gray)]\n\n#terms.item[w716][" +
                     words(717, 743) + " " + words(754, 758) + "\n\n" + words(761, 798) +
                     "]\n\n]]], [], [], [], [], [], [], [], [], [], [], [], [], [" + words(1096, 1098) +
                     "], [], [], [], [], )\n"};
  double before = lanyx_utils::peak_rss_mib();
  Outcome o = check_markup(c);
  EXPECT_TRUE(o.fault == Fault::None) << fault_name(o.fault) << ": " << o.detail;
  EXPECT_LT(lanyx_utils::peak_rss_mib() - before, lanyx_test::kSanitizedSlower > 1 ? 1200.0 : 400.0);
}


}  // namespace
}  // namespace flow_random
}  // namespace lanyx
