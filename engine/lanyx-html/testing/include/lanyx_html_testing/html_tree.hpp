// The HTML element tree a source makes, as indented text.
//
// `html_tree` evaluates a source with a library that has the `html` feature
// (and the data files it reads, in memory), appends a footnote container
// (where a page lists its notes), realizes it for the HTML target (the
// document, then every HTML element's body and every block body as a
// container, as a writer of the tree would)
// and prints one node a line, two spaces deeper per level:
//
//   div id="a" {color: #ff0000} role=heading   an HTML element: tag, attributes
//                                              in order, CSS list, ARIA role
//   "text"                                     a text leaf
//   block                                      a block wrapper
//   par                                        a paragraph
//   strong                                     any other element, by name
//
// The located elements of the printed tree, by index path, answer the
// introspection of the next realization, repeated until the answers hold
// (at most five times). Errors of evaluation or realization print as "error: <message>" lines,
// then the errors rules left in the sink and the warnings, each with its
// "hint: <hint>" lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_html::testing {

// Data files the source reads (bibliographies, images): rooted path, bytes.
using Files = std::vector<std::pair<std::string, std::string>>;

std::string html_tree(std::string_view source, const Files& files = {});
// One piece of content printed the same way, its bodies realized for the
// HTML target.
std::string content_tree(const lanyx_library::foundations::Content& content);

// Evaluates `source` (with the `html` feature) and gives the `repr` of its
// binding `x`, or its errors as "error: <message>" lines, each followed by
// "hint: <hint>" lines.
std::string eval_repr(std::string_view source);
// The value of binding `x`, or the errors.
lanyx_library::diag::SourceResult<lanyx_library::foundations::Value> eval_value(std::string_view source);
// Errors as eval_repr prints them.
std::string errors_text(const lanyx_library::diag::Diagnostics& errors);

}  // namespace lanyx_html::testing
