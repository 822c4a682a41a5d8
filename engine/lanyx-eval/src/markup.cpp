// Markup nodes: text, strong and emphasised spans, headings, items, links,
// references, labels, raw text and smart quotes.
#include "markup.hpp"

#include <algorithm>

#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_eval {

using fd::Content;
using lanyx_library::diag::fail;

namespace {

// Evaluates a nested body with the caller's Vm, so lookups and warnings inside it go through the
// same state. The result may be an error, so a caller has to test it before moving the content
// out.
SourceResult<Content> body_of(Vm& vm, const ast::Markup& body) {
  return eval_markup(vm, body.exprs());
}

Value content(Content c) { return Value::content(std::move(c)); }

}  // namespace

// Picks the rule by syntax kind. Cases with children evaluate them first and pack the element
// last, so a failing child returns its diagnostics and no half-built element. Kinds not listed
// fall through to eval_math_node, which panics when it has no rule either; a new markup kind
// therefore needs a case here.
SourceResult<Value> eval_markup_node(Vm& vm, const ast::Expr& expr) {
  const SyntaxNode& node = expr.to_untyped();
  switch (expr.kind()) {
    case SyntaxKind::Text:
      return content(fd::leaf::text(fd::Str(ast::Text(&node).get())));
    case SyntaxKind::Space:
      return content(lanyx_library::text::space::SpaceElem::shared());
    case SyntaxKind::Linebreak:
      return content(lanyx_library::text::linebreak::LinebreakElem::shared());
    case SyntaxKind::Parbreak:
      return content(lanyx_library::model::ParbreakElem::shared());
    case SyntaxKind::SmartQuote: {
      fd::SmartQuoteElem e;
      e.double_.set(ast::SmartQuote(&node).double_());
      return content(std::move(e).pack());
    }
    case SyntaxKind::Strong: {
      auto body = body_of(vm, ast::Strong(&node).body());
      if (!body) return fail(std::move(body).error());
      lanyx_library::model::StrongElem e;
      e.body = std::move(*body);
      return content(std::move(e).pack());
    }
    case SyntaxKind::Emph: {
      auto body = body_of(vm, ast::Emph(&node).body());
      if (!body) return fail(std::move(body).error());
      return content(lanyx_library::model::EmphElem{std::move(*body)}.pack());
    }
    case SyntaxKind::Heading: {
      ast::Heading h(&node);
      auto body = body_of(vm, h.body());
      if (!body) return fail(std::move(body).error());
      lanyx_library::model::HeadingElem e;
      // Positive needs at least 1, so the depth is clamped: 0 becomes 1, while 3 stays 3.
      e.depth.set(lanyx_library::model::Positive{std::max<uint64_t>(h.depth(), 1)});
      e.body = std::move(*body);
      return content(std::move(e).pack());
    }
    case SyntaxKind::ListItem: {
      auto body = body_of(vm, ast::ListItem(&node).body());
      if (!body) return fail(std::move(body).error());
      return content(lanyx_library::model::ListItem{std::move(*body)}.pack());
    }
    case SyntaxKind::EnumItem: {
      ast::EnumItem item(&node);
      auto body = body_of(vm, item.body());
      if (!body) return fail(std::move(body).error());
      lanyx_library::model::EnumItem e;
      // Tests whether a number was written, not its value, so an explicit 0 is still set as a
      // custom number. Without one the field is left unset.
      if (auto n = item.number())
        e.number.set(fd::Smart<lanyx_library::model::Unsigned>::custom({*n}));
      e.body = std::move(*body);
      return content(std::move(e).pack());
    }
    case SyntaxKind::TermItem: {
      ast::TermItem item(&node);
      // The term is evaluated before the description, in source order; if it fails, the
      // description is not evaluated at all.
      auto term = body_of(vm, item.term());
      if (!term) return fail(std::move(term).error());
      auto description = body_of(vm, item.description());
      if (!description) return fail(std::move(description).error());
      return content(
          lanyx_library::model::TermItem{std::move(*term), std::move(*description)}.pack());
    }
    case SyntaxKind::Link: {
      std::string_view url = ast::Link(&node).get();
      // The limit counts bytes, not characters, and is inclusive: a URL of exactly kMaxUrlBytes
      // passes. Both checks come before the element is built, and both report the span of the
      // whole link.
      if (url.size() > lanyx_library::model::kMaxUrlBytes)
        return error(expr.span(), "URL is too long");
      if (url.empty()) return error(expr.span(), "URL must not be empty");
      lanyx_library::model::LinkElem e;
      e.dest = lanyx_library::model::LinkTarget{lanyx_library::model::Destination{fd::Str(url)}};
      // A bare URL has no body of its own, so the shown content is derived from the address.
      e.body = lanyx_library::model::body_from_url(url);
      return content(std::move(e).pack());
    }
    case SyntaxKind::Ref: {
      ast::Ref ref(&node);
      std::string_view target = ref.target();
      // An empty target is taken as a broken promise of the parser, not a mistake of the user,
      // hence a panic and no diagnostic. Empty labels below are handled the same way.
      if (target.empty()) lanyx_utils::panic("unexpected empty reference");
      lanyx_library::model::RefElem e;
      e.target = lanyx_library::model::RefTarget{fd::Label::intern(target)};
      if (auto block = ref.supplement()) {
        auto supplement = eval_content_block(vm, *block);
        if (!supplement) return fail(std::move(supplement).error());
        e.supplement.set(lanyx_library::model::SupplementField::custom(
            lanyx_library::model::Supplement{std::move(*supplement)}));
      }
      return content(std::move(e).pack());
    }
    case SyntaxKind::Label: {
      std::string_view name = ast::Label(&node).get();
      if (name.empty()) lanyx_utils::panic("unexpected empty label");
      // Unlike the other cases in this switch, this gives a label value and not content. It has to
      // be attached to a neighbouring piece, which is what attach_label does.
      return Value::label(fd::Label::intern(name));
    }
    case SyntaxKind::Raw: {
      ast::Raw raw(&node);
      std::vector<std::pair<fd::Str, lanyx_syntax::Span>> lines;
      // Each line keeps its own span beside its text, so a position can still be tied to a single
      // source line.
      for (const ast::Text& line : raw.lines()) lines.emplace_back(fd::Str(line.get()), line.span());
      fd::RawElem e;
      e.text = lanyx_library::text::RawContent{std::move(lines)};
      e.block.set(raw.block());
      if (auto lang = raw.lang()) e.lang.set(fd::Str(lang->get()));
      return content(std::move(e).pack());
    }
    default:
      return eval_math_node(vm, expr);
  }
}

