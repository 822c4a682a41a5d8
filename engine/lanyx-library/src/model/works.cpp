// Works generation: assigning citations to bibliographies, running the
// citation processor, and turning its output into content.
#include "lanyx_library/model/works.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>

#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/locale.hpp"
#include "lanyx_csl/style.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/engine_memo.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/bibliography.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/text/deco.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/text/smallcaps.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_syntax/kind.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_library::model::bibliography {

using cite::CitationForm;
using cite::CiteElem;
using cite::CiteGroup;
using foundations::Selector;
using foundations::StyleChain;
using introspection::ContentList;
namespace csl = lanyx_csl;
namespace content = foundations::content;

namespace {

// Totals for the whole process, read through `processor_runs` and `generation_seconds`. They are
// atomic so that generations on several threads can add to them without a lock.
std::atomic<size_t> g_processor_runs{0};
std::atomic<int64_t> g_generation_nanos{0};

// Adds the lifetime of the scope to the generation time.
struct GenerationClock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Adding in the destructor counts every way out of the scope, including an exception. As the
  // clock sits in `generate_impl`, calls answered from the cache add nothing.
  ~GenerationClock() {
    g_generation_nanos +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }
};

// ---- Rendering the processor's trees.

using Lookup = std::function<std::optional<Content>(size_t)>;
using LinkLookup = std::function<std::optional<Location>(size_t)>;

// Carries what rendering needs besides the tree. The two lookups take the index of a citation
// within its subgroup; bibliographies leave them empty, so they are tested before they are called.
// The pointers and whatever the lookups capture belong to the caller and must outlive the context.
struct RenderContext {
  Engine* engine = nullptr;
  Span span = Span::detached();
  Lookup supplement;
  LinkLookup link;
  // The URL that failed its checks, so the error can name its field.
  std::string* bad_url = nullptr;
};

// Where a refused URL came from: a bibliography file can be large.
std::string url_hint(const RenderContext& ctx, std::string_view key) {
  // Searching backwards from position 0 matches only at the start, so this is a prefix test. The
  // prefix has 16 characters and `show_child` stores up to 32, so the cut does not affect the
  // answer. An empty URL counts as the `URL` field.
  bool doi = ctx.bad_url && ctx.bad_url->rfind("https://doi.org/", 0) == 0;
  return fmt::format("the URL is in the `{}` field of the entry `{}`", doi ? "DOI" : "URL", key);
}

using Rendered = diag::Result<Content, std::string>;

// The wrappers nest in a fixed order: italic innermost, then small caps, weight, underline and
// vertical position. Bold italic superscript becomes super(strong(emph(text))). Where the span is
// carried over, it is read before the content is moved away.
Content with_formatting(Content c, const csl::Formatting& f) {
  if (f.font_style == csl::FontStyle::Italic) {
    Span s = c.span();
    EmphElem e;
    e.body = std::move(c);
    c = std::move(e).pack().spanned(s);
  }
  if (f.font_variant == csl::FontVariant::SmallCaps) {
    text::SmallcapsElem e;
    e.body = std::move(c);
    c = std::move(e).pack();
  }
  if (f.font_weight == csl::FontWeight::Bold) {
    Span s = c.span();
    StrongElem e;
    e.body = std::move(c);
    c = std::move(e).pack().spanned(s);
  } else if (f.font_weight == csl::FontWeight::Light) {
    CslLightElem e;
    e.body = std::move(c);
    c = std::move(e).pack();
  }
  if (f.text_decoration == csl::TextDecoration::Underline) {
    Span s = c.span();
    text::UnderlineElem e;
    e.body = std::move(c);
    c = std::move(e).pack().spanned(s);
  }
  if (f.vertical_align == csl::VerticalAlign::Sup) {
    Span s = c.span();
    text::SuperElem e;
    e.body = std::move(c);
    // The raised text is joined to a spacing element in front of it, so the result is a sequence
    // and no longer a single `SuperElem`. The subscript branch does the same.
    c = content::add(layout::HElem::hole(), std::move(e).pack().spanned(s));
  } else if (f.vertical_align == csl::VerticalAlign::Sub) {
    Span s = c.span();
    text::SubElem e;
    e.body = std::move(c);
    c = content::add(layout::HElem::hole(), std::move(e).pack().spanned(s));
  }
  return c;
}

// These are the code points with the Unicode White_Space property. No-break spaces such as U+00A0
// and U+202F are included, the zero-width space U+200B is not.
bool is_unicode_space(char32_t c) {
  return c == 0x20 || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Drops leading white space, decoding UTF-8 as it goes.
std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length of the sequence. For a no-break space, bytes C2 A0: C2 >> 5
    // is 6, so the length is 2, the payload bits are 2, and (2 << 6) | 0x20 gives U+00A0, which is
    // dropped as two bytes.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    // A sequence cut off by the end of the text stops the trimming, which keeps the reads of the
    // following bytes within bounds.
    if (i + len > s.size()) break;
    char32_t c = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    if (!is_unicode_space(c)) break;
    i += len;
  }
  return s.substr(i);
}

