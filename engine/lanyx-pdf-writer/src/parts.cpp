// Writing the structure tree, pages with their annotations, the name trees,
// the outline, page labels and metadata.

#include <algorithm>
#include <functional>

#include "state.hpp"
#include "syntax.hpp"
#include "writer_parts.hpp"

namespace lanyx_pdf_writer {

namespace {

// The trailing space parts a number from the next one. The last number of an array goes through
// syn::real instead, so that the closing bracket follows directly.
void put(std::string& o, double v) {
  syn::real(o, v);
  o += ' ';
}

// Height of the media box, from which top-down y values are subtracted to get PDF's bottom-up
// ones. The page index isn't checked here, so callers must pass one within d.pages.
float page_h(const DocState& d, uint32_t page) {
  const Rect& m = d.pages[page].settings.media_box;
  return m.y2 - m.y1;
}

// Gives an explicit destination array, or an empty string when the page index is out of range;
// callers test for that and leave the destination out. The y value is flipped: on a page 800 high,
// dest.y = 100 is written as 700. The closing null leaves the viewer's zoom unchanged.
std::string dest_syntax(const DocState& d, const XyzDest& dest) {
  if (dest.page >= d.pages.size()) return {};
  std::string o = "[";
  syn::ref(o, d.pages[dest.page].ref);
  o += " /XYZ ";
  put(o, dest.x);
  put(o, page_h(d, dest.page) - dest.y);
  o += "null]";
  return o;
}

// Gives each annotation an object number before anything refers to it. Both write_struct_tree and
// write_pages call this; a page whose counts already agree keeps its numbers, so the references in
// the structure tree stay valid when the annotations are written later.
void allocate_annots(DocState& d) {
  for (auto& p : d.pages) {
    if (p.annot_refs.size() == p.annots.size()) continue;
    p.annot_refs.clear();
    for (size_t i = 0; i < p.annots.size(); ++i) p.annot_refs.push_back(d.alloc());
  }
}

// Picks the structure type for a tag. Title, Strong and Em have types of their own in PDF 2.0 and
// fall back to P or Span in earlier versions.
std::string type_name(const Tag& t, PdfVersion v) {
  bool two = v == PdfVersion::Pdf20;
  switch (t.kind) {
    case TagKind::Hn:
      // Levels outside 1 to 6 are pulled to the nearest end: 0 gives H1 and 9 gives H6.
      return "H" + std::to_string(std::clamp<int>(t.level, 1, 6));
    case TagKind::Datetime:
      return "Span";
    case TagKind::Terms:
      return "P";
    case TagKind::Title:
      return two ? "Title" : "P";
    case TagKind::Strong:
      return two ? "Strong" : "Span";
    case TagKind::Em:
      return two ? "Em" : "Span";
    case TagKind::Document:
      return "Document";
    default:
      break;
  }
  // Indexed by the numeric value of TagKind, so the names must stay in the enum's order. A new
  // kind needs an entry at its place here or a case in the switch above.
  static const char* names[] = {"Part",  "Art",   "Sect",   "Div",     "BlockQuote", "Caption",  "TOC",
                                "TOCI",  "Index", "P",      "H",       "L",          "LI",       "Lbl",
                                "LBody", "Table", "TR",     "TH",      "TD",         "THead",    "TBody",
                                "TFoot", "Span",  "Quote",  "Note",    "Reference",  "BibEntry", "Code",
                                "Link",  "Annot", "Figure", "Formula", "Form",       "NonStruct"};
  return names[static_cast<int>(t.kind)];
}

}  // namespace

// Writes the elements depth first and, on the way, notes which element owns each marked-content id
// and annotation; the parent tree is then built from those notes. It consumes the tree, whose
// children are gone afterwards even on failure. The result must be handed to write_pages, which
// relies on the same keys.
lanyx_base::Result<TagWriteResult, FinishError> write_struct_tree(DocState& d, TagTree& tree) {
  TagWriteResult r;
  allocate_annots(d);
  r.page_elems.resize(d.pages.size());
  // One slot per marked-content id of the page, holding the owning element's object number. 0
  // means that no element has claimed the id.
  for (size_t i = 0; i < d.pages.size(); ++i) r.page_elems[i].assign(static_cast<size_t>(d.pages[i].mcids), 0);
  r.root = d.alloc();
  std::map<std::string, int> ids;
  std::optional<FinishError> error;
  PdfVersion version = d.settings.standards.version;

  // Appends a kid's syntax to `o`, its parent's array: a marked-content or
  // object reference, or the reference of a structure element written here.
  // A group's children are freed once written: the tree of a long document
  // would otherwise stay whole beside the objects written from it.
  std::function<void(TagNode&, int, std::string&)> kid = [&](TagNode& n, int parent, std::string& o) {
    if (const auto* m = std::get_if<MarkedId>(&n)) {
      // A reference to an unknown page or id adds nothing to the parent's array and claims no
      // slot.
      if (m->page < d.pages.size() && m->mcid >= 0 && static_cast<size_t>(m->mcid) < r.page_elems[m->page].size()) {
        r.page_elems[m->page][static_cast<size_t>(m->mcid)] = parent;
        o += "<</Type /MCR /Pg ";
        syn::ref(o, d.pages[m->page].ref);
        o += " /MCID ";
        syn::integer(o, m->mcid);
        o += ">>";
      }
      return;
    }
    if (const auto* a = std::get_if<AnnotId>(&n)) {
      if (a->page < d.pages.size() && a->index < d.pages[a->page].annots.size()) {
        r.annot_elems[{a->page, a->index}] = parent;
        o += "<</Type /OBJR /Pg ";
        syn::ref(o, d.pages[a->page].ref);
        o += " /Obj ";
        syn::ref(o, d.pages[a->page].annot_refs[a->index]);
        o += ">>";
      }
      return;
    }
    TagGroup& g = *group_of(n);
    // The number is taken before the children are visited, because each child names it as its /P.
    int ref = d.alloc();
    const Tag& t = g.tag;
    std::string b = "<</Type /StructElem /S ";
    syn::name(b, type_name(t, version));
    b += " /P ";
    syn::ref(b, parent);
    if (t.kind == TagKind::Hn) {
      if (t.title) {
        b += " /T ";
        syn::text(b, *t.title);
      }
      // An absent title and an empty one count alike. The gap is only recorded with its location,
      // and writing goes on.
      if (!t.title || t.title->empty()) r.missing.push_back({ValidationKind::MissingHeadingTitle, t.location});
    }
    if (t.alt) {
      b += " /Alt ";
      syn::text(b, *t.alt);
    }
    if (t.kind == TagKind::TH &&
        std::any_of(t.attrs.begin(), t.attrs.end(), [](const TagAttr& a) { return a.key == "Scope"; })) {
      r.header_scopes.push_back(t.location);
    }
    if ((t.kind == TagKind::Figure || t.kind == TagKind::Formula) && (!t.alt || t.alt->empty())) {
      r.missing.push_back({ValidationKind::MissingAltText, t.location});
    }
    if (t.expansion) {
      b += " /E ";
      syn::text(b, *t.expansion);
    }
    if (t.lang) {
      b += " /Lang ";
      syn::text(b, *t.lang);
    }
    if (t.id) {
      // The first element keeps a repeated id. Only the first clash is remembered, and it is
      // returned after the whole walk rather than from within the recursion.
      if (!ids.emplace(*t.id, ref).second && !error) {
        error = FinishError{FinishError::Kind::DuplicateTagId, {}, {}, t.location, {}, {}};
      }
      b += " /ID ";
      syn::literal(b, *t.id);
    }
    // The element's attributes, with its box when it has one.
    const std::vector<TagAttr>* attrs = &t.attrs;
    std::vector<TagAttr> boxed;
    if (t.bbox && t.bbox->page < d.pages.size()) {
      // PDF boxes count upwards from the page's bottom.
      float h = page_h(d, t.bbox->page);
      std::string box = "[";
      put(box, t.bbox->x1);
      // The lower edge comes from y2 and the upper from y1. With h = 800, y1 = 100 and y2 = 150
      // the box runs from 650 up to 700.
      put(box, h - t.bbox->y2);
      put(box, t.bbox->x2);
      syn::real(box, h - t.bbox->y1);
      // The box goes into a copy, which leaves the tag's own attributes untouched. attrs then
      // points at that copy, so boxed has to outlive the loop below.
      boxed = t.attrs;
      boxed.push_back(attr_raw("Layout", "BBox", box + "]"));
      attrs = &boxed;
    }
    if (!attrs->empty()) {
      // Attributes are gathered into one dictionary per owner, with owners in order of first
      // appearance. Attributes owned by Layout, Table, Layout give two dictionaries, the first
      // holding both Layout entries.
      std::map<std::string, std::string> by_owner;
      std::vector<std::string> order;
      for (const auto& at : *attrs) {
        if (!by_owner.count(at.owner)) order.push_back(at.owner);
        std::string& s = by_owner[at.owner];
        syn::name(s, at.key);
        // The value is copied without escaping, so it must already be valid PDF syntax.
        s += ' ' + at.value + ' ';
      }
      b += " /A [";
      for (const auto& ow : order) {
        b += "<</O ";
        syn::name(b, ow);
        b += ' ' + by_owner[ow] + ">>";
      }
      b += "]";
    }
    b += " /K [";
    for (auto& c : g.children) {
      kid(c, ref, b);
      b += ' ';
    }
    // Swapping with an empty vector gives the storage back, which clear() would not promise.
    std::vector<TagNode>().swap(g.children);
    b += "]>>";
    // The object is looked up only now, after the recursion: the children's d.alloc() calls add
    // objects, so a reference held across them could go stale.
    d.obj(ref).body = std::move(b);
    syn::ref(o, ref);
  };

  std::string root = "<</Type /StructTreeRoot /K [";
  for (auto& c : tree.children) {
    kid(c, r.root, root);
    root += ' ';
  }
  std::vector<TagNode>().swap(tree.children);
  root += "]";
  if (error) return lanyx_base::fail(std::move(*error));

  // The parent tree: each page's MCIDs, then each tagged annotation.
  int pt = d.alloc();
  std::string nums = "<</Nums [";
  for (size_t i = 0; i < d.pages.size(); ++i) {
    // A page without marked content gets no entry; write_pages leaves out /StructParents under the
    // same condition, and the two must stay in step.
    if (r.page_elems[i].empty()) continue;
    syn::integer(nums, static_cast<int64_t>(i));
    nums += " [";
    // The array is indexed by marked-content id, so an unclaimed id needs a null to hold its
    // place. Slots 12, 0, 12 become "12 0 R null 12 0 R".
    for (int e : r.page_elems[i]) nums += e ? std::to_string(e) + " 0 R " : std::string("null ");
    nums += "] ";
  }
  // Page indices take the keys from 0, and annotations follow. With 5 pages and two tagged
  // annotations, the annotations get 5 and 6, and /ParentTreeNextKey is 7.
  r.next_key = static_cast<int>(d.pages.size());
  int key = r.next_key;
  for (const auto& [k, e] : r.annot_elems) {
    syn::integer(nums, key++);
    nums += ' ';
    syn::ref(nums, e);
    nums += ' ';
  }
  nums += "]>>";
  d.obj(pt).body = nums;
  root += " /ParentTree " + std::to_string(pt) + " 0 R /ParentTreeNextKey " + std::to_string(key);
  if (!ids.empty()) {
    root += " /IDTree <</Names [";
    // A name tree needs its keys sorted, which the map's order provides.
    for (const auto& [id, ref] : ids) {
      syn::literal(root, id);
      root += ' ' + std::to_string(ref) + " 0 R ";
    }
    root += "]>>";
  }
  root += ">>";
  d.obj(r.root).body = std::move(root);
  return r;
}

// Writes the page objects and their link annotations. It has to run after write_struct_tree when
// the document is tagged, since the structure keys come from its result.
void write_pages(DocState& d, TagWriteResult& tags) {
  allocate_annots(d);
  int key = tags.next_key;
  std::map<std::pair<uint32_t, uint32_t>, int> keys;
  // Counts through the same map in the same order as the parent tree did, so that each
  // annotation's /StructParent matches its key there.
  for (const auto& [k, _] : tags.annot_elems) keys[k] = key++;
  bool ua = d.settings.standards.pdf_ua;
  for (uint32_t pi = 0; pi < d.pages.size(); ++pi) {
    PageRec& p = d.pages[pi];
    float h = page_h(d, pi);
    const Rect& mb = p.settings.media_box;
    std::string b = "<</Type /Page /Parent 2 0 R /MediaBox [";
    put(b, mb.x1);
    put(b, 0);
    put(b, mb.x2 - mb.x1);
    syn::real(b, h);
    b += "]";
    if (const auto& t = p.settings.trim_box) {
      b += " /TrimBox [";
      put(b, t->x1);
      // Flipped like the other boxes: the bottom edge comes from y2, the top from y1.
      put(b, h - t->y2);
      put(b, t->x2);
      syn::real(b, h - t->y1);
      b += "]";
    }
    b += " /Resources ";
    p.resources.write(b);
    b += " /Contents " + std::to_string(p.contents) + " 0 R";
    if (!p.annots.empty()) {
      b += " /Annots [";
      for (int r : p.annot_refs) b += std::to_string(r) + " 0 R ";
      b += "]";
      if (d.settings.tagged) b += " /Tabs /S";
    }
    if (d.settings.tagged && pi < tags.page_elems.size() && !tags.page_elems[pi].empty()) {
      b += " /StructParents " + std::to_string(pi);
    }
    b += ">>";
    d.obj(p.ref).body = std::move(b);

    for (uint32_t ai = 0; ai < p.annots.size(); ++ai) {
      const auto& [a, tagged] = p.annots[ai];
      std::string o = "<</Type /Annot /Subtype /Link /Rect ";
      // The annotation's /Rect is the union of its rectangles, whichever way round their corners
      // are given. Rectangles (10, 20, 50, 30) and (5, 32, 40, 42) give (5, 20, 50, 42), written
      // on a page 100 high as [5 58 50 80]. Without rectangles, a default Rect is used.
      Rect all = a.rects.empty() ? Rect{} : a.rects[0];
      for (const auto& r : a.rects) {
        all.x1 = std::min(all.x1, std::min(r.x1, r.x2));
        all.y1 = std::min(all.y1, std::min(r.y1, r.y2));
        all.x2 = std::max(all.x2, std::max(r.x1, r.x2));
        all.y2 = std::max(all.y2, std::max(r.y1, r.y2));
      }
      o += '[';
      put(o, all.x1);
      put(o, h - all.y2);
      put(o, all.x2);
      syn::real(o, h - all.y1);
      o += ']';
      if (a.quads) {
        o += " /QuadPoints [";
        for (const auto& r : a.rects) {
          // As y points down here, y2 is the lower edge: the corners go lower left, lower right,
          // upper right, upper left.
          for (auto [x, y] : {std::pair{r.x1, r.y2}, {r.x2, r.y2}, {r.x2, r.y1}, {r.x1, r.y1}}) {
            put(o, x);
            put(o, h - y);
          }
        }
        o += "]";
      }
      o += " /Border [0 0 0] /F 4";
      if (a.alt) {
        o += " /Contents ";
        syn::text(o, *a.alt);
      } else if (ua) {
        d.annots_without_alt.push_back(a.location);
      }
      if (const auto* uri = std::get_if<std::string>(&a.target)) {
        o += " /A <</Type /Action /S /URI /URI ";
        syn::literal(o, *uri);
        o += ">>";
      } else if (const auto* x = std::get_if<XyzDest>(&a.target)) {
        std::string ds = dest_syntax(d, *x);
        // A link to a page that doesn't exist is still written, only without a destination.
        if (!ds.empty()) o += " /Dest " + ds;
      } else {
        o += " /Dest ";
        syn::text(o, std::get<NamedDest>(a.target).name);
      }
      if (tagged) {
        d.tagged_annots_locations.push_back(a.location);
        auto it = keys.find({pi, ai});
        // An annotation flagged as tagged but not reached from the structure tree has no key, and
        // so gets no /StructParent.
        if (it != keys.end()) o += " /StructParent " + std::to_string(it->second);
      }
      o += ">>";
      d.obj(p.annot_refs[ai]).body = std::move(o);
    }
  }
}

// Returns the dictionary for the catalog's names, or an empty string when there are neither named
// destinations nor files. It also writes the embedded files and appends their file specifications
// to d.file_refs in the order of d.files.
std::string write_names(DocState& d) {
  std::string names;
  if (!d.named_dests.empty()) {
    names += "/Dests <</Names [";
    for (const auto& [name, dest] : d.named_dests) {
      std::string ds = dest_syntax(d, dest);
      if (ds.empty()) continue;
      syn::text(names, name);
      names += ' ' + ds + ' ';
    }
    names += "]>>";
  }
  if (!d.files.empty()) {
    std::vector<const EmbeddedFile*> sorted;
    // These pointers also serve as keys into specs, so d.files must not change until the names are
    // written.
    for (const auto& f : d.files) sorted.push_back(&f);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EmbeddedFile* a, const EmbeddedFile* b) { return a->path < b->path; });
    std::map<const EmbeddedFile*, int> specs;
    for (const auto& f : d.files) {
      // Both numbers are drawn before s is bound, so no allocation happens while that reference is
      // in use.
      int stream = d.alloc(), spec = d.alloc();
      Obj& s = d.obj(stream);
      s.make_stream();
      std::string_view raw = f.data.view();
      bool want = f.compress.value_or(true);
      if (want) {
        std::string z = deflate(raw);
        // An explicit request for compression always keeps the deflated data. With no preference,
        // it is kept only below 76 % of the original: 1000 bytes shrunk to 700 stay deflated, but
        // at 800 the original data is used.
        if (f.compress.has_value() || static_cast<double>(z.size()) < 0.76 * static_cast<double>(raw.size())) {
          s.stream->data = std::move(z);
          // A filter already set tells serialize not to deflate the data a second time.
          s.stream->filter = "/FlateDecode";
        } else {
          s.stream->data = std::string(raw);
        }
      } else {
        s.stream->data = std::string(raw);
      }
      std::string b = "<</Type /EmbeddedFile";
      if (f.mime_type) {
        b += " /Subtype ";
        syn::name(b, *f.mime_type);
      }
      // /Size is the length before compression, unlike the stream's /Length.
      b += " /Params <</Size " + std::to_string(raw.size());
      if (f.modification_date) {
        b += " /ModDate ";
        syn::date(b, *f.modification_date);
      }
      // These brackets close /Params only. The outer dictionary stays open because serialize
      // appends the filter, the length and the final brackets.
      b += ">>";
      s.body = std::move(b);
      std::string sp = "<</Type /Filespec /F ";
      syn::text(sp, f.path);
      sp += " /UF ";
      syn::text(sp, f.path);
      if (f.description) {
        sp += " /Desc ";
        syn::text(sp, *f.description);
      }
      // Indexed by the value of f.association, so the order must match its enum.
      static const char* rel[] = {"Source", "Data", "Alternative", "Supplement", "Unspecified"};
      sp += " /AFRelationship ";
      syn::name(sp, rel[static_cast<int>(f.association)]);
      sp += " /EF <</F " + std::to_string(stream) + " 0 R /UF " + std::to_string(stream) + " 0 R>>>>";
      d.obj(spec).body = std::move(sp);
      specs[&f] = spec;
      d.file_refs.push_back(spec);
    }
    names += " /EmbeddedFiles <</Names [";
    // Name tree keys have to be in order, hence the sorted list here; files with equal paths keep
    // their original order.
    for (const auto* f : sorted) {
      syn::text(names, f->path);
      names += ' ' + std::to_string(specs[f]) + " 0 R ";
    }
    names += "]>>";
  }
  if (names.empty()) return {};
  return "<<" + names + ">>";
}

