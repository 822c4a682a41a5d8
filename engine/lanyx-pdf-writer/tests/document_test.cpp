// Document-level features: links, destinations, outline, page labels,
// attached files, metadata, the structure tree, images and validation.

#include "lanyx_pdf_writer/document.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "lanyx_pdf_writer/font.hpp"
#include "lanyx_pdf_writer/image.hpp"
#include "pdf_tools.hpp"

namespace lanyx_pdf_writer {
namespace {

const char* kDocSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font is loaded at the first call and kept for the whole run, so later calls give the same
// object. The missing-glyph test relies on this when it compares a reported font id with
// sans()->id().
std::shared_ptr<Font> sans() {
  static auto f = Font::create(SharedBytes::from_vec(pdf_tools::read_file(kDocSans)), 0);
  return f;
}

// Glyphs for ASCII text by the font's cmap, one per byte.
std::vector<Glyph> ascii(const std::string& t, uint64_t location = 7) {
  std::vector<Glyph> out;
  hb_font_t* f = nullptr;
  (void)f;
  for (uint32_t i = 0; i < t.size(); ++i) {
    Glyph g;
    // For example 'H' is 72 and gives glyph 43. The subtraction is unsigned, so a byte below 29
    // would wrap to a huge id; callers pass printable ASCII.
    g.id = static_cast<uint32_t>(t[i]) - 29;  // DejaVu Sans: glyph = code - 29 for letters
    g.start = i;
    g.end = i + 1;
    // A flat advance in ems, 6 pt at the 10 pt size of draw_text. The tests look for text and
    // objects, not for exact glyph positions, so the font's real widths are not needed.
    g.x_advance = 0.6f;
    g.location = location;
    out.push_back(g);
  }
  return out;
}

// Draws at x = 20 in 10 pt, with y measured down from the top of the page. The black fill stays
// set on the surface afterwards. The location goes onto the glyphs, not onto the surface.
void draw_text(Surface& s, const std::string& t, float y, uint64_t location = 7) {
  s.set_fill(Fill{Color{Rgb{0, 0, 0}}, 1, FillRule::NonZero});
  auto g = ascii(t, location);
  s.draw_glyphs({20, y}, g, sans(), t, 10);
}

// Sets the day alone; hour, minute, second and offset keep the defaults of Date until a caller
// fills them in.
Date ymd(uint16_t y, uint8_t m, uint8_t d) {
  Date out;
  out.year = y;
  out.month = m;
  out.day = d;
  return out;
}

// The page is 300 pt wide and 400 pt high. The height matters to checks of written positions: PDF
// counts y from the bottom, so y = 10 here becomes 390 in the file.
PageSettings page(std::optional<PageLabel> label = std::nullopt) { return {Rect{0, 0, 300, 400}, std::nullopt, label}; }

// Finishes the document and has qpdf check the result. It uses EXPECT because gtest's fatal ASSERT
// macros cannot be used in a function that returns a value; on failure it returns no bytes, and
// the caller's own searches then fail too.
std::vector<uint8_t> ok(Document& doc) {
  auto r = doc.finish();
  // The error is read only when there is one, since the message is built from r.error() and a
  // successful result holds a value instead.
  EXPECT_TRUE(r.ok()) << (r.ok() ? 0 : static_cast<int>(r.error().kind));
  if (!r.ok()) return {};
  auto bytes = std::move(r).value();
  auto check = pdf_tools::qpdf_check(bytes);
  EXPECT_EQ(check.status, 0) << check.out;
  return bytes;
}

// A tagged document finished with its tree and an English title.
std::vector<uint8_t> ok_tagged(Document& doc, TagTree tree, const char* title) {
  // The tree is moved in, so all marked ids and annotation ids must have been put into it before
  // this call. Title and language are set because PDF/UA documents without them fail validation,
  // as StandardsReportTheirViolations shows.
  doc.set_tag_tree(std::move(tree));
  Metadata m;
  m.title = title;
  m.language = "en";
  doc.set_metadata(m);
  return ok(doc);
}

TEST(WriterDocument, LinksOutlineLabelsFilesAndMetadata) {
  Settings s;
  s.tagged = false;
  // Readable objects, so the checks below read them as written.
  s.pretty = true;
  s.compress_content_streams = false;
  Document doc(s);
  ASSERT_TRUE(doc.register_named_destination({"intro", {1, 0, 50}}));
  // The name is already taken, so the second registration is refused although its position
  // differs. The first one names page index 1 before any page has been started.
  EXPECT_FALSE(doc.register_named_destination({"intro", {0, 0, 0}}));
  {
    Page p = doc.start_page(page(PageLabel{NumberingStyle::LowerRoman, std::nullopt, 1}));
    draw_text(p.surface(), "Contents", 40);
    p.add_annotation({{{20, 30, 80, 45}}, false, std::string("https://example.org/a"), "Example", 0});
    // Two rectangles, as for a link broken over two lines, with the flag set that the other links
    // leave false: this is the source of the /QuadPoints checked below. The target's position is
    // left at its default because the link is written by name, as /Dest (intro).
    p.add_annotation({{{20, 50, 80, 60}, {20, 62, 60, 70}}, true, NamedDest{"intro", {}}, std::nullopt, 0});
    p.add_annotation({{{20, 80, 80, 90}}, false, XyzDest{1, 0, 10}, std::nullopt, 0});
  }
  {
    Page p = doc.start_page(page(PageLabel{NumberingStyle::Arabic, std::string("A-"), 1}));
    draw_text(p.surface(), "Intro", 60);
  }
  {
    // Same style and prefix as the page before and the next number, so this label continues the
    // range begun at page index 1, and /Nums gets no third entry.
    Page p = doc.start_page(page(PageLabel{NumberingStyle::Arabic, std::string("A-"), 2}));
    draw_text(p.surface(), "More", 60);
  }
  EXPECT_TRUE(doc.embed_file({"data.txt", "text/plain", "the data", AssociationKind::Data,
                              SharedBytes::from_string(std::string(2000, 'a')), std::nullopt, ymd(2024, 5, 6), 0}));
  // A second file under a name already in use is refused, whatever its data. That leaves data.txt
  // and archive.zip, the two files pdfdetach counts at the end.
  EXPECT_FALSE(doc.embed_file({"data.txt", std::nullopt, std::nullopt, AssociationKind::Unspecified,
                               SharedBytes::from_string("x"), std::nullopt, std::nullopt, 0}));
  EXPECT_TRUE(doc.embed_file({"archive.zip", std::nullopt, std::nullopt, AssociationKind::Unspecified,
                              SharedBytes::from_string(std::string(2000, 'b')), false, std::nullopt, 0}));
  doc.set_outline({{"Contents", {0, 0, 30}, {{"Child", {1, 0, 0}, {}}}}, {"Last", {2, 0, 0}, {}}});
  Metadata m;
  m.title = "Über den Fluss";
  m.authors = {"Ann", "Bo"};
  m.keywords = {"k1", "k2"};
  m.creator = "Lanyx test";
  m.language = "de";
  Date when = ymd(2024, 1, 2);
  when.hour = 3;
  when.minute = 4;
  when.second = 5;
  // The hour carries the sign and the minutes are a plain amount, so -5 and 30 mean five and a
  // half hours behind UTC. The info dictionary writes this as -05'30' and the XMP packet as
  // -05:30.
  when.utc_offset_hour = -5;
  when.utc_offset_minute = 30;
  m.creation_date = when;
  m.text_direction = TextDirection::RightToLeft;
  doc.set_metadata(m);
  auto bytes = ok(doc);
  // The raw bytes can be searched directly because the settings above ask for readable objects and
  // uncompressed content; tests that keep the default settings go through pdf_tools::qdf first.
  std::string q(bytes.begin(), bytes.end());
  EXPECT_NE(q.find("/URI (https://example.org/a)"), std::string::npos);
  EXPECT_NE(q.find("/Contents (Example)"), std::string::npos);
  EXPECT_NE(q.find("/QuadPoints ["), std::string::npos);
  EXPECT_NE(q.find("/Dest (intro)"), std::string::npos);
  EXPECT_NE(q.find("/Dests"), std::string::npos);
  // The position link lands on page 2 at y = 400 - 10.
  EXPECT_NE(q.find("/XYZ 0 390 null"), std::string::npos) << q;
  // Labels: roman from 1, then "A-" decimal from 1 continuing on page 3.
  EXPECT_NE(q.find("/Nums [0 <</S /r /St 1>> 1 <</S /D /P (A-) /St 1>> ]"), std::string::npos) << q;
  EXPECT_NE(q.find("/Count 3"), std::string::npos);
  EXPECT_NE(q.find("/Title (Child)"), std::string::npos);
  EXPECT_NE(q.find("/AFRelationship /Data"), std::string::npos);
  // The MIME type is written as a PDF name, where a bare slash would begin a new name, so it is
  // escaped as #2F.
  EXPECT_NE(q.find("/Subtype /text#2Fplain"), std::string::npos);
  EXPECT_NE(q.find("/CreationDate (D:20240102030405-05'30')"), std::string::npos);
  EXPECT_NE(q.find("/Direction /R2L"), std::string::npos);
  EXPECT_NE(q.find("<dc:language><rdf:Bag><rdf:li>de</rdf:li>"), std::string::npos);
  EXPECT_NE(q.find("<xmp:CreateDate>2024-01-02T03:04:05-05:30</xmp:CreateDate>"), std::string::npos);
  // Read back through another program, which shows that the non-ASCII title survives its string
  // encoding and that the authors are joined by a comma and a space.
  auto info = pdf_tools::run_on(bytes, "pdfinfo").out;
  EXPECT_NE(info.find("Über den Fluss"), std::string::npos) << info;
  EXPECT_NE(info.find("Ann, Bo"), std::string::npos);
  auto files = pdf_tools::run_on(bytes, "pdfdetach -list").out;
  EXPECT_NE(files.find("2 embedded files"), std::string::npos) << files;
}

TEST(WriterDocument, AttachedFilesKeepCompressionOnlyWhenItPays) {
  std::string noisy;
  // A fixed seed gives the same bytes in every run. The product wraps modulo 2^32, which is well
  // defined for unsigned values, and the top byte is taken because the low bits of such a
  // generator repeat after short periods. The first step gives 1103527590, whose top byte is 65.
  uint32_t x = 1;
  for (int i = 0; i < 4000; ++i) {
    x = x * 1103515245 + 12345;
    noisy += static_cast<char>(x >> 24);
  }
  // With no preference the writer decides by the outcome: 4000 equal bytes shrink and get Flate,
  // noise does not and is stored as it is. An explicit false wins even over data that would
  // shrink.
  struct Case {
    std::string data;
    std::optional<bool> compress;
    bool flate;
  } cases[] = {{std::string(4000, 'a'), std::nullopt, true},
               {noisy, std::nullopt, false},
               {std::string(4000, 'a'), false, false}};
  for (const auto& c : cases) {
    Settings s;
    s.tagged = false;
    s.pretty = true;
    Document doc(s);
    doc.start_page(page());
    doc.embed_file({"f", std::nullopt, std::nullopt, AssociationKind::Unspecified, SharedBytes::from_string(c.data),
                    c.compress, std::nullopt, 0});
    auto bytes = ok(doc);
    std::string raw(bytes.begin(), bytes.end());
    size_t at = raw.find("/Type /EmbeddedFile");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the text from the file's /Type entry up to the stream keyword, so a /FlateDecode
    // belonging to some other stream cannot satisfy or spoil the check.
    std::string dict = raw.substr(at, raw.find("stream", at) - at);
    EXPECT_EQ(dict.find("/FlateDecode") != std::string::npos, c.flate) << dict;
  }
}

TEST(WriterDocument, MimeTypes) {
  for (const char* good : {"text/plain", "application/vnd.rar", "text/plain; charset=utf-8"})
    EXPECT_TRUE(valid_mime_type(good)) << good;
  // After a semicolon a complete parameter is needed: "text/plain;" has none and "a/b; c" lacks a
  // value, while "; charset=utf-8" above passes.
  for (const char* bad : {"", "text", "/plain", "text/", "te xt/plain", "text/plain;", "a/b; c"})
    EXPECT_FALSE(valid_mime_type(bad)) << bad;
}

TEST(WriterTags, StructureTreeWithMarkedContentAndTaggedLink) {
  Settings s;
  s.standards.pdf_ua = true;
  Document doc(s);
  TagTree tree;
  {
    Page p = doc.start_page(page());
    Surface& sf = p.surface();
    auto h = sf.start_marked(SpanTag{});
    draw_text(sf, "Heading", 30);
    sf.end_marked();
    // Artifacts are page decoration outside the structure tree, so the returned id is not kept.
    // The size given here is written as the /BBox checked below.
    sf.start_marked(ArtifactTag{ArtifactType::Background, std::make_pair(300.f, 400.f)});
    sf.end_marked();
    auto para = sf.start_marked(SpanTag{std::string("en-US"), std::nullopt});
    draw_text(sf, "Body text", 50);
    sf.end_marked();
    auto fig = sf.start_marked(SpanTag{std::nullopt, std::string("A red square")});
    sf.end_marked();
    // Fatal on purpose: the ids are dereferenced while the tree is built, which must not happen
    // with an empty optional.
    ASSERT_TRUE(h && para && fig);
    // The artifact between the heading and the body text takes no MCID. Had it taken one, the body
    // text would have number 2.
    EXPECT_EQ(para->mcid, 1);
    // The returned id has to be placed in the tag tree. Here it becomes the child of the Link
    // element, which refers to the annotation through an /OBJR object.
    AnnotId a = p.add_tagged_annotation({{{0, 0, 10, 10}}, false, std::string("https://x.org"), "Link to x", 0});
    Tag th;
    th.kind = TagKind::Hn;
    th.level = 1;
    th.title = "Heading";
    Tag tp;
    tp.kind = TagKind::P;
    Tag tf;
    tf.kind = TagKind::Figure;
    // Under PDF/UA a Figure without alternative text is reported as MissingAltText, so finishing
    // would fail without this line.
    tf.alt = "A red square";
    Tag tl;
    tl.kind = TagKind::Link;
    tl.attrs.push_back(attr_name("Layout", "Placement", "Inline"));
    Tag doc_tag;
    doc_tag.kind = TagKind::Part;
    tree.children.push_back(
        TagGroup{doc_tag, {TagGroup{th, {*h}}, TagGroup{tp, {*para, TagGroup{tl, {a}}}}, TagGroup{tf, {*fig}}}});
  }
  auto bytes = ok_tagged(doc, std::move(tree), "Tagged");
  std::string st = pdf_tools::struct_text(bytes);
  for (const char* want : {"Part", "H1", "\"Heading\"", "P", "Link", "Figure", "Body text"})
    EXPECT_NE(st.find(want), std::string::npos) << want << "\n" << st;
  std::string q = pdf_tools::qdf(bytes);
  // Pages and annotations share one numbering in the parent tree. The single page has key 0, so
  // the first tagged annotation gets 1.
  EXPECT_NE(q.find("/StructParent 1"), std::string::npos);
  EXPECT_NE(q.find("/Type /OBJR"), std::string::npos);
  EXPECT_NE(q.find("/Alt (A red square)"), std::string::npos);
  EXPECT_NE(q.find("/Artifact <</Type /Background /BBox [0 0 300 400]>> BDC"), std::string::npos);
  EXPECT_NE(q.find("/MarkInfo"), std::string::npos);
  EXPECT_NE(q.find("<pdfuaid:part>1</pdfuaid:part>"), std::string::npos);
}

// A document of more objects than the writer keeps in one block of its
// records, with streams (the fonts, written last) past the first block:
// every object is read back under its own number, so each structure element
// finds its page's text and the text its font.
TEST(WriterTags, ObjectsPastTheFirstThousandKeepTheirNumbers) {
  Settings s;
  Document doc(s);
  TagTree tree;
  // A page object and a content stream per page already make 1400 objects, before structure
  // elements and fonts are counted.
  constexpr int kPages = 700;
  for (int i = 0; i < kPages; ++i) {
    Page p = doc.start_page(page());
    auto id = p.surface().start_marked(SpanTag{});
    draw_text(p.surface(), "Page " + std::to_string(i), 30);
    p.surface().end_marked();
    ASSERT_TRUE(id);
    Tag t;
    t.kind = TagKind::P;
    tree.children.push_back(TagGroup{t, {*id}});
  }
  auto bytes = ok_tagged(doc, std::move(tree), "Many");
  std::string st = pdf_tools::struct_text(bytes);
  size_t at = 0;
  for (int i = 0; i < kPages; ++i) {
    // The search goes on from the previous match, so the elements must also come in page order.
    // The closing quote keeps "Page 1" from matching "Page 10".
    at = st.find("Page " + std::to_string(i) + "\"", at);
    ASSERT_NE(at, std::string::npos) << "element " << i << "\n" << st.substr(0, 400);
  }
  EXPECT_NE(pdf_tools::pdftotext(bytes).find("Page 699"), std::string::npos);
}

// A page holding one empty marked span, whose id goes into the tag tree.
MarkedId marked_page(Document& doc) {
  Page p = doc.start_page(page());
  auto id = p.surface().start_marked(SpanTag{});
  // The span is closed before the page goes out of scope on return, so the caller can put the id
  // into a tree and finish the document straight away.
  p.surface().end_marked();
  return *id;
}

// Builds a document and returns what validation found; an empty list means that finishing
// succeeded. Pages opened inside build are local to it and so are gone before finish() runs. A
// failure of any other kind is itself a test failure.
std::vector<ValidationError> violations(Settings s, const std::function<void(Document&)>& build) {
  Document doc(s);
  build(doc);
  auto r = doc.finish();
  if (r.ok()) return {};
  EXPECT_EQ(r.error().kind, FinishError::Kind::Validation);
  return r.error().validation;
}

TEST(WriterValidation, StandardsReportTheirViolations) {
  Settings a1b;
  a1b.standards.pdf_a = PdfA::A1b;
  a1b.standards.version = PdfVersion::Pdf14;
  // PDF/A level B does not ask for a structure tree, so the test can draw without marking anything
  // and expect the single error it provokes.
  a1b.tagged = false;
  auto v = violations(a1b, [](Document& doc) {
    Page p = doc.start_page(page());
    // The surface keeps this location for what is drawn next, and the error hands it back, which
    // lets a caller trace a violation to its source.
    p.surface().set_location(42);
    p.surface().set_fill(Fill{Color{Rgb{255, 0, 0}}, 0.5f, FillRule::NonZero});
    PathBuilder b;
    b.push_rect({0, 0, 10, 10});
    p.surface().draw_path(*b.finish());
  });
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, ValidationKind::Transparency);
  EXPECT_EQ(v[0].location, std::optional<uint64_t>(42));
  EXPECT_EQ(v[0].standards.pdf_a, std::optional<PdfA>(PdfA::A1b));

