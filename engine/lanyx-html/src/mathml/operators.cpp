// Operators as `mo` elements: which items are operators, how an embellished
// operator's spacing reaches its core, and the attributes an `mo` needs
// where the item tree differs from the operator dictionary.
#include <cmath>

#include "lanyx_html/elem.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_utils/panic.hpp"
#include "mathml.hpp"

namespace lanyx_html::mathml {

namespace {

using lanyx_assets::mathml::OperatorInfo;
using lanyx_utils::math_class::MathClass;

bool transparent_component(const ir::MathItem& item) {
  const ir::Component* c = item.component();
  return c && c->props.transparent;
}

bool is_large_text(const ir::Component& c) {
  return c.tag() == ir::MathKindTag::Text && ir::is_class(c.props.class_, MathClass::Large);
}

// Lists the same ten classes for which glyph_mo_request answers by class alone. A class added to
// one place only would make a glyph an `mo` that handle_component does not treat as an operator,
// or the reverse.
bool is_operator_class(uint8_t k) {
  using M = MathClass;
  for (M m : {M::Binary, M::Closing, M::Diacritic, M::Fence, M::Large, M::Opening, M::Punctuation, M::Relation,
              M::Unary, M::Vary}) {
    if (ir::is_class(k, m)) return true;
  }
  return false;
}

// Children a group's operator may stand beside without losing its role.
bool skippable(const ir::MathItem& child) {
  return child.is_tag() || transparent_component(child) || is_space_like(child);
}

// Mirrors what MathML infers from the position: prefix for the first of several, postfix for the
// last, infix otherwise and for a lone item. make_mo writes the form out only when it differs from
// this.
Form default_form(OptHint hint) {
  if (!hint) return Form::Infix;
  switch (*hint) {
    case FormHint::Infix:
      return Form::Infix;
    case FormHint::Prefix:
      return Form::Prefix;
    case FormHint::Postfix:
      return Form::Postfix;
    case FormHint::First:
      return Form::Prefix;
    case FormHint::Middle:
      return Form::Infix;
    case FormHint::Last:
      return Form::Postfix;
  }
  return Form::Infix;
}

std::string_view form_name(Form f) {
  switch (f) {
    case Form::Infix:
      return "infix";
    case Form::Prefix:
      return "prefix";
    case Form::Postfix:
      return "postfix";
  }
  return "infix";
}

Str bool_text(bool v) { return Str(v ? "true" : "false"); }

dom::HtmlAttr mo_attr(std::string_view name) { return dom::HtmlAttr::constant(name); }

}  // namespace

std::string em_text(double value) {
  // Neither NaN nor an infinity can be written as a CSS length, so both stop here rather than
  // reach the output.
  if (std::isnan(value)) lanyx_utils::panic("float is NaN");
  if (!std::isfinite(value)) lanyx_utils::panic("a math space is not finite");
  // Zero is written without a sign.
  if (value == 0.0) value = 0.0;
  return lanyx_library::foundations::plain_float(value) + "em";
}

bool is_space_like(const ir::MathItem& item) {
  // A tag by itself is not space-like, but a tag inside a group is passed over below and does not
  // change the answer for the group.
  if (item.is_tag()) return false;
  // Nested groups are walked with a list of their own, not the stack.
  std::vector<const ir::MathItem*> todo{&item};
  while (!todo.empty()) {
    const ir::MathItem* m = todo.back();
    todo.pop_back();
    const ir::Component* c = m->component();
    if (!c) continue;  // spacing and spaces; tags only reach here as children
    if (const auto* group = std::get_if<ir::GroupKind>(&c->kind)) {
      // Children are queued rather than judged at once; one that is not space-like settles the
      // whole answer. An empty group queues nothing and so counts as space-like.
      for (const ir::MathItem& child : group->items) {
        if (child.is_tag() || transparent_component(child)) continue;
        todo.push_back(&child);
      }
      continue;
    }
    // Ordinary text becomes an mtext, which MathML treats as space-like. Text of class Large
    // becomes an `mo` and does not count.
    if (c->tag() == ir::MathKindTag::Text && !is_large_text(*c)) continue;
    return false;
  }
  return true;
}

bool is_embellished_operator(const ir::MathItem& item) {
  // Each step leads to at most one further item, so a loop is enough and deep nesting costs no
  // stack.
  const ir::MathItem* m = &item;
  while (true) {
    const ir::Component* c = m->component();
    if (!c) return false;
    switch (c->tag()) {
      case ir::MathKindTag::Group: {
        const auto& items = std::get<ir::GroupKind>(c->kind).items;
        const ir::MathItem* core = nullptr;
        for (const ir::MathItem& child : items) {
          if (skippable(child)) continue;
          // A second child that cannot be skipped means that no single operator stands for the
          // group. A "+" beside a tag and a space is found as the core; a letter followed by "+"
          // gives false.
          if (core) return false;
          core = &child;
        }
        if (!core) return false;
        m = core;
        continue;
      }
      case ir::MathKindTag::Fraction:
        // Only the numerator counts, as only the base does for scripts and accents: MathML finds
        // the core of an embellished operator through the first child.
        m = &c->get<ir::FractionItem>()->numerator;
        continue;
      case ir::MathKindTag::Scripts:
        m = &c->get<ir::ScriptsItem>()->base;
        continue;
      case ir::MathKindTag::Accent:
        m = &c->get<ir::AccentItem>()->base;
        continue;
      case ir::MathKindTag::Text:
        return is_large_text(*c);
      case ir::MathKindTag::Glyph:
        return is_operator_class(c->props.class_);
      default:
        return false;
    }
  }
}

bool has_limits(const ir::MathItem& item) {
  std::vector<const ir::MathItem*> todo{&item};
  while (!todo.empty()) {
    const ir::Component* c = todo.back()->component();
    todo.pop_back();
    if (!c) continue;
    switch (c->tag()) {
      case ir::MathKindTag::Group:
        for (const ir::MathItem& child : std::get<ir::GroupKind>(c->kind).items) todo.push_back(&child);
        break;
      case ir::MathKindTag::Fraction:
        todo.push_back(&c->get<ir::FractionItem>()->numerator);
        break;
      case ir::MathKindTag::Accent:
        todo.push_back(&c->get<ir::AccentItem>()->base);
        break;
      case ir::MathKindTag::Scripts: {
        // The walk ends at a scripts item: limits on it give true, while its base is not searched
        // further. An item with corner scripts only adds nothing.
        const auto* s = c->get<ir::ScriptsItem>();
        if (s->t || s->b) return true;
        break;
      }
      default:
        break;
    }
  }
  return false;
}

std::optional<MoRequest> glyph_mo_request(const ir::GlyphItem& glyph, uint8_t class_) {
  using M = MathClass;
  MoRequest r;
  // Lets make_mo read the stretch requests of the glyph. The pointer is borrowed, so the glyph has
  // to outlive the request.
  r.glyph = &glyph;
  if (ir::is_class(class_, M::Binary) || ir::is_class(class_, M::Relation)) {
    r.form = Form::Infix;
  } else if (ir::is_class(class_, M::Closing)) {
    r.form = Form::Postfix;
    r.fence = true;
  } else if (ir::is_class(class_, M::Diacritic)) {
    r.form = Form::Postfix;
  } else if (ir::is_class(class_, M::Fence)) {
    // No form is set for a fence, nor for punctuation below: their position in the row decides,
    // through default_form.
    r.fence = true;
  } else if (ir::is_class(class_, M::Large)) {
    r.form = Form::Prefix;
    // Depends on the character's own class, not on the class of the item. A character that is
    // Large only by the item's class gets the prefix form but no largeop.
    r.largeop = ir::is_class(glyph.char_class, M::Large);
  } else if (ir::is_class(class_, M::Opening)) {
    r.form = Form::Prefix;
    r.fence = true;
  } else if (ir::is_class(class_, M::Punctuation)) {
    r.separator = true;
  } else if (ir::is_class(class_, M::Unary) || ir::is_class(class_, M::Vary)) {
    r.form = Form::Prefix;
  } else if (class_ == ir::kUnsetClass || ir::is_class(class_, M::Normal)) {
    // Primes and the factorial follow what they belong to.
    std::string_view t = glyph.text.view();
    // Any other character of these classes is an identifier, and the empty result makes
    // convert_kind build an `mi`.
    if (t != "\u2032" && t != "\u2033" && t != "\u2034" && t != "\u2057" && t != "!") return std::nullopt;
    r.form = Form::Postfix;
  } else {
    return std::nullopt;
  }
  return r;
}

Content make_mo(std::string_view text, Span span, MathContext& ctx, const ir::MathProperties& props,
                const MoRequest& request, const StyleChain& styles) {
  std::optional<Em> lspace = props.lspace, rspace = props.rspace;
  bool limits = false;
  OptHint hint = request.hint;
  // Taking the value also clears it, so only the first `mo` made after a wrapper gets its spacing.
  // The pending values replace the operator's own as a whole, even where they are empty, and the
  // hint becomes the wrapper's place in the row.
  if (std::optional<PendingOperator> pending = std::exchange(ctx.pending_operator, std::nullopt)) {
    lspace = pending->lspace;
    rspace = pending->rspace;
    limits = pending->has_limits;
    hint = pending->form;
  }
  std::optional<Form> override_form = request.form;
  if (props.lspace_suppressed) {
    // The operator opens an alignment segment: nothing may come before it.
    lspace = rspace;
    // As the first of its row the operator would count as prefix by position. Forcing infix then
    // makes write_form true and the form is written.
    override_form = Form::Infix;
  }
  Form fallback = default_form(hint);
  Form form = override_form.value_or(fallback);
  // A relation at the start of a row asks for infix while its position implies prefix, so
  // form="infix" is written. In the middle both agree and nothing is.
  bool write_form = override_form && *override_form != fallback;
  // The entry is looked up for the final form, since the same character can have different
  // defaults as prefix and as infix. The comparisons below against `info` depend on that.
  const OperatorInfo& info = OperatorInfo::of(text, form, write_form);
  bool solidus = text == "/" && form == Form::Infix;

  HtmlElem mo = HtmlElem::make(dom::HtmlTag::constant("mo"));
  if (write_form) mo = std::move(mo).with_attr(mo_attr("form"), Str(form_name(form)));
  if (request.fence != lanyx_assets::mathml::is_fence(text))
    mo = std::move(mo).with_attr(mo_attr("fence"), bool_text(request.fence));
  // The characters taken as separators by default. A comma of class Punctuation thus writes
  // nothing, a colon of that class gets separator "true", and a comma of another class gets
  // "false".
  bool listed_separator = text == "," || text == ";" || text == "\u2063";
  if (request.separator != listed_separator)
    mo = std::move(mo).with_attr(mo_attr("separator"), bool_text(request.separator));
  // Missing spacing counts as 0, not as the default: where the dictionary has a nonzero value,
  // "0em" is written out. An infix slash writes both sides even when they match.
  double l = lspace ? lspace->get() : 0.0;
  double r = rspace ? rspace->get() : 0.0;
  if (solidus || l != info.lspace) mo = std::move(mo).with_attr(mo_attr("lspace"), Str(em_text(l)));
  if (solidus || r != info.rspace) mo = std::move(mo).with_attr(mo_attr("rspace"), Str(em_text(r)));

  bool horizontal = lanyx_assets::mathml::stretches_horizontally(text);
  const ir::StretchInfo* axis = nullptr;
  if (request.glyph) {
    // A character stretches along one axis, and only the request for that axis is looked at. A
    // request that is not explicit counts as none.
    const auto& s = horizontal ? request.glyph->stretch_x : request.glyph->stretch_y;
    if (s && s->is_explicit) axis = &*s;
  }
  bool stretchy = (info.properties & OperatorInfo::kStretchy) != 0;
  // Works in both directions: an opening parenthesis stretches by default, so without an explicit
  // request it gets stretchy "false".
  if ((axis != nullptr) != stretchy) mo = std::move(mo).with_attr(mo_attr("stretchy"), bool_text(axis != nullptr));
  if (axis) {
    if (!horizontal && !(info.properties & OperatorInfo::kSymmetric))
      mo = std::move(mo).with_attr(mo_attr("symmetric"), Str("true"));
    if (axis->requested) {
      const auto& size = *axis->requested;
      if (std::isnan(size.rel.get()) || std::isnan(size.abs.abs.get()) || std::isnan(size.abs.em.get()))
        lanyx_utils::panic("float is NaN");
      // A request for exactly 100% with no absolute part is what stretching does anyway, so
      // minsize is left out. A request for 150% is written.
      bool full = size.rel.get() == 1.0 && size.abs.abs.get() == 0.0 && size.abs.em.get() == 0.0;
      if (!full) mo = std::move(mo).with_attr(mo_attr("minsize"), Str(css::to_css(size)));
    }
  }
  if (request.largeop != ((info.properties & OperatorInfo::kLargeop) != 0))
    mo = std::move(mo).with_attr(mo_attr("largeop"), bool_text(request.largeop));
  // Outside display style MathML moves the limits of such an operator to the script position. The
  // item tree has already decided that they stay above and below, so the move is switched off.
  if (limits && (info.properties & OperatorInfo::kMovablelimits) && ctx.not_display)
    mo = std::move(mo).with_attr(mo_attr("movablelimits"), Str("false"));
  return std::move(mo).with_body(MathContext::body_text(ctx.style_depth, text, span, styles)).pack();
}

SourceResult<Content> MathContext::handle_into_node_lone(const ir::MathItem& item) {
  CV_TRY(std::vector<Content> nodes, handle_into_nodes_with_only_form(item, FormHint::Postfix));
  Content out = into_content(std::move(nodes));
  Content* inner = &out;
  while (inner->is<lanyx_library::foundations::StyledElem>())
    inner = &inner->payload_mut<lanyx_library::foundations::StyledElem>().child;
  // Only a result that is one single `mo` is changed. Several nodes were joined into an mrow,
  // where form and spacing still have a meaning.
  if (!inner->is<HtmlElem>() || inner->payload<HtmlElem>().tag != dom::HtmlTag::constant("mo")) return out;
  HtmlElem& mo = inner->payload_mut<HtmlElem>();
  if (mo.attrs.is_set()) {
    // A script stands alone: the form and the spacing of a row operator
    // would only shift it.
    dom::HtmlAttrs kept;
    // The list is rebuilt without the three row attributes; others, such as stretchy or
    // scriptlevel, keep their values and order.
    for (const auto& [attr, value] : mo.attrs.local()->entries()) {
      if (attr == mo_attr("form") || attr == mo_attr("lspace") || attr == mo_attr("rspace")) continue;
      kept.push(attr, value);
    }
    mo.attrs.set(std::move(kept));
  }
  return out;
}

}  // namespace lanyx_html::mathml