// The span is attached before the formatting because `with_formatting` copies it from the inner
// content to several of its wrappers.
Content formatted(Span span, const csl::FormattedText& t, bool trim) {
  std::string_view s = trim ? trim_start(t.text) : std::string_view(t.text);
  return with_formatting(text::TextElem::packed(s).spanned(span), t.formatting);
}

// Bibliography data never runs code: math pieces may use only math markup
// and the names of the math module, with their fields (a symbol's
// modifiers, as in `arrow.r`). Those names reach nothing beyond math:
// `std` and the global scope are not among them.
bool math_is_inert(const lanyx_syntax::SyntaxNode& node, const foundations::Scope& math) {
  using lanyx_syntax::SyntaxKind;
  switch (node.kind()) {
    // These kinds refuse the piece wherever they occur in the tree, since the recursion below
    // passes a single false up to the root.
    case SyntaxKind::Hash:
    case SyntaxKind::FieldAccess:
    case SyntaxKind::Ident:
      return false;
    case SyntaxKind::MathIdent:
      return math.get(node.leaf_text()) != nullptr;
    case SyntaxKind::MathFieldAccess: {
      // Only the innermost target is looked up; the rest are field names.
      const lanyx_syntax::SyntaxNode* target = &node;
      // For `a.b.c` the outer access holds `a.b` as its first child, so two steps lead to `a`.
      // Returning from this case also skips the general child walk, which would look up `b` and
      // `c` as names of the math module.
      while (target->kind() == SyntaxKind::MathFieldAccess && !target->children().empty())
        target = target->children().begin();
      return target->kind() == SyntaxKind::MathIdent && math.get(target->leaf_text()) != nullptr;
    }
    default:
      break;
  }
  // Other nodes are as good as their children, and one without children passes.
  for (const auto& child : node.children()) {
    if (!math_is_inert(child, math)) return false;
  }
  return true;
}

Content show_math(const RenderContext& ctx, const std::string& markup) {
  // The raw markup is prepared first because four cases end in it: no evaluation routine, a syntax
  // error, markup that is not inert, and a failed evaluation. Math therefore cannot make a
  // citation fail, and this function returns plain content, not a `Rendered`.
  Content fallback = text::TextElem::packed(std::string_view(markup)).spanned(ctx.span);
  Engine& outer = *ctx.engine;
  if (!outer.routines().eval_string) return fallback;
  const lanyx_library::Library& library = **outer.library;
  lanyx_syntax::SyntaxNode tree = lanyx_syntax::parse_math(markup);
  if (tree.erroneous() || !math_is_inert(tree, library.math.scope())) return fallback;
  // A fresh sink drops the evaluation's warnings; no introspection is seen.
  Sink sink;
  Traced traced;
  // The inner engine shares the world and the library but gets an empty introspector and a new
  // route. `sink` and `traced` are declared before it because it tracks them and they must live
  // longer.
  Engine engine(outer.world, *outer.library, TrackedIntrospector(introspection::EmptyIntrospector::instance()),
                TrackedTraced(traced), TrackedSink(sink), Route());
  auto value = outer.routines().eval_string(engine, markup, routines::SpanMode::uniform(ctx.span),
                                            lanyx_syntax::SyntaxMode::Math, foundations::scope::Scope());
  if (!value) return fallback;
  return std::move(*value).display();
}

// Refuses control characters, the space and DEL. Bytes from 0x80 up pass, so an address with UTF-8
// letters still becomes a link.
bool url_char_ok(unsigned char c) { return c > 0x20 && c != 0x7f; }

