// Closures: creating them, what they capture, and running them.
#include "call.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "vm.hpp"

namespace lanyx_eval {

using lanyx_library::diag::fail;
using fd::scope::CaptureSource;

// ---- Captures.

void CapturesVisitor::bind(std::string_view name) { internal_.top.bind(fd::Str(name), fd::Binding::detached(Value())); }

// A name bound inside the closure is not captured. Without outer scopes the name is recorded with
// a default value, so the result then tells which names are free, not what they hold. A name the
// outer scopes lack is left out without an error.
void CapturesVisitor::capture(std::string_view name, bool math) {
  if (internal_.get(name)) return;
  if (!external_) {
    captures_.bind(fd::Str(name), fd::Binding::detached(Value()));
    return;
  }
  // Math and code look names up differently, so the same spelling may resolve to different
  // bindings.
  auto found = math ? external_->get_in_math(name) : external_->get(name);
  if (found) captures_.bind(fd::Str(name), (*found)->capture(capturer_));
}

void CapturesVisitor::bind_pattern(const ast::Pattern& p) {
  for (const ast::Ident& id : p.bindings()) bind(id.as_str());
}

// Walks the tree in the order in which names come into being, with `internal_` mirroring the
// scopes the code would open. For `x => x + y` it binds `x` first and so captures `y` alone.
// Identifiers that are not reads must be handled by their parent's case, as any identifier that
// gets visited counts as a read.
void CapturesVisitor::visit(const SyntaxNode& node) {
  auto visit_children = [&] {
    for (const SyntaxNode& c : node.children()) visit(c);
  };
  switch (node.kind()) {
    case SyntaxKind::Ident: capture(node.leaf_text(), false); return;
    case SyntaxKind::MathIdent: capture(node.leaf_text(), true); return;
    // Just the target is visited: in `a.b`, `b` is a field name and would otherwise be captured as
    // a variable.
    case SyntaxKind::FieldAccess: visit(ast::FieldAccess(&node).target().to_untyped()); return;
    case SyntaxKind::MathFieldAccess: {
      // Follows the leftmost part alone, so `a.b.c` ends up capturing `a`.
      for (const SyntaxNode& c : node.children()) {
        if (c.kind() == SyntaxKind::MathIdent || c.kind() == SyntaxKind::MathFieldAccess) {
          visit(c);
          break;
        }
      }
      return;
    }
    case SyntaxKind::CodeBlock:
    case SyntaxKind::ContentBlock:
      // Enter and leave must stay paired, or names bound in the block would hide outer variables
      // of the same name in the code after it.
      internal_.enter_block();
      visit_children();
      internal_.leave_block();
      return;
    case SyntaxKind::Closure: {
      ast::Closure closure(&node);
      auto params = closure.params().children();
      for (const ast::ClosureParam& p : params) {
        // Defaults are visited before the block is entered because they are evaluated outside the
        // closure. In `(x, y: x) => y` the default reads an outer `x`, not the parameter.
        if (p.kind == ast::ClosureParam::Named) visit(ast::Named(p.node).expr().to_untyped());
      }
      internal_.enter_block();
      // The closure's own name counts as local, so a recursive call does not capture an outer
      // variable of that name.
      if (auto name = closure.name()) bind(name->as_str());
      for (const ast::ClosureParam& p : params) {
        switch (p.kind) {
          case ast::ClosureParam::Positional: bind_pattern(*ast::Pattern::from_untyped(*p.node)); break;
          case ast::ClosureParam::Named: bind(ast::Named(p.node).name().as_str()); break;
          case ast::ClosureParam::Spread:
            if (auto sink = ast::Spread(p.node).sink_ident()) bind(sink->as_str());
            break;
        }
      }
      visit(closure.body().to_untyped());
      internal_.leave_block();
      return;
    }
    case SyntaxKind::LetBinding: {
      ast::LetBinding let(&node);
      // The initialiser comes before the binding: `let x = x + 1` reads the outer `x`, which would
      // be missed if the new one were bound first.
      if (auto init = let.init()) visit(init->to_untyped());
      ast::LetKind kind = let.kind();
      if (kind.kind == ast::LetKind::Function) {
        bind(kind.name->as_str());
      } else {
        bind_pattern(*kind.pattern);
      }
      return;
    }
    case SyntaxKind::ForLoop: {
      ast::ForLoop loop(&node);
      // The iterable is evaluated outside the loop's scope, so `for x in x` captures the outer
      // `x`.
      visit(loop.iterable().to_untyped());
      internal_.enter_block();
      bind_pattern(loop.pattern());
      visit(loop.body().to_untyped());
      internal_.leave_block();
      return;
    }
    case SyntaxKind::ModuleImport: {
      ast::ModuleImport import(&node);
      visit(import.source().to_untyped());
      // Listed items become local names. The other import forms bind nothing here, so a later use
      // of a name they bring in is still looked up outside.
      if (auto list = import.imports(); list && list->kind == ast::ImportList::Items) {
        for (const ast::ImportEntry& e : ast::ImportItems(list->node).iter()) bind(e.bound_name().as_str());
      }
      return;
    }
    // The name before the colon is a label, not a variable, so it is skipped.
    case SyntaxKind::Named: visit(ast::Named(&node).expr().to_untyped()); return;
    default: visit_children(); return;
  }
}

// ---- Parameters read once.

namespace {

// The names of the parameters, in declaration order; empty where a
// parameter binds no single name (a destructuring pattern, an unnamed sink).
std::vector<std::string_view> param_names(const std::vector<ast::ClosureParam>& params) {
  std::vector<std::string_view> names;
  for (const ast::ClosureParam& p : params) {
    std::string_view name;
    switch (p.kind) {
      case ast::ClosureParam::Positional: {
        ast::Pattern pattern = *ast::Pattern::from_untyped(*p.node);
        auto ident = ast::Ident::from_untyped(pattern.to_untyped());
        if (ident && pattern.kind() == ast::Pattern::Expression) name = ident->as_str();
        break;
      }
      case ast::ClosureParam::Named: name = ast::Named(p.node).name().as_str(); break;
      case ast::ClosureParam::Spread:
        if (auto sink = ast::Spread(p.node).sink_ident()) name = sink->as_str();
        break;
    }
    // Empty names are pushed too, so that index i stays the i-th parameter. The bits of the
    // read-once mask depend on that.
    names.push_back(name);
  }
  return names;
}

// Counts every identifier of the body that spells a parameter's name,
// whatever it stands for there (a read, a binding that shadows it, a field or
// argument name): an over-count only keeps a copy. A name met inside a loop
// counts as read more than once. The walk keeps a work list, since bodies
// may nest deeper than a recursive walk's stack would hold.
uint64_t read_once_params(const ast::Closure& closure) {
  std::vector<std::string_view> names = param_names(closure.params().children());
  // The mask has 64 bits; parameters beyond that are simply not marked.
  size_t n = std::min<size_t>(names.size(), 64);
  names.resize(n);
  bool any = false;
  for (std::string_view name : names) any = any || !name.empty();
  if (!any) return 0;
  std::vector<int> counts(n, 0);
  // Starts at the body, since defaults are evaluated when the closure is created and not from the
  // parameters of a call.
  std::vector<std::pair<const SyntaxNode*, bool>> pending{{&closure.body().to_untyped(), false}};
  while (!pending.empty()) {
    auto [node, in_loop] = pending.back();
    pending.pop_back();
    SyntaxKind kind = node->kind();
    if (kind == SyntaxKind::Ident || kind == SyntaxKind::MathIdent) {
      std::string_view text = node->leaf_text();
      for (size_t i = 0; i < n; ++i) {
        // Adding 2 inside a loop keeps the count from ever being exactly 1. For `(a, b) => a + b +
        // b` the counts are 1 and 2, which gives mask 1: just `a` is marked.
        if (!names[i].empty() && names[i] == text) counts[i] += in_loop ? 2 : 1;
      }
      continue;
    }
    // The flag covers the loop's whole subtree, including a `for` loop's iterable, which at worst
    // counts too much.
    bool loop = in_loop || kind == SyntaxKind::ForLoop || kind == SyntaxKind::WhileLoop;
    for (const SyntaxNode& c : node->children()) pending.emplace_back(&c, loop);
  }
  uint64_t mask = 0;
  for (size_t i = 0; i < n; ++i) {
    if (counts[i] == 1) mask |= uint64_t(1) << i;
  }
  return mask;
}

}  // namespace

// ---- Creating closures.

SourceResult<Value> eval_closure_expr(Vm& vm, const ast::Closure& closure) {
  // Defaults are evaluated once, at creation and in declaration order. `run_closure` finds them by
  // that order.
  std::vector<Value> defaults;
  size_t num_pos = 0;
  auto params = closure.params();
  for (const ast::ClosureParam& p : params.children()) {
    if (p.kind == ast::ClosureParam::Named) {
      auto v = eval_expr(vm, ast::Named(p.node).expr());
      if (!v) return v;
      defaults.push_back(std::move(*v));
    } else if (p.kind == ast::ClosureParam::Positional) {
      // Destructuring patterns count as positional parameters too; a sink does not.
      ++num_pos;
    }
  }
  // Captures are taken after the defaults have run, so they see any change those made to outer
  // variables.
  CapturesVisitor visitor(&vm.scopes, CaptureSource::ByFunction);
  visitor.visit(closure.to_untyped());
  auto record = fd::Arc<fd::Closure>::make(fd::Closure::NodeTag::ClosureExpr, closure.to_untyped(),
                                           std::move(defaults), std::move(visitor).finish(), num_pos);
  record->read_once = read_once_params(closure);
  return Value::func(fd::Func::shared(fd::Func::Kind::Closure, std::move(record), params.span()));
}

// ---- Running closures.

SourceResult<Value> run_closure(const fd::Func& func, const fd::Closure& closure, Engine& engine,
                                fd::TrackedContext context, fd::Args args, const Library* library) {
  const SyntaxNode& node = closure.node;
  std::optional<ast::Closure> syntax;
  // For a node that is not a closure expression the whole node is the body and there are no
  // parameters, so any argument passed is left for `finish` to reject.
  ast::Expr body(&node);
  std::vector<ast::ClosureParam> params;
  std::optional<ast::Ident> name;
  if (closure.tag == fd::Closure::NodeTag::ClosureExpr) {
    syntax = ast::Closure(&node);
    body = syntax->body();
    params = syntax->params().children();
    name = syntax->name();
  }

  // The captured names are read where the closure keeps them; the call's
  // own bindings (its name, its parameters, what its body binds at its top)
  // go into a scope of their own in front of them. Binding into the shared
  // captured scope would copy it, index and all, at every call.
  fd::scope::Scopes scopes(nullptr);
  scopes.outer.push_back(closure.captured);
  Vm vm(engine, context, std::move(scopes), library, body.span());
  if (name) vm.bind(*name, fd::Binding(Value::func(func), name->span()));

  size_t num_pos_args = 0;
  for (const fd::Arg& a : args.items) num_pos_args += a.is_positional() ? 1 : 0;
  std::optional<size_t> sink_size;
  // With `(a, ..rest, b)` and five positional arguments this is 5 - 2 = 3: `a` gets the first, the
  // sink the next three and `b` the last. With too few arguments it stays empty, which avoids
  // unsigned wrap-around and lets `expect` report the missing one.
  if (num_pos_args >= closure.num_pos_params) sink_size = num_pos_args - closure.num_pos_params;

  size_t default_index = 0;
  bool has_sink = false;
  std::optional<ast::Ident> sink_name;
  std::vector<fd::Arg> sink_pos;
  for (const ast::ClosureParam& p : params) {
    switch (p.kind) {
      case ast::ClosureParam::Positional: {
        ast::Pattern pattern = *ast::Pattern::from_untyped(*p.node);
        if (auto ident = ast::Ident::from_untyped(pattern.to_untyped());
            ident && pattern.kind() == ast::Pattern::Expression) {
          auto v = args.expect<Value>(ident->as_str());
          if (!v) return fail(std::move(v).error());
          vm.bind(*ident, fd::Binding(std::move(*v), ident->span()));
        } else {
          auto v = args.expect<Value>("pattern parameter");
          if (!v) return fail(std::move(v).error());
          auto done = destructure(vm, pattern, std::move(*v));
          if (!done) return fail(std::move(done).error());
        }
        break;
      }
      case ast::ClosureParam::Named: {
        ast::Ident pname = ast::Named(p.node).name();
        auto v = args.named<Value>(pname.as_str());
        if (!v) return fail(std::move(v).error());
        // A default is copied, because the closure record is shared between calls.
        Value value = *v ? std::move(**v) : closure.defaults[default_index];
        // Advances even when the argument was given; otherwise the next named parameter would get
        // the wrong default.
        ++default_index;
        vm.bind(pname, fd::Binding(std::move(value), pname.span()));
        break;
      }
      case ast::ClosureParam::Spread: {
        has_sink = true;
        sink_name = ast::Spread(p.node).sink_ident();
        if (sink_size) {
          auto taken = args.consume(*sink_size);
          if (!taken) return fail(std::move(taken).error());
          sink_pos = std::move(*taken);
        }
        break;
      }
    }
  }
  if (has_sink) {
    // Done after the loop, so that named parameters declared behind the sink have already picked
    // their arguments. Without a sink name the rest is dropped, but it still has to be taken or
    // `finish` would reject it.
    fd::Args rest = args.take();
    if (sink_name) {
      for (fd::Arg& a : sink_pos) rest.items.push_back(std::move(a));
      vm.bind(*sink_name, fd::Binding(Value::args(std::move(rest)), sink_name->span()));
    }
  }
  auto done = std::move(args).finish();
  if (!done) return fail(std::move(done).error());
  if (closure.read_once) {
    std::vector<std::string_view> names = param_names(params);
    for (size_t i = 0; i < names.size() && i < 64; ++i) {
      // Bit i stands for the i-th entry of `param_names`, the same function that built the mask.
      if (closure.read_once >> i & 1) vm.read_once.push_back(names[i]);
    }
  }

  auto out = eval_expr(vm, body);
  if (!out) return out;
  if (vm.flow) {
    FlowEvent ev = std::move(*vm.flow);
    if (ev.kind == FlowEvent::Kind::Return) {
      // An explicit return value replaces whatever the body produced. A bare `return` falls
      // through and keeps the body's own result.
      if (ev.value) return std::move(*ev.value);
    } else {
      // Any other event still pending here has no loop within the body to act on, so it becomes an
      // error and does not reach the caller's loop.
      return Diagnostics{ev.forbidden()};
    }
  }
  return out;
}

}  // namespace lanyx_eval
