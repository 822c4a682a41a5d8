// The driver: numbering, bibliography order, positions, purposes, and the
// rendering of every request of a run.
#include "lanyx_csl/driver.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include "run.hpp"

namespace lanyx_csl {

using namespace detail;

namespace detail {

Cite Run::make_cite(size_t i, bool bibliography, const LocaleChain& loc) {
  Cite c;
  c.style = style;
  c.locale = &loc;
  c.entry = items[i].entry;
  c.ctx = bibliography ? &style->bibliography : &style->citation;
  c.in_bibliography = bibliography;
  c.citation_number = std::to_string(items[i].number);
  if (items[i].first_note) c.first_note = std::to_string(items[i].first_note);
  c.dis = items[i].dis;
  c.suffix_elsewhere = bibliography ? items[i].cite_explicit : items[i].bib_explicit;
  return c;
}

std::string Run::cite_text(size_t i, const Locator* locator, uint8_t position) {
  Cite c = make_cite(i, false, locale);
  c.locator = locator;
  c.position = position;
  // The note a later cite points back to is no detail of the entry: cites
  // that differ only in it still match the same entries. Every item cited
  // in a note points back alike.
  if (!c.first_note.empty()) c.first_note = (position & kSubsequent) ? "1" : "";
  settle_implicit_suffix(c, style->citation.layout.children);
  Node n = render_layout(c, style->citation.layout, false);
  return flatten(n);
}

}  // namespace detail

void Driver::citation(CitationRequest request) { requests_.push_back(std::move(request)); }

namespace {

bool same_locator(const Locator* a, const Locator* b) {
  if (!a || !b) return a == b;
  if (a->is_custom() || b->is_custom()) return a->is_custom() && b->is_custom() && a->identity == b->identity;
  return a->type == b->type && a->value == b->value;
}

// A Node for one cite: the layout's children for the item with its prefix
// and suffix, tagged with the item's index.
Node tag_entry(Node n, size_t index) {
  Node wrap;
  wrap.children.push_back(std::move(n));
  wrap.meta = MetaTag{MetaTag::Entry, index};
  return wrap;
}

// The first and the last character of a text, as UTF-8.
std::string_view first_char(std::string_view s) {
  size_t len = 1;
  while (len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) len++;
  return s.substr(0, std::min(len, s.size()));
}
std::string_view last_char(std::string_view s) {
  size_t at = s.size();
  while (at > 0 && (static_cast<unsigned char>(s[at - 1]) & 0xC0) == 0x80) at--;
  return s.substr(at > 0 ? at - 1 : 0);
}

// Whether a prefix written without a space before the cite ("see", "cf.",
// "e.g.,") stands apart from it, as a word does. One that ends in an opening
// bracket or quote, a dash, a slash or an apostrophe runs on into the cite
// as written, and so does any prefix before a cite that opens with a closing
// mark.
bool prefix_stands_apart(std::string_view prefix, std::string_view cite) {
  if (prefix.empty() || cite.empty()) return false;
  // Each a run of whole characters, so that finding one finds it whole:
  // spaces, opening brackets and quotes, dashes, a slash and apostrophes.
  constexpr std::string_view runs_on =
      " \t\n([{\"'-/"
      "\xc2\xa0\xe2\x80\xaf\xe2\x80\x89"                              // no-break, narrow and thin spaces
      "\xe2\x80\x9c\xe2\x80\x98\xe2\x80\x9e\xe2\x80\x9a\xe2\x80\x99"  // curly quotes, apostrophe
      "\xc2\xab\xc2\xbb\xe2\x80\xb9\xe2\x80\xba\xe2\x80\x93\xe2\x80\x94\xc2\xbf\xc2\xa1";  // guillemets, dashes, ¿ ¡
  // Spaces and closing marks.
  constexpr std::string_view closing =
      " \t\n.,;:!?)]}"
      "\xc2\xa0\xe2\x80\xaf\xe2\x80\x89\xe2\x80\x9d\xe2\x80\x99\xc2\xbb";
  std::string_view end = last_char(prefix), start = first_char(cite);
  return runs_on.find(end) == std::string_view::npos && closing.find(start) == std::string_view::npos;
}

// The item's prefix and suffix may hold the same markup as the data.
Node with_item_affixes(Cite& c, Node n, const CitationItem& item) {
  if (item.prefix.empty() && item.suffix.empty()) return n;
  Node out;
  // Quotes the caller wrote keep the punctuation where it was written.
  std::function<void(Node&)> plain_quotes = [&](Node& x) {
    x.close_quote = false;
    for (auto& ch : x.children) plain_quotes(ch);
  };
  if (!item.prefix.empty()) {
    out.children.push_back(rich_to_node(c, RichText::parse(item.prefix)));
    plain_quotes(out.children.back());
    std::string before = flatten(out.children.back());
    if (prefix_stands_apart(before, flatten(n))) {
      out.children.push_back(Node::leaf(" "));
      before += ' ';
    }
    // A term the style capitalises as the start of a cite is no start
    // after a prefix that runs on into it ("see ibid.").
    if (!starts_sentence_after(before)) lower_lifted_term(n);
  }
  out.children.push_back(std::move(n));
  if (!item.suffix.empty()) {
    out.children.push_back(rich_to_node(c, RichText::parse(item.suffix)));
    plain_quotes(out.children.back());
  }
  return out;
}

// A layout's affixes stand inside its formatting, unlike those of the
// elements within it.
Node with_layout_common(Cite& c, const Common& common, Node n) {
  Common affixes = common;
  affixes.fmt = FormatSpec{};
  Node inner = decorate(c, affixes, std::move(n));
  if (inner.empty() || !common.fmt.any()) return inner;
  Node out;
  out.children.push_back(std::move(inner));
  out.fmt = common.fmt;
  return out;
}

Node bibliography_body(Cite& c, const Context& bib, std::optional<Node>* first_field) {
  Track t;
  Node body = render_elements(c, bib.layout.children, "", t);
  if (bib.second_field_align.empty() || body.children.size() < 1) {
    Common lc = bib.layout.common;
    // The layout's closing punctuation ends the entry's last block, inside
    // it, not on a line of its own after it.
    if (!lc.suffix.empty() && !body.children.empty() && body.children.back().display) {
      Node& last = body.children.back();
      Node block;
      block.display = last.display;
      last.display.reset();
      block.children.push_back(std::move(last));
      block.children.push_back(Node::leaf(lc.suffix));
      last = std::move(block);
      lc.suffix.clear();
    }
    return with_layout_common(c, lc, std::move(body));
  }
  // The first rendered field stands in the margin, the rest beside it.
  Node first = std::move(body.children.front());
  Node rest;
  for (size_t k = 1; k < body.children.size(); k++) rest.children.push_back(std::move(body.children[k]));
  Common lc = bib.layout.common;
  Node out;
  Node margin;
  margin.children.push_back(std::move(first));
  margin.prefix = lc.prefix;
  margin.display = Display::LeftMargin;
  Node inline_part;
  inline_part.children.push_back(std::move(rest));
  inline_part.suffix = lc.suffix;
  inline_part.display = Display::RightInline;
  if (first_field) *first_field = margin;
  out.children.push_back(std::move(margin));
  out.children.push_back(std::move(inline_part));
  out.fmt = lc.fmt;
  return out;
}

Node with_layout(Cite& c, const Layout& layout, Node n) { return with_layout_common(c, layout.common, std::move(n)); }

// The year of the item, whatever the layout shows, with its year suffix as
// the cite shows it: the layout's own rendering of the suffix, with its
// affixes ("n.d.-a"), or the suffix after the year or the no-date term.
Node year_only(Cite& c, const Elements& layout) {
  detail::Element year;
  year.kind = detail::Element::Date;
  year.variable = "issued";
  DatePartSpec part;
  part.name = "year";
  part.form = "numeric";
  year.parts.push_back(part);
  Track t;
  Cite y = c;
  y.implicit_suffix = false;
  Node out = render_date(y, year, t);
  bool dated = !out.empty();
  if (!dated) {
    out = Node::leaf(c.locale->term_text("no date", TermForm::Short, false));
    out.from_term = true;
  }
  Node suffix;
  if (auto shown = rendered_year_suffix(c, layout))
    suffix = std::move(*shown);
  else if (c.implicit_suffix && !c.dis.year_suffix.empty())
    suffix = Node::leaf(dated ? c.dis.year_suffix : "-" + c.dis.year_suffix);
  if (!suffix.empty()) {
    Node both;
    both.children.push_back(std::move(out));
    both.children.push_back(std::move(suffix));
    out = std::move(both);
  }
  return out;
}

// The names of item `i` as the bibliography shows them, in short form.
Node bibliography_names(Run& run, const StyleData& sd, size_t i, const LocaleChain& loc, bool prose) {
  if (!sd.bibliography.present) return Node{};
  Cite b = run.make_cite(i, true, loc);
  b.style = &sd;
  b.ctx = &sd.bibliography;
  b.short_names = true;
  b.prose_names = prose;
  Track t;
  render_elements(b, sd.bibliography.layout.children, "", t);
  return b.names_seen ? strip_affixes(b.first_names) : Node{};
}

// Names that read in a sentence, then the citation of the rest: beside
// them, or raised after them.
Node prose(Node names, Node rest, const StyleData& sd) {
  if (rest.empty()) return names;
  if (names.empty()) return rest;
  if (sd.citation.layout.common.fmt.vertical_align != VerticalAlign::Sup) names.suffix += " ";
  Node out;
  out.children.push_back(std::move(names));
  out.children.push_back(std::move(rest));
  return out;
}

// Drops the punctuation and spaces that open the rest of a prose cite
// (", p. 97" where a style's locator follows the names it no longer shows):
// they joined it to the names, which now stand apart. Returns whether text
// was reached.
bool drop_leading_joiner(Node& n) {
  auto trim = [](std::string& s) {
    size_t k = s.find_first_not_of(",;: ");
    s.erase(0, k == std::string::npos ? s.size() : k);
    return !s.empty();
  };
  if (n.empty()) return false;
  if (trim(n.prefix)) return true;
  if (n.kind == Node::Text) return trim(n.text);
  if (n.kind != Node::Group) return true;
  for (auto& child : n.children)
    if (drop_leading_joiner(child)) return true;
  return false;
}

// The rest of a prose citation in a note style: a note of its own after the
// names, linked to the entry as the names are.
Node note_of(Node rest, size_t index) {
  capitalize_leading_terms(rest);
  Node note;
  note.children.push_back(tag_entry(std::move(rest), index));
  note.meta = MetaTag{MetaTag::Note, 0};
  return note;
}

// What stands for a cite the style renders as nothing for its entry (no
// author, no date, no number), or as its supplement alone: the entry's
// title, or its key when it has none, with the locator after it.
Node fallback_cite(Cite& c) {
  Node out;
  const RichText* title = c.entry->text("title");
  out.children.push_back(title ? rich_to_node(c, *title) : Node::leaf(c.entry->key));
  if (c.locator) {
    out.children.push_back(Node::leaf(", "));
    if (c.locator->is_custom()) {
      Node p;
      p.kind = Node::Placeholder;
      p.index = c.item_index;
      out.children.push_back(std::move(p));
    } else {
      out.children.push_back(Node::leaf(c.locator->value));
    }
  }
  return out;
}

void finish_tree(Node& n, const LocaleChain& loc) { tidy_punctuation(n, loc.punctuation_in_quote()); }

}  // namespace

RunOutput Driver::finish(const BibliographyRequest& request) {
  RunOutput out;
  const Style* style = request.style;
  if (!style)
    for (auto& r : requests_)
      if (r.style) {
        style = r.style;
        break;
      }
  if (!style) {
    out.citations.resize(requests_.size());
    return out;
  }
  // Nothing cited: an empty listing, known without a run.
  if (requests_.empty()) {
    const Context& bib = style->data().bibliography;
    if (bib.present) {
      RenderedBibliography rb;
      rb.hanging_indent = bib.hanging_indent;
      rb.line_spacing = bib.line_spacing;
      rb.entry_spacing = bib.entry_spacing;
      if (keep_html_) rb.html = "<div class=\"csl-bib-body\">\n</div>";
      out.bibliography = std::move(rb);
    }
    return out;
  }
  Run run;
  run.style = &style->data();
  run.locale = make_locale_chain(*run.style, request.locale, request.locales);

  // Items in order of first citation.
  for (auto& r : requests_)
    for (auto& it : r.items)
      if (it.entry && !run.by_entry.count(it.entry)) {
        run.by_entry[it.entry] = run.items.size();
        Item item;
        item.entry = it.entry;
        run.items.push_back(item);
      }
  size_t n = run.items.size();
  for (size_t i = 0; i < n; i++) run.items[i].number = offset_ + i + 1;

  // Positions, in citation order.
  std::vector<std::vector<CiteRef>> refs(requests_.size());
  {
    std::vector<size_t> last_note(n, 0);
    std::vector<bool> seen(n, false);
    // Citations in the text and citations in notes are two streams: an
    // in-text citation is "ibid" of the in-text citation before it.
    struct Stream {
      const Locator* prev_locator = nullptr;
      size_t prev_item = SIZE_MAX;
      bool prev_single = false;
      // Citations that share a note count as one for "ibid": the note
      // before holds one cite only if all its citations together do.
      size_t note = 0, note_cites = 0;
    } streams[2];
    for (size_t r = 0; r < requests_.size(); r++) {
      auto& req = requests_[r];
      size_t note = req.note_number.value_or(0);
      Stream& st = streams[note > 0 ? 1 : 0];
      const Locator*& prev_locator = st.prev_locator;
      size_t& prev_item = st.prev_item;
      bool& prev_single = st.prev_single;
      size_t shown = 0;
      for (auto& it : req.items)
        if (it.entry && !it.hidden) shown++;
      bool first_in_citation = true;
      for (size_t k = 0; k < req.items.size(); k++) {
        auto& it = req.items[k];
        if (!it.entry) continue;
        size_t i = run.by_entry[it.entry];
        CiteRef ref{r, k, i, kFirst};
        if (it.hidden) {
          refs[r].push_back(ref);
          continue;
        }
        const Locator* loc = it.locator ? &*it.locator : nullptr;
        if (seen[i]) {
          uint8_t p = kSubsequent;
          // Separate citations in one note read as one: the cite right
          // before in the same note is as close as one in the same citation.
          bool same_note = note > 0 && note == st.note && st.note_cites > 0;
          bool follows = prev_item == i && (!first_in_citation || prev_single || same_note);
          if (follows) {
            if (!loc && !prev_locator)
              p |= kIbid;
            else if (loc && same_locator(loc, prev_locator))
              p |= kIbid;
            else if (loc)
              p |= kIbidWithLocator;
          }
          if (note && last_note[i] && note - last_note[i] <= size_t(run.style->citation.near_note_distance))
            p |= kNearNote;
          ref.position = p;
        } else {
          seen[i] = true;
          if (note) run.items[i].first_note = note;
        }
        if (note) last_note[i] = note;
        prev_item = i;
        prev_locator = loc;
        first_in_citation = false;
        refs[r].push_back(ref);
      }
      if (shown > 0) {
        st.note_cites = note > 0 && note == st.note ? st.note_cites + shown : shown;
        st.note = note;
        prev_single = st.note_cites == 1;
      } else if (!req.items.empty())
        prev_item = SIZE_MAX;
    }
  }

  // Bibliography order, and numbers by it unless it sorts by number.
  run.bib_order.resize(n);
  for (size_t i = 0; i < n; i++) run.bib_order[i] = i;
  const Context& bib = run.style->bibliography;
  Collation coll(run.locale.lang);
  if (bib.present && !bib.sort.empty()) {
    std::vector<std::vector<std::string>> values(n);
    for (size_t i = 0; i < n; i++) {
      Cite c = run.make_cite(i, true, run.locale);
      for (auto& k : bib.sort) values[i].push_back(sort_value_for_key(c, k));
    }
    sort_by_keys(run.bib_order, values, bib.sort, coll);
    bool by_number =
        std::any_of(bib.sort.begin(), bib.sort.end(), [](const SortKey& k) { return k.variable == "citation-number"; });
    if (!by_number)
      for (size_t pos = 0; pos < n; pos++) run.items[run.bib_order[pos]].number = offset_ + pos + 1;
  }

  disambiguate(run);
  // Where a cite or an entry renders the year suffix itself, the other
  // scope shows it only where its own layout puts it too.
  for (size_t i = 0; i < n; i++) {
    if (run.items[i].dis.year_suffix.empty()) continue;
    auto renders_itself = [&](bool bibliography, const Elements& layout) {
      Cite c = run.make_cite(i, bibliography, run.locale);
      c.suffix_elsewhere = false;
      settle_implicit_suffix(c, layout);
      return !c.implicit_suffix;
    };
    bool in_cite = renders_itself(false, run.style->citation.layout.children);
    bool in_entry = bib.present && renders_itself(true, bib.layout.children);
    run.items[i].cite_explicit = in_cite;
    run.items[i].bib_explicit = in_entry;
  }
  // Citation labels that collide get suffixes, in bibliography order.
  {
    std::map<std::string, std::vector<size_t>> labels;
    for (size_t i : run.bib_order) labels[base_citation_label(*run.items[i].entry)].push_back(i);
    for (auto& [label, members] : labels)
      if (members.size() > 1 && !label.empty())
        for (size_t k = 0; k < members.size(); k++) {
          std::string sfx;
          long v = long(k);
          while (v >= 0) {
            sfx.insert(sfx.begin(), char('a' + v % 26));
            v = v / 26 - 1;
          }
          run.items[members[k]].dis.label_suffix = sfx;
        }
  }

  // Citations.
  const Context& cit = run.style->citation;
  for (size_t r = 0; r < requests_.size(); r++) {
    auto& req = requests_[r];
    const StyleData& sd = req.style ? req.style->data() : *run.style;
    LocaleChain loc = make_locale_chain(sd, req.locale, req.locales.empty() ? request.locales : req.locales);
    std::vector<size_t> order;
    for (size_t k = 0; k < refs[r].size(); k++)
      if (!req.items[refs[r][k].index].hidden) order.push_back(k);
    if (!cit.sort.empty()) {
      std::vector<std::vector<std::string>> values(refs[r].size());
      for (size_t k : order) {
        Cite c = run.make_cite(refs[r][k].item, false, loc);
        for (auto& key : cit.sort) values[k].push_back(sort_value_for_key(c, key));
      }
      sort_by_keys(order, values, cit.sort, coll);
    }
    std::vector<CiteOut> cites;
    std::vector<size_t> fallbacks;
    // Cites with a purpose stand alone, outside the layout's affixes; a
    // normal cite among them takes the affixes for itself.
    bool purposes = std::any_of(order.begin(), order.end(),
                                [&](size_t k) { return req.items[refs[r][k].index].purpose.has_value(); });
    for (size_t k : order) {
      auto& ref = refs[r][k];
      auto& item = req.items[ref.index];
      Cite c = run.make_cite(ref.item, false, loc);
      c.style = &sd;
      c.ctx = &sd.citation;
      c.position = ref.position;
      // A first cite has no earlier note to point back to.
      if (!(ref.position & kSubsequent)) c.first_note.clear();
      c.locator = item.locator ? &*item.locator : nullptr;
      c.item_index = ref.index;
      settle_implicit_suffix(c, sd.citation.layout.children);
      Cite blank = c;
      CiteOut co;
      co.index = ref.index;
      co.number = c.citation_number;
      co.suffix = c.dis.year_suffix;
      co.plain = !item.locator && item.prefix.empty() && item.suffix.empty();
      co.locator = item.locator.has_value();
      Node node;
      std::optional<Node> note;
      if (item.purpose == Purpose::Full && sd.bibliography.present) {
        c.in_bibliography = true;
        c.ctx = &sd.bibliography;
        c.suffix_elsewhere = run.items[ref.item].cite_explicit;
        settle_implicit_suffix(c, sd.bibliography.layout.children);
        node = bibliography_body(c, sd.bibliography, nullptr);
        // In running text the entry's label stands before it, a space apart.
        for (auto& part : node.children) {
          if (part.display == Display::LeftMargin && !part.empty() && !flatten(part).ends_with(' ')) part.suffix += " ";
          if (part.display == Display::LeftMargin || part.display == Display::RightInline) part.display.reset();
        }
      } else if (item.purpose == Purpose::Year) {
        Cite y = blank;
        node = year_only(y, sd.citation.layout.children);
      } else {
        if (!item.purpose) c.suppress_first_names = item.suppress_names;
        node = render_layout(c, sd.citation.layout, false);
        // Collapsing runs together only the suffixes a cite shows: an
        // undated cite has no year for an implicit one to follow.
        if (!c.year_suffix_done && !c.suffix_node) co.suffix.clear();
        if (item.purpose == Purpose::Author || item.purpose == Purpose::Prose) {
          // The names as the citation shows them; a citation without names
          // (a number, a label) takes them from the bibliography.
          bool cited_names = c.names_seen && !c.first_names.empty();
          Node names;
          if (!cited_names) {
            names = bibliography_names(run, sd, ref.item, loc, item.purpose == Purpose::Prose);
          } else if (item.purpose == Purpose::Prose) {
            // In a sentence the names are joined with the word "and".
            Cite p = blank;
            p.prose_names = true;
            render_layout(p, sd.citation.layout, false);
            names = strip_affixes(p.first_names);
          } else {
            names = strip_affixes(c.first_names);
          }
          if (item.purpose == Purpose::Author) {
            node = std::move(names);
          } else {
            Node rest;
            if (cited_names) {
              Cite y = blank;
              y.suppress_first_names = true;
              Node body = render_layout(y, sd.citation.layout, false);
              drop_leading_joiner(body);
              rest = with_layout(y, sd.citation.layout, std::move(body));
              // A position whose cite is the names alone (an ibid that
              // repeats the author) leaves nothing beside them: the note
              // then holds the cite as that position gives it, so that the
              // reader is still pointed to the source.
              if (sd.note && rest.empty()) rest = with_layout(blank, sd.citation.layout, std::move(node));
            } else {
              rest = with_layout(blank, sd.citation.layout, std::move(node));
            }
            if (sd.note && !rest.empty()) {
              node = std::move(names);
              note = note_of(std::move(rest), ref.index);
            } else {
              node = prose(std::move(names), std::move(rest), sd);
            }
          }
        } else if (purposes) {
          // A normal cite, or a full one in a style without a bibliography.
          node = with_layout(blank, sd.citation.layout, std::move(node));
        }
      }
      // A cite is never silently lost: one that shows nothing of its entry
      // shows its title instead, and the caller is told. A supplement is
      // the caller's own content: a cite that shows it alone shows nothing
      // of the entry either.
      bool lost = node.empty();
      if (!lost && c.locator && c.locator->is_custom() && !item.purpose) {
        Cite bare = blank;
        bare.locator = nullptr;
        lost = render_layout(bare, sd.citation.layout, false).empty();
      }
      if (lost) {
        node = fallback_cite(blank);
        if (purposes && !item.purpose) node = with_layout(blank, sd.citation.layout, std::move(node));
        fallbacks.push_back(ref.index);
        co.plain = false;
        co.suffix.clear();
      }
      // Cites group by their names as rendered, formatting included (a
      // title in italics standing in for the names is not the author of
      // that name); a cite whose names are suppressed shows none.
      co.names = c.names_seen && !c.suppress_first_names ? to_html(c.first_names) : std::string();
      if (!cit.collapse.empty() || cit.cite_group_delimiter) {
        Cite y = blank;
        y.suppress_first_names = true;
        co.without_names = render_layout(y, sd.citation.layout, false);
        co.year = flatten(co.without_names);
        // A collapsed cite keeps what the caller wrote around it.
        co.without_names = with_item_affixes(blank, std::move(co.without_names), item);
      }
      co.node = tag_entry(with_item_affixes(blank, std::move(node), item), ref.index);
      if (note) {
        Node both;
        both.children.push_back(std::move(co.node));
        both.children.push_back(std::move(*note));
        co.node = std::move(both);
      }
      cites.push_back(std::move(co));
    }
    Node body;
    if (purposes) {
      for (size_t k = 0; k < cites.size(); k++) {
        if (k > 0) body.children.push_back(Node::delim(sd.citation.layout.delimiter));
        body.children.push_back(std::move(cites[k].node));
      }
    } else {
      Node joined = join_cites(sd.citation, cites);
      Cite c;
      c.style = &sd;
      c.locale = &loc;
      Entry none;
      c.entry = cites.empty() ? &none : nullptr;
      if (!c.entry) c.entry = run.items[refs[r][order[0]].item].entry;
      // The layout's formatting takes in its affixes.
      Common affixes = sd.citation.layout.common;
      affixes.fmt = FormatSpec{};
      Node inner = decorate(c, affixes, std::move(joined));
      body = Node{};
      if (!inner.empty()) {
        body.children.push_back(std::move(inner));
        body.fmt = sd.citation.layout.common.fmt;
      }
    }
    finish_tree(body, loc);
    if (sd.note) capitalize_leading_terms(body);
    RenderedCitation rc;
    rc.children = resolve_tree(body);
    std::sort(fallbacks.begin(), fallbacks.end());
    rc.fallbacks = std::move(fallbacks);
    if (keep_html_) rc.html = to_html(body);
    out.citations.push_back(std::move(rc));
  }

  // The bibliography.
  if (bib.present) {
    RenderedBibliography rb;
    rb.hanging_indent = bib.hanging_indent;
    rb.line_spacing = bib.line_spacing;
    rb.entry_spacing = bib.entry_spacing;
    std::string prev_names;
    std::vector<std::string> prev_name_texts;
    std::string html = "<div class=\"csl-bib-body\">\n";
    for (size_t pos = 0; pos < n; pos++) {
      size_t i = run.bib_order[pos];
      Cite c = run.make_cite(i, true, run.locale);
      settle_implicit_suffix(c, bib.layout.children);
      std::optional<Node> first;
      Node body = bibliography_body(c, bib, &first);
      // Subsequent-author-substitute: the same names as the entry before
      // are replaced by the style's text: the whole list, or each name of
      // a list that matches whole, or each of the names that match from the
      // first on, or the first of these alone. What matches is the first
      // name list; a label and the names of further variables stay. Text
      // the style substituted for absent names counts as one name.
      bool list = c.names_seen && c.first_list_seen;
      std::string names = !c.names_seen ? std::string() : list ? c.first_list_text : flatten(c.first_names);
      std::vector<std::string> name_texts = list ? c.first_name_texts : std::vector<std::string>();
      if (bib.subsequent_author_substitute && !names.empty()) {
        const std::string& rule = bib.subsequent_author_substitute_rule;
        bool whole = names == prev_names;
        size_t matching = 0;
        while (matching < name_texts.size() && matching < prev_name_texts.size() &&
               name_texts[matching] == prev_name_texts[matching])
          matching++;
        size_t each = !list                     ? 0
                      : rule == "complete-each" ? (whole ? name_texts.size() : 0)
                      : rule == "partial-each"  ? matching
                      : rule == "partial-first" ? std::min<size_t>(matching, 1)
                                                : 0;
        if (rule == "complete-all" || !list ? whole : each > 0) {
          Cite again = run.make_cite(i, true, run.locale);
          again.replace_first_names = &*bib.subsequent_author_substitute;
          again.replace_each_name = each;
          settle_implicit_suffix(again, bib.layout.children);
          body = bibliography_body(again, bib, &first);
        }
      }
      prev_names = names;
      prev_name_texts = std::move(name_texts);
      if (body.empty()) continue;
      finish_tree(body, run.locale);
      BibliographyItem bi;
      bi.key = run.items[i].entry->key;
      if (first) {
        auto ff = resolve_tree(*first);
        if (!ff.empty()) bi.first_field = ff.front();
      }
      if (bi.first_field) {
        // The first field stands apart; the content is what follows it.
        Node rest = body;
        auto margin = std::find_if(rest.children.begin(), rest.children.end(),
                                   [](const Node& n) { return n.display == Display::LeftMargin; });
        if (margin != rest.children.end()) rest.children.erase(margin);
        bi.content = resolve_tree(rest);
      } else {
        bi.content = resolve_tree(body);
      }
      if (keep_html_) html += "  <div class=\"csl-entry\">" + to_html(body) + "</div>\n";
      rb.items.push_back(std::move(bi));
    }
    html += "</div>";
    if (keep_html_) rb.html = html;
    out.bibliography = std::move(rb);
  }
  return out;
}

}  // namespace lanyx_csl
