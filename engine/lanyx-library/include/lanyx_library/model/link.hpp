// Links: the `link` element and its targets, the internal elements that make
// any content linked, the alternative text of a destination, and the
// resolution of links between the documents of a bundle.
//
// `content::linked` wraps content in a link marker styled with the hidden
// current-destination property of `link`; layout reads that property and
// puts a link item over every frame laid out under it. Everything here is an
// immutable value; resolvers only read the introspector they are given.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/model/destination.hpp"
#include "lanyx_syntax/path.hpp"

namespace lanyx_library::introspection {
template <class O>
struct History;
}

namespace lanyx_library::model {

using foundations::Content;
using lanyx_syntax::Span;
using lanyx_utils::Str;

// A destination, or a label naming the element linked to.
struct LinkTarget {
  std::variant<Destination, foundations::Label> v;
  const Destination* dest() const { return std::get_if<Destination>(&v); }
  const foundations::Label* label() const { return std::get_if<foundations::Label>(&v); }
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    if (const auto* d = dest()) {
      d->hash_into(h);
    } else {
      lanyx_utils::hash::feed(h, *label());
    }
  }
  // A destination as is; a label looked up as the location of the one
  // element bearing it (the query's errors at `span`).
  diag::SourceResult<Destination> resolve_early(Engine& engine, Span span) const;
};
foundations::Value into_value(const Destination& d);
foundations::Value into_value(const LinkTarget& t);

#define LANYX_LINK_FIELDS(F, E)                                                      \
  F(E, REQUIRED, dest, "dest", LinkTarget, _, "The destination the link points to.") \
  F(E, REQUIRED, body, "body", Content, _, "The content that should become a link.")
struct LinkElem {
  LANYX_ELEMENT_PAYLOAD(LinkElem, LANYX_LINK_FIELDS)
  // The hidden property holding the destination in force for content below
  // it.
  static constexpr uint8_t kCurrent = 2;
  static std::optional<Destination> current_in(const foundations::StyleChain& styles);
};

// Marks content as linked; never built by scripts.
struct LinkMarker {
  Content body;
  std::optional<Str> alt;
  static const foundations::ContentVtable VTABLE;
};

// A link to a location that does not pass through `link` show rules (what
// references, footnotes and citations build).
struct DirectLinkElem {
  introspection::Location loc;
  Content body;
  std::optional<Str> alt;
  static const foundations::ContentVtable VTABLE;
};

// The body of a link without one: the URL without a leading "mailto:" or
// "tel:".
Content body_from_url(std::string_view url);

enum class UrlContactScheme : uint8_t { Mailto, Tel };
std::optional<UrlContactScheme> contact_scheme(std::string_view url);
// "Email" or "Telephone" in the text language.
std::string_view local_name_in(UrlContactScheme scheme, const foundations::StyleChain& styles);

// A description of where a link leads: for PDF tooltips and tags.
diag::SourceResult<std::string> alt_text(const Destination& d, Engine& engine,
                                         const foundations::StyleChain& styles, Span span);

// A link to a location, resolved across the documents of a bundle.
struct ResolvedLink {
  struct SameDocument {
    std::string anchor;
  };
  struct OtherDocument {
    lanyx_syntax::VirtualPath from;
    lanyx_syntax::VirtualPath to;
    std::string anchor;
  };
  std::variant<SameDocument, OtherDocument> v;
  // "#anchor", or the percent-encoded path from the linking document's
  // folder to the target document, with "#anchor" when there is one.
  diag::StrResult<std::string> into_relative_uri() const;
};

// The recorded question for the anchor assigned to a link destination.
struct LinkAnchorIntrospection {
  using Output = std::optional<std::string>;
  introspection::Location location;
  Span span;
  static constexpr uint64_t kTypeId = 0x6c696e6b616e6368ULL;
  Output introspect(Engine& engine, const introspection::TrackedIntrospector& i) const;
  diag::SourceDiagnostic diagnose(const introspection::History<Output>& h) const;
  void hash_fields(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const LinkAnchorIntrospection&, const LinkAnchorIntrospection&) = default;
  std::string debug() const;
};

// Resolves while bundle documents are produced: failures are errors.
struct EarlyLinkResolver {
  introspection::Location link;
  Span span;
  diag::StrResult<ResolvedLink> resolve(Engine& engine, introspection::Location dest) const;
};
// Resolves after layout, for the exporter: what cannot be resolved gives
// nothing.
struct LateLinkResolver {
  const introspection::Introspector* introspector;
  std::optional<lanyx_syntax::VirtualPath> path;
  std::optional<ResolvedLink> resolve(introspection::Location dest) const;
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
// The destination field of links as debug text.
std::string debug_text(const model::LinkTarget& t);
LANYX_DECLARE_CAST(model::Destination);
LANYX_DECLARE_CAST(model::LinkTarget);

namespace content {
// Content made a link to `dest`: a link marker holding it, styled with the
// current destination.
Content linked(Content c, model::Destination dest, std::optional<Str> alt);
}  // namespace content
}  // namespace lanyx_library::foundations
