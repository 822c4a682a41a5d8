// Tagged output: markers around elements become the structure tree.

#include <gtest/gtest.h>

#include <functional>

#include "compiled_doc.hpp"
#include "fake_layout.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/model/destination.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "pdf_tools.hpp"
#include "tags/tags.hpp"

namespace lanyx_pdf {
namespace {

using namespace testing;
namespace fnd = lanyx_library::foundations;
namespace intro = lanyx_library::introspection;

// Page frames are built by hand here, with start and end tags pushed around drawn items, and
// exported with pdf; the outcome is read as poppler's structure text, as qpdf's readable form or
// as an error message. The helpers make elements with a location, and open and close push their
// tags, so the order of pushes is the nesting under test. Since an end tag carries just a
// location, two elements in one frame must not share a number unless a clash is wanted. One test
// leaves PDF out and exercises the block storage of the tag records directly.
constexpr intro::TagFlags kTagged{true, true};

// A located element and the frame builder's marker pair around content.
struct Marked {
  fnd::Content elem;
  intro::Location loc;
};

// Turns a small number into a location: 1 gives 7920 and 2 gives 15839. The product is taken in
// 128 bits, so it cannot wrap for a 64-bit number, and different numbers give different locations.
// The location is set on the element before it goes into the result, so elem and loc agree.
Marked located(fnd::Content c, uint64_t n) {
  intro::Location loc{static_cast<unsigned __int128>(n) * 7919 + 1};
  c.set_location(loc);
  return {c, loc};
}

Marked par(uint64_t n) {
  lanyx_library::model::ParElem p;
  return located(std::move(p).pack(), n);
}

Marked list(uint64_t n) {
  lanyx_library::model::ListElem l;
  return located(std::move(l).pack(), n);
}

// The wrapped content stays empty because what is drawn comes from the frame items pushed between
// the two tags, not from the element.
Marked marker(lanyx_library::pdf::MarkerKind::Tag k, uint64_t n) {
  return located(lanyx_library::pdf::PdfMarkerTag::make(fnd::Content(), {k, false}), n);
}

// The start tag carries the whole element, the end tag just its location, so close needs the same
// Marked that open was given. Tags draw nothing; their place in the frame's item order decides
// what they enclose.
void open(layout::Frame& f, const Marked& m) { f.push({}, intro::Tag::start(m.elem, kTagged)); }
void close(layout::Frame& f, const Marked& m) { f.push({}, intro::Tag::end(m.loc, 0, kTagged)); }

// One item at `pos` inside the marker pair of `m`.
void wrap(layout::Frame& f, const Marked& m, layout::Point pos, layout::FrameItem item) {
  open(f, m);
  f.push(pos, std::move(item));
  close(f, m);
}

TEST(Tags, ParagraphsListsAndArtifactsBecomeTheStructureTree) {
  auto sans = instance(kSans);
  auto f = a6();
  auto p1 = par(1);
  wrap(f, p1, {Abs::pt(20), Abs::pt(40)}, run(sans, "First paragraph"));

  auto l = list(2);
  // The list stays open across the loop, so both label and body pairs fall inside it; wrapping
  // each pair in its own list would give two L elements.
  open(f, l);
  using K = lanyx_library::pdf::MarkerKind::Tag;
  for (int i = 0; i < 2; ++i) {
    // Labels take the numbers 10 and 11 and bodies 20 and 21, which keeps them clear of 1 to 4,
    // used by the other elements of this frame.
    auto lbl = marker(K::ListItemLabel, 10 + static_cast<uint64_t>(i));
    auto body = marker(K::ListItemBody, 20 + static_cast<uint64_t>(i));
    wrap(f, lbl, {Abs::pt(20), Abs::pt(60 + 20.0 * i)}, run(sans, "•"));
    wrap(f, body, {Abs::pt(30), Abs::pt(60 + 20.0 * i)}, run(sans, "Item " + std::to_string(i + 1)));
  }
  close(f, l);

  lanyx_library::pdf::ArtifactElem art;
  // This kind is what reappears as /Subtype /Footer in the check at the end.
  art.kind.set(lanyx_library::pdf::ArtifactKind::Footer);
  auto a = located(std::move(art).pack(), 3);
  wrap(f, a, {Abs::pt(20), Abs::pt(400)}, run(sans, "Page footer"));

  // German text in an English document gets its own language.
  auto p2 = par(4);
  wrap(f, p2, {Abs::pt(20), Abs::pt(140)}, run(sans, "Guten Tag", 12, "de"));

  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  text::Lang en;
  doc.info.lang = en;
  doc.info.title = "Tagged";
  PdfOptions o;
  auto r = pdf(doc, o);
  // The streamed message is evaluated just when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(r.ok()) << r.error().front().message;
  auto bytes = std::move(r).value();
  EXPECT_EQ(pdf_tools::qpdf_check(bytes).status, 0);
  std::string st = pdf_tools::struct_text(bytes);
  // These are substring searches: they show that the elements exist, not how they nest or in which
  // order they stand.
  for (const char* want : {"P (block)", "L (block)", "LI", "Lbl", "LBody", "\"First paragraph\"", "\"Item 2\""})
    EXPECT_NE(st.find(want), std::string::npos) << want << "\n" << st;
  // The footer is an artifact: drawn, extracted, but outside the tree.
  EXPECT_EQ(st.find("Page footer"), std::string::npos) << st;
  // Finding the footer in the page text proves that its absence from the tree is not simply a
  // footer that was never drawn.
  EXPECT_NE(pdf_tools::pdftotext(bytes).find("Page footer"), std::string::npos);
  std::string q = pdf_tools::qdf(bytes);
  EXPECT_NE(q.find("/Lang (de)"), std::string::npos);
  EXPECT_NE(q.find("/Subtype /Footer"), std::string::npos);
  EXPECT_NE(q.find("/ListNumbering /Circle"), std::string::npos);
}

// Every call has the same destination, so two of these under one link element act as pieces of a
// single link; the width is all that differs.
layout::LinkItem url_link(double width) {
  return layout::LinkItem{lanyx_library::model::Destination{lanyx_utils::Str("https://example.org")},
                          layout::Size(Abs::pt(width), Abs::pt(10))};
}

// A paragraph holding one link broken over two lines.
ExportDocument broken_link(bool in_artifact) {
  auto sans = instance(kSans);
  auto f = a6();
  auto p = par(1);
  // The text given here is the link's description, which the tests look for as /Contents.
  auto link = located(
      fnd::Content::make(lanyx_library::model::LinkMarker{fnd::Content(), lanyx_utils::Str("Example site")}), 2);
  lanyx_library::pdf::ArtifactElem art;
  auto a = located(std::move(art).pack(), 3);
  // The artifact opens first and closes last, so it encloses both paragraph and link without
  // overlapping either of them.
  if (in_artifact) open(f, a);
  open(f, p);
  open(f, link);
  f.push({Abs::pt(20), Abs::pt(40)}, run(sans, "a link"));
  // Each link area is 10pt high and pushed 10pt above its text: this one runs from 30 to 40, where
  // the text is placed, and the second one from 50 to 60.
  f.push({Abs::pt(20), Abs::pt(30)}, url_link(40));
  f.push({Abs::pt(20), Abs::pt(60)}, run(sans, "on two lines"));
  f.push({Abs::pt(20), Abs::pt(50)}, url_link(70));
  close(f, link);
  close(f, p);
  if (in_artifact) close(f, a);
  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  doc.info.lang = text::Lang{};
  doc.info.title = "Links";
  return doc;
}

// Counts plain substring hits, moving on one character after each, so overlapping hits count too.
// A search word that is the start of a longer PDF name counts that name as well, unless the word
// ends in a delimiter.
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The same two link areas are exported twice. Outside PDF/UA each becomes an annotation with its
// own object reference in the tree; under PDF/UA they merge into one annotation, whose /QuadPoints
// describe the separate areas.
TEST(Tags, LinksBecomeTaggedAnnotationsMergedUnderPdfUa) {
  for (bool ua : {false, true}) {
    PdfOptions o;
    o.standards.pdf_ua = ua;
    auto r = pdf(broken_link(false), o);
    ASSERT_TRUE(r.ok()) << r.error().front().message;
    auto bytes = std::move(r).value();
    EXPECT_EQ(pdf_tools::qpdf_check(bytes).status, 0);
    std::string q = pdf_tools::qdf(bytes);
    EXPECT_EQ(count(q, "/Subtype /Link"), ua ? 1u : 2u) << ua;
    EXPECT_EQ(count(q, "/Type /OBJR"), ua ? 1u : 2u);
    // Comparing with ua checks both directions: the quad points must be there under PDF/UA and
    // must be missing otherwise.
    EXPECT_EQ(q.find("/QuadPoints") != std::string::npos, ua);
    EXPECT_NE(q.find("/Contents (Example site)"), std::string::npos);
    EXPECT_NE(pdf_tools::struct_text(bytes).find("Link"), std::string::npos);
  }
}

// The text of a link broken over two lines, in each place a link can be:
// once outside PDF/UA, in the paragraph and in an artifact alike; under
// PDF/UA in the one annotation of the page.
TEST(Tags, ABrokenLinksTextStandsOnce) {
  // The fourth combination, an artifact under PDF/UA, is not listed because that export fails, as
  // the next test checks.
  struct Case {
    bool in_artifact, ua;
    size_t links;
  } cases[] = {{false, false, 2}, {true, false, 2}, {false, true, 1}};
  for (const auto& c : cases) {
    PdfOptions o;
    o.standards.pdf_ua = c.ua;
    auto r = pdf(broken_link(c.in_artifact), o);
    ASSERT_TRUE(r.ok()) << r.error().front().message;
    std::string q = pdf_tools::qdf(r.value());
    EXPECT_EQ(count(q, "/Subtype /Link"), c.links) << c.in_artifact << c.ua;
    // The count stays at one even where there are two annotations, so the second piece of a broken
    // link must not repeat the description.
    EXPECT_EQ(count(q, "/Contents (Example site)"), 1u) << c.in_artifact << c.ua;
  }
}

TEST(Tags, LinksInArtifactsAndWithoutLinkGroups) {
  PdfOptions ua;
  ua.standards.pdf_ua = true;
  // The document is the one that exports without trouble under default options below, so the error
  // comes from the standard alone.
  auto r = pdf(broken_link(true), ua);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error()[0].message, "PDF/UA-1 error: PDF artifacts may not contain links");
  EXPECT_EQ(r.error()[0].hints.size(), 1u);
  // Without PDF/UA the link inside the artifact is a plain annotation.
  auto plain = pdf(broken_link(true), PdfOptions{});
  ASSERT_TRUE(plain.ok());
  // The trailing space matters: without it the search would also hit /StructParents, the key a
  // tagged page itself carries.
  EXPECT_EQ(count(pdf_tools::qdf(plain.value()), "/StructParent "), 0u);