// Returns the outline's root object, or 0 when there is no outline. Each level is written by a
// recursive call that reports its first and last item and the number of items beneath the parent.
int write_outline(DocState& d) {
  if (d.outline.empty()) return 0;
  int root = d.alloc();
  std::function<int(const std::vector<OutlineNode>&, int, int&, int&)> level =
      [&](const std::vector<OutlineNode>& nodes, int parent, int& first, int& last) -> int {
    std::vector<int> refs;
    // A whole level is numbered before any item is written, because /Next points to an item still
    // to come.
    for (size_t i = 0; i < nodes.size(); ++i) refs.push_back(d.alloc());
    int total = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const auto& n = nodes[i];
      std::string b = "<</Title ";
      syn::text(b, n.title);
      b += " /Parent " + std::to_string(parent) + " 0 R";
      if (i > 0) b += " /Prev " + std::to_string(refs[i - 1]) + " 0 R";
      if (i + 1 < nodes.size()) b += " /Next " + std::to_string(refs[i + 1]) + " 0 R";
      if (!n.children.empty()) {
        int f = 0, l = 0;
        int count = level(n.children, refs[i], f, l);
        b +=
            " /First " + std::to_string(f) + " 0 R /Last " + std::to_string(l) + " 0 R /Count " + std::to_string(count);
        // Counts include all descendants, and being positive they show the items expanded. Two top
        // items, the first with three leaf children, give /Count 3 on that item and 5 on the root.
        total += count;
      }
      std::string ds = dest_syntax(d, n.dest);
      if (!ds.empty()) b += " /Dest " + ds;
      b += ">>";
      d.obj(refs[i]).body = std::move(b);
      ++total;
    }
    // Needs at least one node; both callers check for that before descending.
    first = refs.front();
    last = refs.back();
    return total;
  };
  int f = 0, l = 0;
  int count = level(d.outline, root, f, l);
  d.obj(root).body = "<</Type /Outlines /First " + std::to_string(f) + " 0 R /Last " + std::to_string(l) +
                     " 0 R /Count " + std::to_string(count) + ">>";
  return root;
}