// Only web and mail links become links; any other scheme is shown as text.
bool url_linkable(std::string_view url) {
  // Everything before the first colon counts as the scheme and is compared in lower case, so
  // `HTTPS:` is accepted. Without a colon there is no scheme and hence no link.
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "mailto") return false;
  for (char c : url) {
    if (!url_char_ok(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool in_url_set(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(char(c)) != std::string_view::npos;
}

// A DOI link percent-encodes what URLs do not carry.
std::string encode_doi_url(std::string_view url) {
  constexpr std::string_view kDoi = "https://doi.org/";
  // Other addresses come back unchanged. The prefix itself is copied as it stands and only the
  // rest is encoded.
  if (url.substr(0, kDoi.size()) != kDoi) return std::string(url);
  std::string out(kDoi);
  for (char ch : url.substr(kDoi.size())) {
    auto c = static_cast<unsigned char>(ch);
    // The percent sign is in the URL set but is encoded here, because the DOI is taken as plain
    // text: `10.1/a<b>%` becomes `10.1/a%3Cb%3E%25`.
    if (in_url_set(c) && c != '%') {
      out += ch;
    } else {
      out += fmt::format("%{:02X}", unsigned(c));
    }
  }
  return out;
}

// Declared ahead because the two functions call each other: a child may be an element with
// children of its own.
Rendered show_children(const RenderContext& ctx, const std::vector<csl::ElemChild>& children,
                       std::optional<Content>* prefix, bool trim);

// Turns one node of the processor's tree into content, with a message as the error. `prefix` is an
// output: where it is not null, left-margin material is moved there and leaves empty content in
// its place.
Rendered show_child(const RenderContext& ctx, const csl::ElemChild& child, std::optional<Content>* prefix, bool trim) {
  if (const auto* t = std::get_if<csl::FormattedText>(&child.value)) return formatted(ctx.span, *t, trim);
  if (const auto* e = std::get_if<csl::Element>(&child.value)) {
    // Children of a block or an indent get no prefix slot, so a left-margin part inside a box
    // stays in the box. Elements without a box hand the slot on to their children.
    bool boxed = e->display == csl::Display::Block || e->display == csl::Display::Indent;
    auto inner = show_children(ctx, e->children, boxed ? nullptr : prefix, false);
    if (!inner) return inner;
    Content c = std::move(*inner);
    if (e->display == csl::Display::Block) {
      c = layout::BlockElem::packed(std::move(c));
    } else if (e->display == csl::Display::Indent) {
      c = CslIndentElem::pack(std::move(c));
    } else if (e->display == csl::Display::LeftMargin && prefix) {
      // The slot may already hold the entry's first field, so the new part is appended and does
      // not replace it. Returning here also skips the note and link handling below.
      if (!*prefix) *prefix = Content();
      **prefix = content::add(std::move(**prefix), std::move(c));
      return Content();
    }
    c.set_span_if_detached(ctx.span);
    // The rest of a prose citation in a note style goes in a note of its own.
    if (e->meta && e->meta->kind == csl::MetaTag::Note) {
      FootnoteElem note;
      note.body = FootnoteBody{std::move(c)};
      return std::move(note).pack().spanned(ctx.span);
    }
    if (e->meta && e->meta->kind == csl::MetaTag::Entry && ctx.link) {
      // A link appears only when the lookup knows a place for the entry; otherwise the text stays
      // plain. The alternative text is taken before the content is moved into the link.
      if (auto loc = ctx.link(e->meta->index)) {
        std::string alt = content::plain_text(c);
        c = Content::make(DirectLinkElem{*loc, std::move(c), lanyx_utils::Str(alt)});
      }
    }
    return c;
  }
  if (const auto* m = std::get_if<csl::MathPiece>(&child.value)) return show_math(ctx, m->markup);
  if (const auto* l = std::get_if<csl::Link>(&child.value)) {
    // The length is checked on the URL as given, before encoding can make it longer. The first 32
    // bytes are kept so that `url_hint` can tell a DOI from another URL.
    if (l->url.empty() || l->url.size() > 8000) {
      if (ctx.bad_url) *ctx.bad_url = l->url.substr(0, 32);
      return diag::fail_message(l->url.empty() ? "URL must not be empty" : "URL is too long");
    }
    Content body = formatted(ctx.span, l->text, false);
    std::string url = encode_doi_url(l->url);
    // An address that does not qualify is no error: its formatted text is shown without a link.
    if (!url_linkable(url)) return body;
    LinkElem link;
    link.dest = LinkTarget{Destination{lanyx_utils::Str(url)}};
    link.body = std::move(body);
    return std::move(link).pack().spanned(ctx.span);
  }
  // The last alternative is fetched without a test, and `std::get` throws if the variant holds
  // something else. A new kind of child needs its own branch above this line.
  const auto& p = std::get<csl::Placeholder>(child.value);
  // The processor leaves a placeholder where a supplement belongs, with the index of its citation.
  // Without a supplement the place is filled with empty content.
  std::optional<Content> given = ctx.supplement ? ctx.supplement(p.index) : std::nullopt;
  return with_formatting(given ? std::move(*given) : Content(), p.formatting);
}

Rendered show_children(const RenderContext& ctx, const std::vector<csl::ElemChild>& children,
                       std::optional<Content>* prefix, bool trim) {
  std::vector<Content> out;
  out.reserve(children.size());
  bool first = true;
  for (const auto& child : children) {
    // Only the first child is trimmed, and only if it is text itself: `show_child` does not pass
    // trimming on to nested elements. The first error ends the loop and drops what was rendered so
    // far.
    auto c = show_child(ctx, child, prefix, first && trim);
    if (!c) return c;
    out.push_back(std::move(*c));
    first = false;
  }
  return content::sequence(std::move(out));
}

// ---- Generation.

using Slot = size_t;  // the position of a bibliography among all of them

// A run of neighbouring citations of one group that go to the same bibliography. It is sent to the
// processor as one request, so its position in `BibSlot::subgroups` is also the position of its
// output.
struct Subgroup {
  Content group;
  std::optional<StyleValue> style;  // none: the bibliography's
  std::vector<Content> citations;   // CiteElem contents
};

struct BibSlot {
  Content element;
  std::vector<Subgroup> subgroups;
};

// Names a subgroup by bibliography and index, or carries content that stands between two
// subgroups. An index stays valid while the subgroup lists grow, which a pointer would not.
struct GroupPart {
  bool is_subgroup = true;
  Slot bib = 0;
  size_t index = 0;
  Content other;
};

// Holds either the parts or the errors. One citation that cannot be assigned thus replaces the
// whole group with its errors.
struct Prepared {
  Content group;
  std::variant<std::vector<GroupPart>, diag::Diagnostics> parts;
};

const BibliographyElem& bib_of(const BibSlot& s) { return s.element.payload<BibliographyElem>(); }
const CiteElem& cite_of(const Content& c) { return c.payload<CiteElem>(); }

std::string key_text(Label key) { return std::string(key.resolve().as_str()); }

// As in the other getters here, the style chain passed is empty. The answer comes from the
// element's own field or its default, and style rules around the element have no influence at this
// point.
bool target_is_auto(const BibSlot& s) { return bib_of(s).get_target(StyleChain()).is_auto(); }
bool holds(const BibSlot& s, Label key) { return bib_of(s).sources.derived.has(key); }

StyleValue bib_style(const BibSlot& s) { return bib_of(s).get_style(StyleChain()); }

std::string bib_locale(const BibSlot& s) {
  const auto& e = bib_of(s);
  text::Lang lang = e.lang.local() ? *e.lang.local() : text::Lang::english();
  std::optional<text::Region> region = e.region.local() ? *e.region.local() : std::nullopt;
  return locale(lang, region);
}

std::string cite_locale(const CiteElem& c) {
  text::Lang lang = c.lang.local() ? *c.lang.local() : text::Lang::english();
  std::optional<text::Region> region = c.region.local() ? *c.region.local() : std::nullopt;
  return locale(lang, region);
}

// No value means that the citation is hidden: it is still sent to the processor, marked as hidden,
// but shows nothing.
std::optional<CitationForm> form_of(const CiteElem& c) { return c.get_form(StyleChain()); }

// Exactly one of the two is set, which is why the caller may read `error` as soon as `slot` is
// empty.
struct Assigned {
  std::optional<Slot> slot;
  std::optional<diag::SourceDiagnostic> error;
};

// A selector that claims the citation decides first. Otherwise the automatic bibliographies are
// searched, from the next one after the citation to the last, then backwards from the nearest one
// before it. With three bibliographies and `before` at 1 the order is 1, 2, 0.
Assigned assign(const std::vector<BibSlot>& slots,
                const std::unordered_map<lanyx_utils::u128, Slot, lanyx_utils::U128Hash>& targets,
                const Content& citation, size_t before) {
  Label key = cite_of(citation).key.label;
  Span span = citation.span();
  if (auto loc = citation.location()) {
    auto it = targets.find(loc->hash);
    if (it != targets.end()) {
      // A claimed citation is bound to its bibliography. If the key is missing there, the result
      // is an error even when another bibliography has it.
      if (holds(slots[it->second], key)) return {it->second, std::nullopt};
      auto d = diag::SourceDiagnostic::error(span,
                                             fmt::format("key `{}` does not exist in the bibliography", key_text(key)));
      d.spanned_hint("the citation was assigned to this bibliography", slots[it->second].element.span());
      return {std::nullopt, std::move(d)};
    }
  }
  for (size_t i = before; i < slots.size(); ++i) {
    if (target_is_auto(slots[i]) && holds(slots[i], key)) return {i, std::nullopt};
  }
  // The test decrements as it compares, which suits an unsigned index: from 2 it visits 1 and 0,
  // and from 0 it does not run.
  for (size_t i = before; i-- > 0;) {
    if (target_is_auto(slots[i]) && holds(slots[i], key)) return {i, std::nullopt};
  }
  if (slots.empty()) {
    return {std::nullopt, diag::SourceDiagnostic::error(span, "the document does not contain a bibliography")};
  }
  // The loops above have tried every automatic bibliography, so one that holds the key here must
  // have a selector of its own that did not claim this citation.
  for (const auto& s : slots) {
    if (holds(s, key)) {
      auto d = diag::SourceDiagnostic::error(span, "citation is not covered by any bibliography");
      d.spanned_hint(fmt::format("a bibliography containing the key `{}` exists, but its `target` excludes "
                                 "this citation",
                                 key_text(key)),
                     s.element.span());
      return {std::nullopt, std::move(d)};
    }
  }
  std::string where = slots.size() == 1 ? "the bibliography" : "any bibliography";
  return {std::nullopt, diag::SourceDiagnostic::error(
                            span, fmt::format("citation key `{}` is not present in {}", key_text(key), where))};
}

// The run must not be empty, since its first citation is read. The returned part refers to the
// subgroup just appended.
GroupPart save_subgroup(std::vector<BibSlot>& slots, Slot bib, const Content& group, std::vector<Content> run) {
  // Only the first citation's style counts for the whole run.
  auto style = cite_of(run.front()).get_style(StyleChain());
  Subgroup sub;
  sub.group = group;
  // An auto style stays empty here and is filled with the bibliography's style before the
  // processor runs.
  if (!style.is_auto()) sub.style = style.custom_value();
  sub.citations = std::move(run);
  slots[bib].subgroups.push_back(std::move(sub));
  return GroupPart{true, bib, slots[bib].subgroups.size() - 1, Content()};
}

// A style as a warning names it: a built-in style by its name, a style file
// by its title.
std::string style_label(const StyleValue& style) {
  if (style.source.is_named()) return fmt::format("\"{}\"", style.source.named().style.names().front());
  const std::string& title = style.derived.style().title();
  // The fallback is worded to fit the warning, which then reads "in the style of the style file".
  return title.empty() ? std::string("of the style file") : fmt::format("\"{}\"", title);
}

// Both a hidden and a normal citation give no purpose. The request tells them apart through
// `hidden`, which is set separately.
std::optional<csl::Purpose> purpose_of(std::optional<CitationForm> form) {
  if (!form) return std::nullopt;
  switch (*form) {
    case CitationForm::Normal:
      return std::nullopt;
    case CitationForm::Prose:
      return csl::Purpose::Prose;
    case CitationForm::Full:
      return csl::Purpose::Full;
    case CitationForm::Author:
      return csl::Purpose::Author;
    case CitationForm::Year:
      return csl::Purpose::Year;
  }
  return std::nullopt;
}

// Every citation's realization asks for the works with the same list of
// elements: the list's answer hash is kept (for the tracked query that gave
// it too), where hashing each element on every call would cost the square
// of the document's citations.
struct ElementsKey {
  ContentList elements;
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(introspection::answer_hash(elements));
  }
};

// Works in passes that build on each other: collect bibliographies and their claims, split groups
// into subgroups, run the processor once per bibliography, record where entries will stand, then
// render. Errors that belong to one bibliography or group are stored under its location, so the
// others still get their result.
std::shared_ptr<const Works> generate_impl(const ElementsKey& key, Engine& engine) {
  auto timing = lanyx_timing::scope("generate works");
  GenerationClock clock;
  std::vector<BibSlot> slots;
  std::unordered_map<lanyx_utils::u128, Slot, lanyx_utils::U128Hash> targets;

  // Bibliography slots, and the citations their selectors claim.
  for (const Content& c : key.elements) {
    if (!c.is<BibliographyElem>()) continue;
    Slot index = slots.size();
    slots.push_back(BibSlot{c, {}});
    auto target = c.payload<BibliographyElem>().get_target(StyleChain());
    if (target.is_auto()) continue;
    auto found = introspection::introspect(
        engine, introspection::QueryIntrospection{{target.custom_value().selector, c.span()}});
    for (const Content& m : found) {
      // `emplace` keeps the first claim, so a citation matched by the selectors of two
      // bibliographies goes to the one earlier in the list.
      if (auto loc = m.location()) targets.emplace(loc->hash, index);
    }
  }

  // Assignment and subgroups.
  std::vector<Prepared> prepared;
  std::unordered_map<lanyx_utils::u128, size_t, lanyx_utils::U128Hash> prepared_at;
  // The number of bibliographies passed so far, which is also the index of the next one. `assign`
  // starts its search there.
  size_t before = 0;
  for (const Content& c : key.elements) {
    if (c.is<BibliographyElem>()) {
      ++before;
      continue;
    }
    if (!c.is<CiteGroup>()) continue;
    std::vector<GroupPart> parts;
    diag::Diagnostics errors;
    std::optional<Slot> open;
    std::vector<Content> run, between;
    for (const Content& child : c.payload<CiteGroup>().children) {
      if (!child.is<CiteElem>()) {
        // Content between citations is held back until the next citation is assigned. If that goes
        // to the same bibliography, the content is dropped; if it starts a new subgroup, the
        // content is shown between the two. Content before the first or after the last citation is
        // dropped.
        between.push_back(child);
        continue;
      }
      Assigned a = assign(slots, targets, child, before);
      if (!a.slot) {
        // The loop goes on after an error, so all bad keys of a group are reported together.
        errors.push_back(std::move(*a.error));
        continue;
      }
      if (open && *open == *a.slot) {
        run.push_back(child);
      } else {
        if (open) {
          parts.push_back(save_subgroup(slots, *open, c, std::move(run)));
          for (auto& b : between) parts.push_back(GroupPart{false, 0, 0, b});
        }
        run = {child};
        open = a.slot;
      }
      between.clear();
    }
    if (open) parts.push_back(save_subgroup(slots, *open, c, std::move(run)));
    Prepared p{c, {}};
    if (errors.empty()) {
      p.parts = std::move(parts);
    } else {
      p.parts = std::move(errors);
    }
    // A later group at the same location replaces an earlier one.
    auto loc = c.location();
    auto [same, fresh] = prepared_at.emplace(loc ? loc->hash : 0, prepared.size());
    // The replacement takes the earlier group's position in the list, so the order of the other
    // groups does not change.
    if (!fresh) {
      prepared[same->second] = std::move(p);
    } else {
      prepared.push_back(std::move(p));
    }
  }

  // Numbering groups: none, the auto group (empty name) or a named group.
  std::unordered_map<std::string, size_t> numbering;
  std::vector<std::optional<std::string>> group_of(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    auto g = bib_of(slots[i]).get_group(StyleChain());
    if (!g) continue;
    // The equals sign keeps named groups apart from the automatic one, whose key is the empty
    // string: even a group with an empty name gets the key "=".
    group_of[i] = g->is_auto() ? std::string() : "=" + std::string(g->custom_value().view());
    numbering.emplace(*group_of[i], 0);
  }

  // One processor run per bibliography.
  const auto& locales = csl::builtin_locales();
  std::vector<csl::RunOutput> outputs;
  std::vector<StyleValue> styles;
  // All styles are stored before the runs begin. The requests hold pointers into this vector, and
  // growing it later could move its elements.
  for (size_t i = 0; i < slots.size(); ++i) styles.push_back(bib_style(slots[i]));
  for (size_t i = 0; i < slots.size(); ++i) {
    BibSlot& slot = slots[i];
    for (auto& sub : slot.subgroups) {
      if (!sub.style) sub.style = styles[i];
    }
    // Bibliographies in one numbering group continue from each other, so they have to run in
    // order. If the first lists 12 numbered entries, the next driver starts with 12; one without a
    // group starts with 0.
    csl::Driver driver(group_of[i] ? numbering[*group_of[i]] : 0);
    const auto& bib = bib_of(slot).sources.derived;
    for (const auto& sub : slot.subgroups) {
      csl::CitationRequest request;
      for (const Content& citation : sub.citations) {
        const CiteElem& e = cite_of(citation);
        csl::CitationItem item;
        item.entry = bib.get(e.key.label);
        auto form = form_of(e);
        item.hidden = !form;
        item.purpose = purpose_of(form);
        if (auto supplement = e.get_supplement(StyleChain())) {
          csl::Locator locator;
          locator.type = "custom";
          // The processor gets only a hash of the supplement, enough to tell whether two are
          // equal. The content itself is put in later, where the output has a placeholder.
          locator.identity = lanyx_utils::hash::hash128(*supplement);
          item.locator = std::move(locator);
        }
        request.items.push_back(std::move(item));
      }
      request.style = &sub.style->derived.style();
      request.locale = cite_locale(cite_of(sub.citations.front()));
      request.locales = locales;
      driver.citation(std::move(request));
    }
    // A full bibliography lists uncited entries too, so each entry is sent as a hidden citation of
    // its own. These requests must follow the real ones, or a subgroup's index would no longer
    // match its output.
    if (bib_of(slot).get_full(StyleChain())) {
      for (const auto& entry : bib.entries()) {
        csl::CitationRequest request;
        csl::CitationItem item;
        item.entry = &entry.second;
        item.hidden = true;
        request.items.push_back(std::move(item));
        request.style = &styles[i].derived.style();
        request.locale = bib_locale(slot);
        request.locales = locales;
        driver.citation(std::move(request));
      }
    }
    csl::BibliographyRequest request{&styles[i].derived.style(), bib_locale(slot), locales};
    // A bibliography that lists nothing (an attempt before any citation is
    // known) needs no run.
    if (driver.has_requests()) ++g_processor_runs;
    // The output is stored even when there was nothing to cite, so `outputs` keeps the same
    // indices as `slots`.
    outputs.push_back(driver.finish(request));
    const auto& out = outputs.back();
    if (group_of[i] && out.bibliography) {
      // The group's count moves on only if a citation number shows up in the list or in a
      // citation. With a style that prints no numbers, the next bibliography starts from the same
      // count.
      bool numbered = false;
      for (const auto& item : out.bibliography->items) {
        if (item.first_field) {
          numbered = numbered || csl::has_meta({*item.first_field}, csl::MetaTag::CitationNumber);
        }
        numbered = numbered || csl::has_meta(item.content, csl::MetaTag::CitationNumber);
      }
      for (const auto& cit : out.citations)
        numbered = numbered || csl::has_meta(cit.children, csl::MetaTag::CitationNumber);
      if (numbered) numbering[*group_of[i]] += out.bibliography->items.size();
    }
  }

  auto works = std::make_shared<Works>();

  // Entry locations, which both the bibliographies and the citations use.
  std::unordered_map<std::string, Location> entry_locations;
  // The slot is part of the key because two bibliographies may hold the same entry: `0:smith` and
  // `1:smith` have separate places.
  auto entry_key = [](Slot s, std::string_view k) { return std::to_string(s) + ":" + std::string(k); };
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!outputs[i].bibliography) continue;
    Location base = *slots[i].element.location();
    const auto& items = outputs[i].bibliography->items;
    // Entry n gets variant n + 1 of the bibliography's location. The rendered entries below use
    // the same formula, and a citation's link finds its target only while both agree.
    for (size_t n = 0; n < items.size(); ++n) entry_locations[entry_key(i, items[n].key)] = base.variant(n + 1);
  }

  // Bibliographies.
  for (size_t i = 0; i < slots.size(); ++i) {
    const BibSlot& slot = slots[i];
    Span span = slot.element.span();
    Location loc = *slot.element.location();
    // The style produced no list. The error is stored in place of the result and surfaces when
    // `Works::bibliography` is asked for this location.
    if (!outputs[i].bibliography) {
      works->bibliographies[loc.hash] =
          diag::Diagnostics{diag::SourceDiagnostic::error(span, style_unsuitable(styles[i].source))};
      continue;
    }
    std::unordered_map<std::string, Location> first_citations;
    for (const auto& sub : slot.subgroups) {
      for (const Content& c : sub.citations) {
        // `emplace` keeps the first citation found for each key, and the entry's prefix will link
        // back to that one.
        if (auto l = c.location()) first_citations.emplace(key_text(cite_of(c).key.label), *l);
      }
    }
    RenderContext ctx{&engine, span, nullptr, nullptr};
    std::string bad_url;
    ctx.bad_url = &bad_url;
    RenderedBibliography rendered;
    rendered.hanging_indent = outputs[i].bibliography->hanging_indent;
    std::optional<std::string> failure;
    std::string failed_key;
    const auto& items = outputs[i].bibliography->items;
    for (size_t n = 0; n < items.size() && !failure; ++n) {
      const auto& item = items[n];
      // The prefix can come from the style's first field, from left-margin parts found in the
      // content, or from both in that order.
      std::optional<Content> prefix;
      if (item.first_field) {
        auto p = show_child(ctx, *item.first_field, nullptr, false);
        if (!p) {
          failure = p.error();
          failed_key = item.key;
          break;
        }
        prefix = std::move(*p);
      }
      auto body = show_children(ctx, item.content, &prefix, false);
      if (!body) {
        failure = body.error();
        failed_key = item.key;
        break;
      }
      if (prefix) {
        auto first = first_citations.find(item.key);
        // An entry listed only because the bibliography is full has no citation to link to, so its
        // prefix stays plain.
        if (first != first_citations.end()) {
          Content p = std::move(*prefix).spanned(span);
          std::string alt = content::plain_text(p);
          prefix = Content::make(DirectLinkElem{first->second, std::move(p), lanyx_utils::Str(alt)});
        }
      }
      rendered.entries.push_back(RenderedEntry{loc.variant(n + 1), std::move(prefix), std::move(*body)});
    }
    // One failed entry replaces the whole bibliography with an error that names the entry and the
    // field of the URL.
    if (failure) {
      auto d = diag::SourceDiagnostic::error(span, *failure);
      d.hint(url_hint(ctx, failed_key));
      works->bibliographies[loc.hash] = diag::Diagnostics{std::move(d)};
    } else {
      works->bibliographies[loc.hash] = std::move(rendered);
    }
  }

  // Citation groups.
  for (const Prepared& p : prepared) {
    Location loc = *p.group.location();
    if (const auto* errors = std::get_if<diag::Diagnostics>(&p.parts)) {
      works->citations[loc.hash] = *errors;
      continue;
    }
    std::vector<Content> shown;
    diag::Diagnostics warnings;
    std::optional<diag::SourceDiagnostic> failure;
    for (const GroupPart& part : std::get<std::vector<GroupPart>>(p.parts)) {
      if (!part.is_subgroup) {
        shown.push_back(part.other);
        continue;
      }
      const Subgroup& sub = slots[part.bib].subgroups[part.index];
      const auto& rendered = outputs[part.bib].citations[part.index];
      bool all_none = std::all_of(sub.citations.begin(), sub.citations.end(),
                                  [](const Content& c) { return !form_of(cite_of(c)); });
      // The citations were still processed and their entries can be listed, but nothing is shown
      // at this place. If only some are hidden, the subgroup is rendered as usual.
      if (all_none) continue;
      Span span = Span::detached();
      for (const Content& c : sub.citations) {
        if (!c.span().is_detached()) {
          span = c.span();
          break;
        }
      }
      // The lookups capture the subgroup and the loop's part by reference, so the context must not
      // be kept beyond this iteration.
      RenderContext ctx{&engine, span,
                        [&sub](size_t i) -> std::optional<Content> {
                          if (i >= sub.citations.size()) return std::nullopt;
                          return cite_of(sub.citations[i]).get_supplement(StyleChain());
                        },
                        [&](size_t i) -> std::optional<Location> {
                          if (i >= sub.citations.size()) return std::nullopt;
                          auto it =
                              entry_locations.find(entry_key(part.bib, key_text(cite_of(sub.citations[i]).key.label)));
                          if (it == entry_locations.end()) return std::nullopt;
                          return it->second;
                        }};
      std::string bad_url;
      ctx.bad_url = &bad_url;
      // No prefix slot is given, so left-margin parts stay in the text. White space at the start
      // of the citation is trimmed.
      auto c = show_children(ctx, rendered.children, nullptr, true);
      if (!c) {
        failure = diag::SourceDiagnostic::error(span, c.error());
        failure->hint(url_hint(ctx, key_text(cite_of(sub.citations.front()).key.label)));
        break;
      }
      // A cite the style renders as nothing for its entry shows the
      // entry's title instead; the writer is told where and why.
      for (size_t i : rendered.fallbacks) {
        if (i >= sub.citations.size()) continue;
        const Content& cite = sub.citations[i];
        Span at = cite.span().is_detached() ? span : cite.span();
        auto w = diag::SourceDiagnostic::warning(
            at, fmt::format("the citation of `{}` shows nothing of its entry in the style {}",
                            key_text(cite_of(cite).key.label), style_label(*sub.style)));
        w.hint("the entry's title is shown in its place");
        warnings.push_back(std::move(w));
      }
      // One citation in a prose, full, author or year form keeps the whole subgroup in the running
      // text. In a note style, the part that belongs in a note is then set apart by `show_child`.
      bool inline_form = std::any_of(sub.citations.begin(), sub.citations.end(), [](const Content& x) {
        auto f = form_of(cite_of(x));
        return f && *f != CitationForm::Normal;
      });
      if (sub.style->derived.style().is_note_style() && !inline_form) {
        FootnoteElem note;
        note.body = FootnoteBody{std::move(*c)};
        shown.push_back(std::move(note).pack());
      } else {
        shown.push_back(std::move(*c));
      }
    }
    if (failure) {
      works->citations[loc.hash] = diag::Diagnostics{std::move(*failure)};
    } else {
      works->citations[loc.hash] = content::sequence(std::move(shown));
      // Warnings are kept only for groups that rendered; after a failure the error stands alone.
      if (!warnings.empty()) works->citation_warnings[loc.hash] = std::move(warnings);
    }
  }
  return works;
}