  auto f = a6();
  // This link area has no tags around it at all, so no link element can own its annotation. The
  // export then fails even with default options.
  f.push({Abs::pt(20), Abs::pt(30)}, url_link(40));
  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  auto orphan = pdf(doc, PdfOptions{});
  ASSERT_FALSE(orphan.ok());
  EXPECT_NE(orphan.error()[0].message.find("expected link ancestor in logical tree"), std::string::npos);
}

TEST(Tags, ElementsThatCannotNestFailTheExport) {
  auto f = a6();
  // Neither a list body nor a label can be split around the other.
  auto outer = marker(lanyx_library::pdf::MarkerKind::Tag::ListItemBody, 1);
  auto inner = marker(lanyx_library::pdf::MarkerKind::Tag::ListItemLabel, 2);
  open(f, outer);
  open(f, inner);
  // Closing the outer element while the inner one is still open makes the two overlap. One of them
  // would have to be split to form a tree, and with these two kinds the export fails instead, even
  // without PDF/UA.
  close(f, outer);
  close(f, inner);
  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  auto r = pdf(doc, PdfOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error()[0].message, "invalid document structure, this element's PDF tag would be split up");
}

TEST(Tags, UnclosedTagsAreAnInternalError) {
  auto f = a6();
  // No end tag follows, so the paragraph is still open when the page ends. The failure must come
  // back as an error in the result, not as an exception.
  open(f, par(1));
  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  auto r = pdf(doc, PdfOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error()[0].message.find("tags weren't properly closed"), std::string::npos);
}

// Structures a show rule could make of outlines and lists, each checked
// under PDF/UA.
TEST(Tags, ChildrenOfOutlinesAndListsAreCheckedUnderPdfUa) {
  using K = lanyx_library::pdf::MarkerKind::Tag;
  auto sans = instance(kSans);
  using Hints = std::vector<std::string>;
  // build fills an empty frame; message and hints are what the PDF/UA export of that frame must
  // report, compared in full.
  struct Case {
    const char* name;
    std::function<void(layout::Frame&)> build;
    std::string message;
    Hints hints;
  };
  // Shared by the cases about a wrong child; the caption case has a hint of its own.
  const Hints show_rule{"this is probably caused by a show rule"};
  std::vector<Case> cases = {
      {"paragraph in an outline",
       [&](layout::Frame& f) {
         auto toc = marker(K::OutlineBody, 1);
         auto p = par(2);
         open(f, toc);
         wrap(f, p, {Abs::pt(20), Abs::pt(40)}, run(sans, "Loose"));
         close(f, toc);
       },
       "PDF/UA-1 error: invalid outline (TOC) structure",
       {"outline (TOC) may not contain paragraph (P)", show_rule[0]}},
      {"text directly in an outline",
       [&](layout::Frame& f) {
         auto toc = marker(K::OutlineBody, 1);
         wrap(f, toc, {Abs::pt(20), Abs::pt(40)}, run(sans, "Loose"));
       },
       // An outline groups: loose text becomes a block span first.
       "PDF/UA-1 error: invalid outline (TOC) structure",
       {"outline (TOC) may not contain span (Span)", show_rule[0]}},
      {"paragraph in a list",
       [&](layout::Frame& f) {
         auto l = list(2);
         auto p = par(3);
         open(f, l);
         wrap(f, p, {Abs::pt(20), Abs::pt(40)}, run(sans, "Loose"));
         close(f, l);
       },
       "PDF/UA-1 error: invalid list (L) structure",
       {"list (L) may not contain paragraph (P)", show_rule[0]}},
      {"text directly in a list",
       [&](layout::Frame& f) {
         // A list does not put loose text into a span as the outline above does, so the error
         // names the marked content itself.
         auto l = list(1);
         wrap(f, l, {Abs::pt(20), Abs::pt(40)}, run(sans, "Loose"));
       },
       "PDF/UA-1 error: invalid list (L) structure",
       {"list (L) may not contain marked content directly", show_rule[0]}},
      // Captions without spans of their own: one error at the list.
      {"two captions in a list",
       [&](layout::Frame& f) {
         auto l = list(1);
         open(f, l);
         for (uint64_t i = 0; i < 2; ++i) {
           lanyx_library::model::FigureCaption cap;
           // No span is attached to these captions, so there is no place to report each of them
           // separately. EveryExtraCaptionWithASpanIsNamed covers the other case, where two errors
           // come back.
           auto c = located(std::move(cap).pack(), 10 + i);
           wrap(f, c, {Abs::pt(20), Abs::pt(40 + 20.0 * static_cast<double>(i))}, run(sans, "Caption"));
         }
         close(f, l);
       },
       "PDF/UA-1 error: invalid list (L) structure",
       {"list (L) may not contain multiple caption (Caption) tags", "avoid manually calling `figure.caption`"}},
  };
  for (const auto& c : cases) {
    auto f = a6();
    c.build(f);
    ExportDocument doc;
    doc.pages.push_back(make_page(f));
    // PDF/UA requires a document title, so one is set and the child check remains the single point
    // in question.
    doc.info.title = "Checks";
    PdfOptions o;
    // Each structure must first export with default options. The same document then fails once
    // pdf_ua is switched on, which ties the error to the standard and not to a broken frame.
    ASSERT_TRUE(pdf(doc, o).ok()) << c.name;
    o.standards.pdf_ua = true;
    auto r = pdf(doc, o);
    ASSERT_FALSE(r.ok()) << c.name;
    ASSERT_EQ(r.error().size(), 1u) << c.name << ": " << r.error()[1].message;
    EXPECT_EQ(r.error()[0].message, c.message) << c.name;
    EXPECT_EQ(r.error()[0].hints, lanyx_library::diag::Hints{c.hints}) << c.name;
  }
}

// A group that nothing was drawn into leaves no tag: a paragraph, or the
// continuation of a strong run split by a paragraph that ends right away.
TEST(Tags, EmptyWeakGroupsLeaveNoTags) {
  auto sans = instance(kSans);
  auto f = a6();
  auto empty = par(1);
  // Nothing is pushed between these two tags, which is the simple empty case.
  open(f, empty);
  close(f, empty);
  auto p = par(2);
  lanyx_library::model::StrongElem strong;
  auto s = located(std::move(strong).pack(), 3);
  open(f, p);
  open(f, s);
  f.push({Abs::pt(20), Abs::pt(40)}, run(sans, "Bold"));
  // The paragraph closes while the strong run is open, so the run is split: one piece inside the
  // paragraph holds "Bold", the other begins after it and is closed at once with nothing in it.
  // Two paragraphs and two strong pieces thus leave one P and one Span.
  close(f, p);
  close(f, s);
  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  auto r = pdf(doc, PdfOptions{});
  ASSERT_TRUE(r.ok()) << r.error().front().message;
  EXPECT_EQ(pdf_tools::qpdf_check(r.value()).status, 0);
  std::string st = pdf_tools::struct_text(r.value());
  EXPECT_EQ(count(st, "P (block)"), 1u) << st;
  EXPECT_EQ(count(st, "Span"), 1u) << st;
}

// The tag records of a long document fill many blocks: every id reads back
// what was pushed under it, and a full block stays where it is while more is
// pushed.
TEST(Tags, RecordsKeepTheirIdsAndPlacesAcrossBlocks) {
  tags::IdVec<std::string> records;
  // Three full blocks and five more records, so pushes cross into a new block three times and the
  // last block is only partly filled.
  constexpr uint32_t kCount = 3 * tags::IdVec<std::string>::kBlockSize + 5;
  const std::string* first = nullptr;
  for (uint32_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(records.push("record " + std::to_string(i)), i);
    // At this index the first record beyond block one has just been pushed, so block one is full.
    // Its address is taken now and compared after all the later pushes; storage that moved its
    // elements while growing, as std::vector does, would not keep it.
    if (i == tags::IdVec<std::string>::kBlockSize) first = &records[0];
  }
  EXPECT_EQ(records.size(), size_t(kCount));
  EXPECT_EQ(first, &records[0]);
  // With blocks of 1024 records these ids lie on both sides of the first two block edges, where a
  // wrong split into block and offset would show, plus the very first and last record.
  for (uint32_t i : {0u, 1023u, 1024u, 2047u, 2048u, kCount - 1}) EXPECT_EQ(records[i], "record " + std::to_string(i));
  // The id one past the end must throw instead of reading an unused slot of the partly filled last
  // block.
  EXPECT_THROW((void)records[kCount], std::out_of_range);
}

// A footnote's entry frame names the footnote as its logical parent and
// is filed under it; two groups at the footnote's location leave the
// parent ambiguous, which PDF/UA refuses.
TEST(Tags, FootnoteEntriesJoinTheirMarkers) {
  auto sans = instance(kSans);
  auto build = [&](bool twice) {
    auto f = a6();
    lanyx_library::model::FootnoteElem note;
    auto n = located(std::move(note).pack(), 1);
    auto p = par(2);
    open(f, p);
    f.push({Abs::pt(20), Abs::pt(40)}, run(sans, "Text"));
    // With twice set, the same element is wrapped two times, so two groups carry the location that
    // the entry names as its parent.
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      wrap(f, n, {Abs::pt(50), Abs::pt(40)}, run(sans, "1"));
    }
    close(f, p);
    layout::Frame entry = layout::Frame::soft(layout::Size(Abs::pt(200), Abs::pt(20)));
    entry.push({Abs::pt(0), Abs::pt(12)}, run(sans, "The note"));
    layout::GroupItem g(std::move(entry));
    // The parent is given by location, the one n was tagged with. It has to be set before the
    // group is moved into the frame.
    g.set_parent(layout::FrameParent{n.loc, 1});
    // The entry is pushed after the paragraph has closed, so by item order alone it would land
    // outside it. The expected tree still has "The note" inside the paragraph, right after the
    // marker "1", which can only come from the parent link.
    f.push({Abs::pt(20), Abs::pt(380)}, std::move(g));
    ExportDocument doc;
    doc.pages.push_back(make_page(f));
    doc.info.title = "Notes";
    return doc;
  };
  auto r = pdf(build(false), PdfOptions{});
  ASSERT_TRUE(r.ok()) << r.error().front().message;
  EXPECT_EQ(pdf_tools::qpdf_check(r.value()).status, 0);
  std::string st = pdf_tools::struct_text(r.value());
  EXPECT_NE(st.find("P (block)\n  \"Text\"\n  \"1\"\n  \"The note\"\n"), std::string::npos) << st;