  // Transparency is fine from PDF/A-2 on.
  Settings a2b = a1b;
  a2b.standards.pdf_a = PdfA::A2b;
  a2b.standards.version = PdfVersion::Pdf17;
  EXPECT_TRUE(violations(a2b, [](Document& doc) {
                Page p = doc.start_page(page());
                p.surface().set_fill(Fill{Color{Rgb{255, 0, 0}}, 0.5f, FillRule::NonZero});
                PathBuilder b;
                b.push_rect({0, 0, 10, 10});
                p.surface().draw_path(*b.finish());
              }).empty());

  Settings ua;
  ua.standards.pdf_ua = true;
  auto u = violations(ua, [](Document& doc) {
    MarkedId id = marked_page(doc);
    Tag fig;
    fig.kind = TagKind::Figure;
    fig.location = 9;
    doc.set_tag_tree(TagTree{{TagGroup{fig, {id}}}});
  });
  std::vector<ValidationKind> kinds;
  for (const auto& e : u) kinds.push_back(e.kind);
  // The comparison includes the order: problems of the document as a whole come first, then those
  // of the tag tree. Reordering the checks in validation would break it.
  EXPECT_EQ(kinds, (std::vector<ValidationKind>{ValidationKind::NoDocumentLanguage, ValidationKind::NoDocumentTitle,
                                                ValidationKind::MissingAltText}));
  // This is the location of the tag, since the span on the page was marked without one.
  EXPECT_EQ(u.back().location, std::optional<uint64_t>(9));
  EXPECT_TRUE(u.back().standards.pdf_ua);
}

TEST(WriterValidation, ScopedTableHeadersNeedPdf15UnderPdfUa) {
  auto features = [](PdfVersion v, bool scoped) {
    Settings ua;
    ua.standards.pdf_ua = true;
    ua.standards.version = v;
    std::vector<uint64_t> out;
    for (const auto& e : violations(ua, [&](Document& doc) {
           Metadata m;
           m.title = "T";
           m.language = "en";
           doc.set_metadata(m);
           MarkedId id = marked_page(doc);
           Tag th;
           th.kind = TagKind::TH;
           th.location = 11;
           if (scoped) th.attrs.push_back(attr_name("Table", "Scope", "Column"));
           Tag tr;
           tr.kind = TagKind::TR;
           Tag table;
           table.kind = TagKind::Table;
           doc.set_tag_tree(TagTree{{TagGroup{table, {TagGroup{tr, {TagGroup{th, {id}}}}}}}});
         })) {
      // Other violations of the same document are passed over, so the test does not depend on
      // them. An error without a location would appear as 0 and fail the comparison with 11.
      if (e.kind == ValidationKind::RequiresVersion && e.feature == VersionFeature::TableHeaderScope)
        out.push_back(e.location.value_or(0));
    }
    return out;
  };
  // Both conditions are needed for the error: a version before 1.5 and a header cell that has a
  // scope. Dropping either one, as in the next two lines, gives none.
  EXPECT_EQ(features(PdfVersion::Pdf14, true), std::vector<uint64_t>{11});
  EXPECT_TRUE(features(PdfVersion::Pdf14, false).empty());
  EXPECT_TRUE(features(PdfVersion::Pdf15, true).empty());
}

TEST(WriterValidation, PdfA1LimitsOnStringsAndNames) {
  Settings a1b;
  a1b.standards.pdf_a = PdfA::A1b;
  a1b.standards.version = PdfVersion::Pdf14;
  a1b.tagged = false;
  // A title past 32767 characters, escapes and parentheses counted once.
  auto kinds = [&](std::string title, std::string ink) {
    std::vector<ValidationKind> out;
    for (const auto& e : violations(a1b, [&](Document& doc) {
           Metadata m;
           m.title = title;
           doc.set_metadata(m);
           Page p = doc.start_page(page());
           // The ink's name is written as a PDF name, which makes a spot colour an easy way to get
           // a name of any chosen length into the file.
           Separation sep;
           sep.colorant = Separation::Colorant::Named;
           sep.name = ink;
           sep.alternate = Gray{0};
           p.surface().set_fill(Fill{Color{sep}, 1, FillRule::NonZero});
           PathBuilder b;
           b.push_rect({0, 0, 10, 10});
           p.surface().draw_path(*b.finish());
         }))
      out.push_back(e.kind);
    return out;
  };
  // One character past the limit fails and exactly 32767 passes. The names below are tried the
  // same way, with 128 and 127 bytes.
  EXPECT_EQ(kinds(std::string(32768, 'x'), "Ink"), std::vector<ValidationKind>{ValidationKind::TooLongString});
  EXPECT_TRUE(kinds(std::string(32767, 'x'), "Ink").empty());
  EXPECT_TRUE(kinds(std::string(16000, '('), "Ink").empty());
  EXPECT_EQ(kinds("Title", std::string(128, 'n')), std::vector<ValidationKind>{ValidationKind::TooLongName});
  EXPECT_TRUE(kinds("Title", std::string(127, 'n')).empty());
}

TEST(WriterValidation, MissingGlyphUnderPdfANamesTextFontAndLocation) {
  Settings s;
  s.standards.pdf_a = PdfA::A2b;
  s.tagged = false;
  auto v = violations(s, [](Document& doc) {
    Page p = doc.start_page(page());
    Glyph g;
    // Glyph 0 is the font's missing glyph. Its range 0 to 3 covers the three UTF-8 bytes of one
    // character, and the error quotes exactly those bytes as its text.
    g.id = 0;
    g.start = 0;
    g.end = 3;
    g.x_advance = 1;
    // The location is set on the glyph itself; the surface is given none, so the 77 in the error
    // comes from here.
    g.location = 77;
    p.surface().set_fill(Fill{Color{Gray{0}}, 1, FillRule::NonZero});
    p.surface().draw_glyphs({0, 10}, std::span<const Glyph>(&g, 1), sans(), "\xE2\x98\x83", 10);
  });
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, ValidationKind::ContainsNotDefGlyph);
  EXPECT_EQ(v[0].text, "\xE2\x98\x83");
  EXPECT_EQ(v[0].font, std::optional<uint64_t>(sans()->id()));
  EXPECT_EQ(v[0].location, std::optional<uint64_t>(77));
}