// One query fetches both kinds, so that they come back in a single list. Counting the
// bibliographies ahead of a group depends on this.
Selector works_selector() {
  return Selector::or_({Selector::elem(BibliographyElem::VTABLE), Selector::elem(CiteGroup::VTABLE)});
}

diag::Diagnostics not_located(Span span, std::string_view what) {
  auto d = diag::SourceDiagnostic::error(span, fmt::format("{} could not be located", what));
  d.with_hints({fmt::format("this {} is not stably present in the document", what),
                "this can be caused by measurement or introspection"});
  return {std::move(d)};
}

}  // namespace

size_t processor_runs() { return g_processor_runs.load(); }
double generation_seconds() { return double(g_generation_nanos.load()) / 1e9; }

// Joins language and region with a hyphen, as in `de-AT`; without a region the language stands
// alone.
std::string locale(const text::Lang& lang, const std::optional<text::Region>& region) {
  std::string out(lang.as_str());
  if (region) out += "-" + std::string(region->as_str());
  return out;
}

ContentList BibliographyIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  return introspection::tracked::query(i, works_selector());
}

diag::SourceDiagnostic BibliographyIntrospection::diagnose(const introspection::History<Output>&) const {
  return diag::SourceDiagnostic::warning(span, "citations and bibliographies did not stabilize");
}