  // Without PDF/UA the ambiguity is tolerated; the same document is refused below.
  ASSERT_TRUE(pdf(build(true), PdfOptions{}).ok());
  PdfOptions ua;
  ua.standards.pdf_ua = true;
  auto ambiguous = pdf(build(true), ua);
  ASSERT_FALSE(ambiguous.ok());
  EXPECT_EQ(ambiguous.error()[0].message, "PDF/UA-1 error: ambiguous logical parent");
}

// Splits that meet: a strong run ends inside a paragraph and a link it
// opened; a paragraph ends inside a strong run and a link, and the strong
// run then ends inside the next paragraph.
TEST(Tags, SplitsOfSeveralOpenElements) {
  auto sans = instance(kSans);
  // These links have no description, and no link area is pushed for them, so the expected trees
  // show Link without an Object line under it.
  auto link_elem = [](uint64_t n) {
    return located(fnd::Content::make(lanyx_library::model::LinkMarker{fnd::Content(), std::nullopt}), n);
  };
  auto strong_elem = [](uint64_t n) {
    lanyx_library::model::StrongElem s;
    return located(std::move(s).pack(), n);
  };
  // One tag and the text that may follow it. A case is a list of these, replayed in order into a
  // single frame.
  struct Step {
    bool open;
    Marked m;
    const char* text;  // drawn after the marker, when set
  };
  // The first three elements occur in both cases. Their locations cannot clash, because every case
  // is replayed into its own frame and document.
  auto s = strong_elem(1);
  auto p = par(2);
  auto l = link_elem(3);
  auto p2 = par(4);
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string expected;
  };
  // The strong run stays whole up to the paragraph and continues inside
  // it and inside the link.
  std::vector<Case> cases = {
      {"strong ends inside a paragraph and a link",
       {{true, s, "a"}, {true, p, "b"}, {true, l, "c"}, {false, s, "d"}, {false, l, "e"}, {false, p, nullptr}},
       "Span (inline):\n"
       "   /Placement /Block\n"
       "  \"a\"\n"
       "P (block)\n"
       "  Span (inline)\n"
       "    \"b\"\n"
       "  Link (inline)\n"
       "    Span (inline)\n"
       "      \"c\"\n"
       "    \"d\"\n"
       "  \"e\"\n"},
      {"strong ends inside a link and the next paragraph",
       {{true, p, "a"},
        {true, s, "b"},
        {true, l, "c"},
        {false, p, nullptr},
        {true, p2, "d"},
        {false, s, "e"},
        {false, l, "f"},
        {false, p2, nullptr}},
       "P (block)\n"
       "  \"a\"\n"
       "  Span (inline)\n"
       "    \"b\"\n"
       "  Link (inline)\n"
       "    Span (inline)\n"
       "      \"c\"\n"
       "P (block)\n"
       "  Link (inline)\n"
       "    Span (inline)\n"
       "      \"d\"\n"
       "    \"e\"\n"
       "  \"f\"\n"},
  };
  for (const auto& [name, steps, expected] : cases) {
    auto f = a6();
    double y = 30;
    for (const auto& st : steps) {
      if (st.open)
        open(f, st.m);
      else
        close(f, st.m);
      if (st.text) {
        f.push({Abs::pt(20), Abs::pt(y)}, run(sans, st.text));
        // The height advances just when text was drawn: the second case puts a, b and c at 30, 50
        // and 70, skips the step without text, and puts d at 90.
        y += 20;
      }
    }
    ExportDocument doc;
    doc.pages.push_back(make_page(f));
    auto r = pdf(doc, PdfOptions{});
    ASSERT_TRUE(r.ok()) << name << ": " << r.error().front().message;
    EXPECT_EQ(pdf_tools::qpdf_check(r.value()).status, 0) << name;
    std::string tree = compiled::tree_of(r.value());
    // The whole tree is compared, so an extra empty piece left behind by a split would fail the
    // case too.
    EXPECT_EQ(tree, expected) << name;
  }
}