TEST(WriterValidation, InconsistentSpotFallbackIsAlwaysAnError) {
  auto v = violations(Settings{}, [](Document& doc) {
    Page p = doc.start_page(page());
    PathBuilder b;
    b.push_rect({0, 0, 10, 10});
    // The same colorant at the same tint is used with two different grey alternates, 0 and 100. A
    // colorant can have one fallback in the file, so the second use conflicts with the first and
    // yields one error.
    for (uint8_t g : {0, 100}) {
      p.surface().set_fill(Fill{Color{Separation{Separation::Colorant::All, "", Gray{g}, 128}}, 1, FillRule::NonZero});
      p.surface().draw_path(*b.finish());
    }
  });
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, ValidationKind::InconsistentSpotFallback);
  EXPECT_EQ(v[0].spot, SpotName::All);
  // The settings ask for no standard, so the error names none: the conflict is a problem in any
  // PDF.
  EXPECT_TRUE(v[0].standards.empty());
}

// A 4 by 4 picture made in memory, with or without alpha. The sample spans point into its own
// vectors, so the object has to outlive their use; the tests hand it over in a shared_ptr.
class Checker : public CustomImage {
 public:
  explicit Checker(bool alpha) : alpha_(alpha) {
    for (int i = 0; i < 16; ++i) {
      // Adding the row number i / 4 shifts every other row by one. Pixel 0 is blue and pixel 1
      // red, while pixel 4, which starts the second row, gives (4 + 1) % 2 = 1 and is red. Without
      // it the even width would produce vertical stripes.
      uint8_t v = (i + i / 4) % 2 ? 255 : 0;
      px_.insert(px_.end(), {v, 0, static_cast<uint8_t>(255 - v)});
      // Alpha rises from 0 at the first pixel to 240 at the last, so the mask is neither uniform
      // nor fully opaque anywhere.
      a_.push_back(static_cast<uint8_t>(i * 16));
    }
  }
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  ImageColorSpace color_space() const override { return ImageColorSpace::Rgb; }
  bool has_alpha() const override { return alpha_; }
  std::optional<SharedBytes> icc_profile() const override { return std::nullopt; }
  std::span<const uint8_t> color_samples() const override { return px_; }
  std::span<const uint8_t> alpha_samples() const override {
    return alpha_ ? std::span<const uint8_t>(a_) : std::span<const uint8_t>();
  }
  // The two variants have equal colour samples, so they need different hashes to be told apart.
  unsigned __int128 hash() const override { return alpha_ ? 11 : 12; }