// Builds the page label number tree, adding an entry only where numbering can't simply continue
// from the previous page. Pages i, ii, iii, 1, 2 need entries at indices 0 and 3 only. Page 0
// always gets one, as no run exists yet. Returns an empty string if no page has a label.
std::string page_labels(DocState& d) {
  bool any = false;
  for (const auto& p : d.pages) any |= p.settings.label.has_value();
  if (!any) return {};
  static const char* styles[] = {"D", "r", "R", "a", "A"};
  std::string o = "<</Nums [";
  std::optional<PageLabel> run;
  size_t run_start = 0;
  bool run_plain = false;
  for (size_t i = 0; i < d.pages.size(); ++i) {
    const auto& label = d.pages[i].settings.label;
    if (!label) {
      // Without a label a page shows its position, as without labels at all.
      if (run_plain && i > 0) continue;
      syn::integer(o, static_cast<int64_t>(i));
      o += " <</S /D /St " + std::to_string(i + 1) + ">> ";
      // Ends the labelled run. Otherwise pages labelled 1, none, 3 would let the third count as a
      // continuation of the first, and it would fall under the plain entry in between.
      run.reset();
      run_plain = true;
      continue;
    }
    run_plain = false;
    // A run continues only with the same style and prefix and the number due: a run from page 4
    // with offset 1 expects 3 on page 6. Labels without a style or an offset get their own entry
    // each time.
    if (run && run->style && label->style == run->style && label->prefix == run->prefix && label->offset &&
        run->offset && *label->offset == *run->offset + (i - run_start)) {
      continue;
    }
    syn::integer(o, static_cast<int64_t>(i));
    o += " <<";
    if (label->style) o += "/S /" + std::string(styles[static_cast<int>(*label->style)]);
    if (label->prefix) {
      o += " /P ";
      syn::text(o, *label->prefix);
    }
    if (label->offset) o += " /St " + std::to_string(*label->offset);
    o += ">> ";
    run = label;
    run_start = i;
  }
  o += "]>>";
  return o;
}