// Captions with spans of their own are each named at their span.
TEST(Tags, EveryExtraCaptionWithASpanIsNamed) {
  auto sans = instance(kSans);
  auto f = a6();
  auto l = list(1);
  open(f, l);
  // Kept so that the errors can be matched with the captions they belong to.
  std::vector<lanyx_syntax::Span> spans;
  for (uint64_t i = 0; i < 2; ++i) {
    spans.push_back(lanyx_syntax::Span::from_number(lanyx_syntax::FileId::from_raw(1), 10 + i));
    lanyx_library::model::FigureCaption cap;
    // The span is attached to the packed element before it gets its location; it is the one thing
    // that sets these captions apart from those in the earlier list case.
    auto c = located(std::move(cap).pack().spanned(spans.back()), 10 + i);
    wrap(f, c, {Abs::pt(20), Abs::pt(40 + 20.0 * static_cast<double>(i))}, run(sans, "Caption"));
  }
  close(f, l);
  ExportDocument doc;
  doc.pages.push_back(make_page(f));
  doc.info.title = "Captions";
  PdfOptions o;
  o.standards.pdf_ua = true;
  auto r = pdf(doc, o);
  ASSERT_FALSE(r.ok());
  // Both captions are reported, the first as well as the second, in the order they were opened.
  ASSERT_EQ(r.error().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.error()[i].message, "PDF/UA-1 error: invalid list (L) structure");
    EXPECT_EQ(r.error()[i].span.span, spans[i]);
  }
}

