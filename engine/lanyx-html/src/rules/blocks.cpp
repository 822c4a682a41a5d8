// The rules of headings, figures and their captions, quotes, raw text and
// links.
#include <string>

#include "common.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_html::rules {

namespace diag = lanyx_library::diag;
namespace intro = lanyx_library::introspection;
namespace model = lanyx_library::model;
namespace tx = lanyx_library::text;

namespace {

// A span the break already has is kept; the given one only fills in for a detached one.
Content parbreak_at(lanyx_syntax::Span span) {
  Content brk = model::ParbreakElem::shared();
  brk.set_span_if_detached(span);
  return brk;
}

}  // namespace

// Collects the text before the first colon, lowercased, and compares it as a whole. For example, "
// Java\tScript:x" with a real tab yields "javascript" and matches, while "javascripts:x" does not.
bool is_script_url(std::string_view url) {
  // Browsers skip leading spaces and control characters before the scheme
  // and ignore tabs and newlines inside it.
  size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  std::string scheme;
  for (; i < url.size() && url[i] != ':'; ++i) {
    char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // Neither name looked for is longer than ten characters, so a longer prefix cannot match.
    // Stopping here also keeps a long URL without a colon from being copied in full.
    if (scheme.size() > 16) return false;
    scheme += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  // Without a colon there is no scheme, as in a relative or empty URL.
  if (i == url.size()) return false;
  return scheme == "javascript" || scheme == "vbscript";
}

// Only reports; the callers leave the URL out themselves and still show the link or quote.
void warn_script_url(Engine& engine, lanyx_syntax::Span span) {
  engine.warn(diag::SourceDiagnostic::warning(span, "link with a script URL was ignored during HTML export"));
}

// Puts the resolved number and a space before the body if numbering is set, then picks the tag by
// level. The result is wrapped in a block in both the native and the ARIA form.
SourceResult<Content> heading_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& heading = elem.payload<model::HeadingElem>();
  Content body = heading.body;
  if (auto numbering = heading.get_numbering(styles)) {
    auto location = elem.location();
    // The counter is read at the heading's own place in the document, so a number cannot be worked
    // out without a location.
    if (!location) lanyx_utils::panic("a numbered heading was shown without a location");
    auto number = intro::counter_display_at(intro::Counter::of(model::HeadingElem::elem()), engine, *location, &styles,
                                            *numbering, elem.span());
    if (!number) return number;
    number->set_span_if_detached(elem.span());
    body = fnd::content::sequence({std::move(*number), tx::space::SpaceElem::shared(), std::move(body)});
  }
  uint64_t level = heading.resolve_level(styles);
  // Tags are shifted down by one: level 1 becomes h2 and level 5 becomes h6, so this rule never
  // emits h1. The table index relies on levels starting at 1.
  if (level <= 5) {
    static constexpr std::string_view kTags[] = {"h2", "h3", "h4", "h5", "h6"};
    return html_block(HtmlElem::make(tag(kTags[level - 1])).with_body(std::move(body)), elem.span());
  }
  // HTML has no deeper heading tags; the ARIA form is the closest there is.
  std::string aria = std::to_string(level + 1);
  // The same shift holds here: level 6 is announced as aria-level 7. The heading is still
  // exported, so this is a warning and not an error.
  engine.warn(
      diag::SourceDiagnostic::warning(elem.span(), "heading of level " + std::to_string(level) +
                                                       " was transformed to <div role=\"heading\" aria-level=\"" +
                                                       aria + "\">, which is not supported by all assistive technology")
          .with_hint("HTML only supports <h1> to <h6>, not <h" + aria + ">")
          .with_hint("you may want to restructure your document so that it doesn't contain deep headings"));
  return html_block(HtmlElem::make(tag("div"))
                        .with_attr(attr("role"), Str("heading"))
                        .with_attr(attr("aria-level"), Str(aria))
                        .with_body(std::move(body)),
                    elem.span());
}

// Builds the figure from its body, an optional caption before or after it, and a closing paragraph
// break.
SourceResult<Content> figure_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& figure = elem.payload<model::FigureElem>();
  std::vector<Content> parts{figure.body};
  if (auto caption = figure.get_caption(styles)) {
    const auto& c = caption->v;
    bool top = c.payload<model::FigureCaption>().get_position(styles) == lanyx_library::layout::OuterVAlignment::Top;
    // The body is the only part so far, so the caption lands at index 0 for a top position and at
    // index 1 for any other.
    parts.insert(top ? parts.begin() : parts.end(), c);
  }
  // Added after the caption is placed, so that the break stays last even when the caption is at
  // the bottom.
  parts.push_back(parbreak_at(elem.span()));
  return html_block(HtmlElem::make(tag("figure")).with_body(fnd::content::sequence(std::move(parts))), elem.span());
}

SourceResult<Content> figure_caption_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto realized = model::FigureCaption::realize(elem, engine, styles);
  if (!realized) return realized;
  return html_block(HtmlElem::make(tag("figcaption")).with_body(std::move(*realized)), elem.span());
}