namespace {

// Works character by character, so the ampersands it inserts are not escaped again. Other bytes,
// including those of UTF-8 sequences, pass through unchanged.
std::string xml_escape(std::string_view s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        o += c;
    }
  }
  return o;
}

std::string join(const std::vector<std::string>& v, const char* sep) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) o += sep;
    o += v[i];
  }
  return o;
}

}  // namespace

// Writes the document information dictionary, even if empty, and on request the same data as an
// XMP packet. Returns both object numbers, with 0 for the packet when it is switched off.
std::pair<int, int> write_metadata(DocState& d) {
  const Metadata& m = d.metadata;
  int info = d.alloc();
  std::string b = "<<";
  if (m.title) {
    b += "/Title ";
    syn::text(b, *m.title);
  }
  if (!m.authors.empty()) {
    b += " /Author ";
    syn::text(b, join(m.authors, ", "));
  }
  if (m.description) {
    b += " /Subject ";
    syn::text(b, *m.description);
  }
  if (!m.keywords.empty()) {
    b += " /Keywords ";
    syn::text(b, join(m.keywords, ", "));
  }
  if (m.creator) {
    b += " /Creator ";
    syn::text(b, *m.creator);
  }
  if (m.creation_date) {
    b += " /CreationDate ";
    syn::date(b, *m.creation_date);
  }
  b += ">>";
  d.obj(info).body = std::move(b);
  if (!d.settings.xmp_metadata) return {info, 0};

  const Standards& s = d.settings.standards;
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
      "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n";
  if (m.title) {
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*m.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (!m.authors.empty()) {
    x += "<dc:creator><rdf:Seq>";
    // Each author is a separate item here, while the information dictionary holds them joined in
    // one string.
    for (const auto& a : m.authors) x += "<rdf:li>" + xml_escape(a) + "</rdf:li>";
    x += "</rdf:Seq></dc:creator>\n";
  }
  if (m.description) {
    x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*m.description) +
         "</rdf:li></rdf:Alt></dc:description>\n";
  }
  if (m.language) {
    x += "<dc:language><rdf:Bag><rdf:li>" + xml_escape(*m.language) + "</rdf:li></rdf:Bag></dc:language>\n";
  }
  if (!m.keywords.empty()) x += "<pdf:Keywords>" + xml_escape(join(m.keywords, ", ")) + "</pdf:Keywords>\n";
  if (m.creator) x += "<xmp:CreatorTool>" + xml_escape(*m.creator) + "</xmp:CreatorTool>\n";
  if (m.creation_date) x += "<xmp:CreateDate>" + syn::iso_date(*m.creation_date) + "</xmp:CreateDate>\n";
  if (m.document_id) x += "<xmpMM:DocumentID>" + xml_escape(*m.document_id) + "</xmpMM:DocumentID>\n";
  if (s.pdf_a) {
    const char* n = pdf_a_name(*s.pdf_a);  // "PDF/A-2b"
    // Reads the name by position: in "PDF/A-2b" index 6 is the part, 2, and index 7 the
    // conformance letter, written as B. A name that ends after the part has its terminator at
    // index 7, so no conformance is written.
    x += "<pdfaid:part>" + std::string(1, n[6]) + "</pdfaid:part>\n";
    if (n[7]) {
      x += "<pdfaid:conformance>" + std::string(1, static_cast<char>(std::toupper(n[7]))) + "</pdfaid:conformance>\n";
    }
  }
  if (s.pdf_ua) x += "<pdfuaid:part>1</pdfuaid:part>\n";
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  int ref = d.alloc();
  Obj& o = d.obj(ref);
  o.make_stream();
  o.stream->data = std::move(x);
  // Keeps serialize from hex-encoding the packet when ASCII-compatible output is asked for.
  o.stream->raw = true;
  // Left open for serialize, as with the embedded files.
  o.body = "<</Type /Metadata /Subtype /XML";
  return {info, ref};
}

}  // namespace lanyx_pdf_writer
