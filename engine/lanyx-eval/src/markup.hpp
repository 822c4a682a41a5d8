// Markup and math nodes: the node rules that build elements.
#pragma once

#include <vector>

#include "vm.hpp"

namespace lanyx_eval {

// The markup and math kinds of the expression dispatch.
SourceResult<Value> eval_markup_node(Vm& vm, const ast::Expr& expr);
SourceResult<Value> eval_math_node(Vm& vm, const ast::Expr& expr);
// Attaches a label to the last piece that labels do not pass over.
void attach_label(Vm& vm, std::vector<fd::Content>& pieces, fd::Label label, Span span);
// Whether the content holds a state or counter update at any depth.
bool has_state_or_counter_update(const fd::Content& content);
// The math sequence of a node's expression children, spaces included.
SourceResult<std::vector<fd::Content>> eval_math_seq(Vm& vm, const SyntaxNode& node);
// A math call (`f(x)` in math).
SourceResult<Value> eval_math_call(Vm& vm, const ast::MathCall& call);
// A math identifier or field access as a value.
SourceResult<Value> eval_math_access(Vm& vm, const SyntaxNode& node);

}  // namespace lanyx_eval