// A block quote becomes a blockquote followed by its attribution; an inline quote stays plain
// content and gains at most a citation.
SourceResult<Content> quote_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& quote = elem.payload<model::QuoteElem>();
  bool block = quote.get_block(styles);
  Content content = quote.body;
  auto quotes = quote.get_quotes(styles);
  // On auto, only inline quotes get quotation marks, since the blockquote already sets a block one
  // apart. An explicit setting wins for both kinds.
  if (quotes.is_auto() ? !block : quotes.custom_value()) content = model::QuoteElem::quoted(std::move(content), styles);
  auto attribution = quote.get_attribution(styles);

  if (block) {
    HtmlElem bq = HtmlElem::make(tag("blockquote")).with_body(std::move(content));
    if (attribution) {
      // The cite attribute is set only if the attribution is itself a link element with a URL; a
      // link nested deeper in other content is not searched for.
      if (const auto* source = std::get_if<Content>(&attribution->v); source && source->is<model::LinkElem>()) {
        const auto& target = source->payload<model::LinkElem>().dest;
        if (const auto* dest = target.dest(); dest && dest->url()) {
          // The cite attribute is a URL too, so it follows the same rule as href in link_rule.
          if (is_script_url(dest->url()->view())) {
            warn_script_url(engine, elem.span());
          } else {
            bq = std::move(bq).with_attr(attr("cite"), *dest->url());
          }
        }
      }
    }
    std::vector<Content> parts{html_block(std::move(bq), elem.span())};
    if (attribution) {
      // The attribution follows the blockquote as a sibling rather than sitting inside it, and the
      // break ends its paragraph.
      parts.push_back(attribution->realize(elem.span()));
      parts.push_back(model::ParbreakElem::shared());
    }
    return fnd::content::sequence(std::move(parts));
  }

  if (attribution) {
    // Inline, a label turns into a citation after the quote, whereas an attribution given as
    // content adds nothing to the output.
    if (const auto* label = std::get_if<fnd::Label>(&attribution->v)) {
      auto cite = lanyx_library::model::cite::CiteElem::of(*label);
      content = fnd::content::sequence(
          {std::move(content), tx::space::SpaceElem::shared(), std::move(cite).pack().spanned(elem.span())});
    }
  }
  return content;
}

// Joins the lines with line breaks inside a code element, and wraps that in pre only for block raw
// text.
SourceResult<Content> raw_rule(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& raw = elem.payload<tx::RawElem>();
  std::vector<Content> parts;
  if (raw.lines.is_set()) {
    for (const Content& line : raw.lines.local()->v) {
      // Breaks go between lines only, so three lines give five parts and no break trails the last
      // one.
      if (!parts.empty()) parts.push_back(tx::linebreak::LinebreakElem::shared());
      parts.push_back(line);
    }
  }
  HtmlElem code = HtmlElem::make(tag("code"));
  if (auto lang = raw.get_lang(styles)) code = std::move(code).with_attr(attr("data-lang"), *lang);
  // The span is set here because inline raw text returns this element directly; html_block sets
  // the span of the outer pre.
  Content shown = std::move(code).with_body(fnd::content::sequence(std::move(parts))).pack().spanned(elem.span());
  if (!raw.get_block(styles)) return shown;
  return html_block(HtmlElem::make(tag("pre")).with_body(std::move(shown)), elem.span());
}

// Resolves the destination first, then derives href by its kind: URL, position or location. The
// body is shown in each case, and an a element without href is simply not clickable.
SourceResult<Content> link_rule(const Content& elem, Engine& engine, const StyleChain&) {
  const auto& link = elem.payload<model::LinkElem>();
  auto dest = link.dest.resolve_early(engine, elem.span());
  if (!dest) return diag::fail(std::move(dest).error());
  HtmlElem a = HtmlElem::make(tag("a"));
  if (const auto* url = dest->url()) {
    // A page made from this document must not run scripts its links carry.
    if (is_script_url(url->view())) {
      warn_script_url(engine, elem.span());
    } else {
      a = std::move(a).with_attr(attr("href"), *url);
    }
  } else if (dest->position()) {
    // A position on a page has no counterpart in HTML, so only the warning remains of it.
    engine.warn(diag::SourceDiagnostic::warning(elem.span(), "positional link was ignored during HTML export"));
  } else {
    // The link's own location is the starting point, since the address written is relative to
    // where the link stands.
    auto here = elem.location();
    if (!here) lanyx_utils::panic("a link to a location was shown without a location");
    auto resolved = model::EarlyLinkResolver{*here, elem.span()}.resolve(engine, *dest->location());
    // Resolver errors carry only a message, so the link's span is attached here; the URI
    // conversion below is handled alike.
    if (!resolved) return diag::fail(diag::at(elem.span(), diag::HintedString(resolved.error())));
    auto uri = resolved->into_relative_uri();
    if (!uri) return diag::fail(diag::at(elem.span(), diag::HintedString(uri.error())));
    a = std::move(a).with_attr(attr("href"), Str(*uri));
  }
  return std::move(a).with_body(link.body).pack();
}

}  // namespace lanyx_html::rules
