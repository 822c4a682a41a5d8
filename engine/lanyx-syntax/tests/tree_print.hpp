// A compact, one-line print of a syntax tree for golden tests:
//   Kind"text" for leaves, Kind[child child] for inner nodes,
//   Error("message")"text" for error nodes, and a warning as !("message")
//   before the node it wraps. Trivia are printed like any leaf.
#pragma once

#include <string>

#include "lanyx_syntax/node.hpp"

namespace lanyx_syntax::testing {

inline std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '"') out += "\\\"";
    else out += c;
  }
  return out;
}

inline void print_tree(const SyntaxNode& node, std::string& out) {
  if (node.repr() == SyntaxNode::Repr::Warning) {
    // The outermost warning's message, then the node it wraps.
    out += "!(\"" + escaped(node.errors_and_warnings().warnings.front().message) + "\")";
    print_tree(node.unwrapped(), out);
    return;
  }
  if (node.repr() == SyntaxNode::Repr::Error) {
    out += "Error(\"" + escaped(node.error_message()) + "\")\"" + escaped(node.leaf_text()) + "\"";
    return;
  }
  out += debug_name(node.kind());
  if (node.repr() == SyntaxNode::Repr::Leaf) {
    out += "\"" + escaped(node.leaf_text()) + "\"";
    return;
  }
  out += "[";
  bool first = true;
  for (const auto& c : node.children()) {
    if (!first) out += " ";
    first = false;
    print_tree(c, out);
  }
  out += "]";
}

inline std::string tree(const SyntaxNode& node) {
  std::string out;
  print_tree(node, out);
  return out;
}

}  // namespace lanyx_syntax::testing