void attach_label(Vm& vm, std::vector<Content>& pieces, fd::Label label, Span span) {
  // Walks from the back, and the test before the decrement makes an empty list end at once. With
  // three pieces of which the last is LabelSkipped, index 2 is passed over and the label lands on
  // index 1.
  for (size_t i = pieces.size(); i-- > 0;) {
    Content& piece = pieces[i];
    if (fd::can(piece.elem(), fd::caps::LabelSkipped)) continue;
    // A second label only warns; the call below still replaces the first. The warning points at
    // the piece, not at the new label.
    if (piece.label()) {
      vm.warn(piece.span(), "content labelled multiple times",
              {"only the last label is used, the rest are ignored"});
    }
    piece.set_label(label);
    return;
  }
  // Reached when the list is empty or when each piece was skipped. The label is dropped with a
  // warning and evaluation goes on.
  vm.warn(span, "label `" + std::string(Value::label(label).repr().view()) +
                    "` is not attached to anything");
}

bool has_state_or_counter_update(const Content& content) {
  // The state update element joins the counter update here once
  // introspection builds states.
  auto found = fd::content::traverse(content, [](const Content& c) -> std::optional<Content> {
    // Returning the piece marks a match and nullopt passes it by. Only the presence of a match is
    // used, not which piece it was.
    if (c.is<lanyx_library::introspection::CounterUpdateElem>()) return c;
    return std::nullopt;
  });
  return found.has_value();
}

}  // namespace lanyx_eval