std::string BibliographyIntrospection::debug() const {
  return fmt::format("BibliographyIntrospection({})", span.raw());
}

diag::SourceResult<std::shared_ptr<const Works>> Works::generate(Engine& engine, Span span) {
  // The span serves only the introspection and its warning and is not part of the key. Calls from
  // different places with the same elements therefore share one cached result.
  ElementsKey key{introspection::introspect(engine, BibliographyIntrospection{span})};
  static introspection::EngineCache<std::shared_ptr<const Works>, ElementsKey> cache("Works::generate");
  return introspection::memoised(cache, &generate_impl, key, engine, introspection::engine_introspector(engine));
}

// The returned pointer leads into this object, so the caller must hold on to the `Works` while
// using it.
diag::SourceResult<const RenderedBibliography*> Works::bibliography(Location loc, Span span) const {
  auto it = bibliographies.find(loc.hash);
  if (it == bibliographies.end()) return diag::fail(not_located(span, "bibliography"));
  if (const auto* errors = std::get_if<diag::Diagnostics>(&it->second)) return diag::fail(*errors);
  return &std::get<RenderedBibliography>(it->second);
}

diag::SourceResult<Content> Works::citation(Location loc, Span span) const {
  auto it = citations.find(loc.hash);
  if (it == citations.end()) return diag::fail(not_located(span, "citation"));
  if (const auto* errors = std::get_if<diag::Diagnostics>(&it->second)) return diag::fail(*errors);
  return std::get<Content>(it->second);
}

}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::model::cite {

diag::SourceResult<foundations::Content> realize_group(const foundations::Content& group, Engine& engine) {
  auto loc = group.location();
  // Realization locates every group before showing it.
  if (!loc)
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(group.span(), "citation could not be located")});
  auto works = bibliography::Works::generate(engine, group.span());
  if (!works) return diag::fail(std::move(works).error());
  // Generation may be answered from the cache, so its warnings are kept as data and issued here,
  // on the engine that realizes the group.
  auto warned = (*works)->citation_warnings.find(loc->hash);
  if (warned != (*works)->citation_warnings.end())
    for (const auto& w : warned->second) engine.warn(w);
  return (*works)->citation(*loc, group.span());
}

}  // namespace lanyx_library::model::cite