 private:
  bool alpha_;
  std::vector<uint8_t> px_, a_;
};

TEST(WriterImages, CustomAndJpegImages) {
  // The smallest baseline JPEG header: SOI, SOF0 of 2 × 3 pixels, 3 components.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x03, 0x00, 0x02, 0x03,
                               0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xFF, 0xD9};
  auto j = Image::from_jpeg(SharedBytes::from_vec(jpeg), std::nullopt, false);
  ASSERT_TRUE(j.ok());
  // The frame header stores the height before the width: the bytes 00 03 00 02 mean 3 rows of 2
  // pixels. Reading them in the wrong order would swap these two results.
  EXPECT_EQ((*j)->width(), 2u);
  EXPECT_EQ((*j)->height(), 3u);
  // Start and end markers with no frame header between them, so there is nothing to take the
  // dimensions from.
  auto bad = Image::from_jpeg(SharedBytes::from_string("\xFF\xD8\xFF\xD9"), std::nullopt, false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "failed to read image dimensions");

  Settings s;
  s.tagged = false;
  Document doc(s);
  auto with_alpha = Image::from_custom(std::make_shared<Checker>(true), true);
  auto plain = Image::from_custom(std::make_shared<Checker>(false), false);
  {
    Page p = doc.start_page(page());
    p.surface().draw_image(with_alpha, 40, 40);
    // The same image again at another size: it is placed twice on the page but written to the file
    // once.
    p.surface().draw_image(with_alpha, 20, 20);
    p.surface().push_transform(Transform::translate(100, 0));
    p.surface().draw_image(plain, 40, 40);
    p.surface().pop();
  }
  auto bytes = ok(doc);
  auto list = pdf_tools::run_on(bytes, "pdfimages -list").out;
  // Three drawings with their masks, two of them of one shared object.
  EXPECT_NE(list.find("smask"), std::string::npos) << list;
  size_t lines = 0;
  for (char c : list) lines += c == '\n';
  // pdfimages prints two heading lines and then a row per drawn picture or mask: two drawings of
  // the image with alpha give four rows, the plain one gives one.
  EXPECT_EQ(lines, 2u + 5u) << list;
  std::string q = pdf_tools::qdf(bytes);
  size_t xobjects = 0;
  for (size_t at = q.find("/Subtype /Image"); at != std::string::npos; at = q.find("/Subtype /Image", at + 1))
    ++xobjects;
  // Counted as objects there are fewer than rows: the image with alpha, its soft mask and the
  // plain image.
  EXPECT_EQ(xobjects, 3u);
  // An empty temporary file reserves a unique name. pdftoppm appends .png to it, so two files have
  // to be removed at the end.
  std::string out = pdf_tools::write_temp({}, "");
  auto png = pdf_tools::run_on(bytes, "pdftoppm -r 72 -png -singlefile", " '" + out + "'");
  EXPECT_EQ(png.status, 0) << png.out;
  std::remove((out + ".png").c_str());
  std::remove(out.c_str());
}

}  // namespace
}  // namespace lanyx_pdf_writer