// The list context pairs labels and bodies into items: a label without a
// body gets an empty one when the next label arrives, and a bibliography
// entry without a label gets an empty label.
TEST(Tags, ListItemsArePairedByTheirContext) {
  using K = lanyx_library::pdf::MarkerKind::Tag;
  auto sans = instance(kSans);
  auto draw = [&](layout::Frame& f, const Marked& m, const char* text, double y) {
    wrap(f, m, {Abs::pt(20), Abs::pt(y)}, run(sans, text));
  };
  struct Case {
    const char* name;
    std::function<void(layout::Frame&)> build;
    std::string tree;
  };
  std::vector<Case> cases = {
      {"label without a body",
       [&](layout::Frame& f) {
         auto l = list(1);
         open(f, l);
         draw(f, marker(K::ListItemLabel, 2), "-", 40);
         // This label arrives while the first is still waiting for a body, so the first item is
         // completed with an empty LBody. The body that follows then joins this second label.
         draw(f, marker(K::ListItemLabel, 3), "-", 60);
         draw(f, marker(K::ListItemBody, 4), "b", 60);
         close(f, l);
       },
       "L (block):\n"
       "   /ListNumbering /Circle\n"
       "  LI (block)\n"
       "    Lbl (block)\n"
       "      \"-\"\n"
       "    LBody (block)\n"
       "  LI (block)\n"
       "    Lbl (block)\n"
       "      \"-\"\n"
       "    LBody (block)\n"
       "      \"b\"\n"},
      {"bibliography entries without labels",
       [&](layout::Frame& f) {
         // Built directly because marker() passes false as the second value of the tag and this
         // case passes true. The bibliography is exported as a list, and its entries as items.
         auto bib = located(lanyx_library::pdf::PdfMarkerTag::make(fnd::Content(), {K::Bibliography, true}), 1);
         open(f, bib);
         // The entry comes without a label, so the item gets an empty Lbl, and the entry itself
         // stands as BibEntry inside the LBody.
         draw(f, marker(K::BibEntry, 2), "Entry", 40);
         close(f, bib);
       },
       "L (block):\n"
       "   /ListNumbering /Decimal\n"
       "  LI (block)\n"
       "    Lbl (block)\n"
       "    LBody (block)\n"
       "      BibEntry (inline)\n"
       "        \"Entry\"\n"},
  };
  for (const auto& c : cases) {
    auto f = a6();
    c.build(f);
    ExportDocument doc;
    doc.pages.push_back(make_page(f));
    auto r = pdf(doc, PdfOptions{});
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().front().message;
    EXPECT_EQ(pdf_tools::qpdf_check(r.value()).status, 0) << c.name;
    std::string tree = compiled::tree_of(r.value());
    EXPECT_EQ(tree, c.tree) << c.name;
  }
}

}  // namespace
}  // namespace lanyx_pdf
