// The group table: adding children, continuations of split groups, and which
// groups may be split.

#include "lanyx_utils/panic.hpp"
#include "tags.hpp"

namespace lanyx_pdf::tags {

// Transparent groups are looked through by structural_ancestor and by complete_figure. A new kind
// counts as structure of its own until it is listed here.
bool is_transparent(GroupKind k) {
  switch (k) {
    case GroupKind::LogicalParent:
    case GroupKind::LogicalChild:
    case GroupKind::Par:
    case GroupKind::TextAttr:
    case GroupKind::Transparent:
      return true;
    default:
      return false;
  }
}

// For the kinds listed here record_text puts the language on each run's span. Par is transparent
// and yet carries a language, so the two lists must not be merged.
bool carries_lang(GroupKind k) {
  switch (k) {
    case GroupKind::Artifact:
    case GroupKind::LogicalParent:
    case GroupKind::LogicalChild:
    case GroupKind::FigureWrapper:
    case GroupKind::TextAttr:
    case GroupKind::Transparent:
      return false;
    default:
      return true;
  }
}

bool ResolvedTextAttrs::same(const ResolvedTextAttrs& o) const {
  if (strong != o.strong || emph != o.emph) return false;
  if (highlight != o.highlight || highlight_color != o.highlight_color) return false;
  if (script.has_value() != o.script.has_value()) return false;
  if (script && !(script->first == o.script->first && script->second == o.script->second)) return false;
  return decoration == o.decoration;
}

// Panics for an index out of range and equally for a tag that take has already removed.
w::Tag& TagStorage::at(uint32_t i) {
  if (i >= tags.size() || !tags[i]) lanyx_utils::panic("expected tag");
  return *tags[i];
}

// Empties the slot but keeps it, so the indices of other tags stay valid. A tag can be taken once.
w::Tag TagStorage::take(uint32_t i) {
  w::Tag t = std::move(at(i));
  tags[i].reset();
  return t;
}

void Groups::push_groups(uint32_t parent, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) push_group(parent, id);
}

// Inserted as one block, the ids keep their order; one by one at the front they would end up
// reversed. Only the child list changes here: the caller sets the parents, as complete_figure
// does.
void Groups::prepend_groups(uint32_t parent, const std::vector<uint32_t>& ids) {
  auto& c = list[parent].children;
  std::vector<GroupChild> front;
  for (uint32_t id : ids) front.push_back(GroupChild::group(id));
  c.insert(c.begin(), front.begin(), front.end());
}

uint32_t Groups::push_tag(uint32_t parent, w::TagKind k) {
  Group g;
  g.kind = GroupKind::Standard;
  g.tag = tags.push(k);
  g.parent = parent;
  uint32_t id = list.push(std::move(g));
  push_group(parent, id);
  return id;
}

// Sets the parent but, unlike push_tag, does not add the group to its child list. If the location
// already has a group, the first one stays on record and is marked as multiple.
uint32_t Groups::new_located(intro::Location loc, uint32_t parent, Span span, Group g) {
  g.parent = parent;
  g.span = span;
  g.weak = false;
  uint32_t id = list.push(std::move(g));
  auto [it, fresh] = located.try_emplace(loc, LocatedGroup{id, false});
  if (!fresh) it->second.multiple = true;
  return id;
}

// Makes an empty continuation of a split group, with the same kind and span. Children stay with
// the old group, and the caller has to file the new one under its parent.
uint32_t Groups::break_group(uint32_t id, uint32_t parent) {
  const Group& old = list[id];
  Group g;
  g.kind = old.kind;
  g.span = old.span;
  g.parent = parent;
  g.weak = true;
  switch (old.kind) {
    case GroupKind::Artifact:
      g.artifact = old.artifact;
      break;
    case GroupKind::Link:
    case GroupKind::TextAttr:
      g.elem = old.elem;
      g.attr = old.attr;
      break;
    case GroupKind::Par:
      break;
    case GroupKind::Standard: {
      w::Tag copy = tags.at(old.tag);
      // The copy gets a slot of its own, since take empties a slot and a shared one would serve
      // only one half. The language is cleared, as the text in the new part sets its own.
      copy.lang.reset();
      g.tag = tags.push(std::move(copy));
      break;
    }
    default:
      lanyx_utils::panic("a group of this kind cannot be split");
  }
  return list.push(std::move(g));
}

// The search starts at the parent, so the group itself is never the answer. Without a structural
// ancestor the result is kNone.
uint32_t Groups::structural_ancestor(uint32_t id) const {
  uint32_t a = list[id].parent;
  while (a != kNone && is_transparent(list[a].kind)) a = list[a].parent;
  return a;
}

// The kinds given values other than zero are those break_group can copy. A new one needs a case in
// both places, or break_group panics.
Breakable breakable(const Groups& groups, const Group& g) {
  switch (g.kind) {
    case GroupKind::Artifact:
      return {2, 1};
    case GroupKind::Link:
      return {1, 1};
    case GroupKind::Par:
      return {1, 0};
    case GroupKind::TextAttr:
      return {2, 2};
    case GroupKind::Standard: {
      const auto& t = groups.tags.tags.at(g.tag);
      // A tag already taken counts as not breakable, where TagStorage::at would panic.
      if (!t) return {0, 0};
      switch (t->kind) {
        case w::TagKind::P:
          return {1, 0};
        case w::TagKind::Span:
        case w::TagKind::Strong:
        case w::TagKind::Em:
          return {2, 1};
        case w::TagKind::Reference:
        case w::TagKind::Code:
        case w::TagKind::Link:
          return {1, 1};
        default:
          return {0, 0};
      }
    }
    default:
      return {0, 0};
  }
}

// Plain text is filed as a bare sequence. Text with attributes joins the last child if that is a
// run with the same ones: two strong pieces in a row make one run with two ids, while a plain
// piece between them keeps them apart and the order intact.
void push_text(Groups& groups, Group& g, const ResolvedTextAttrs& attrs, w::MarkedId id) {
  if (!attrs.any()) {
    g.children.push_back(GroupChild::marked(id));
    return;
  }
  if (!g.children.empty()) {
    const GroupChild& last = g.children.back();
    if (last.kind == GroupChild::Kind::Text && groups.texts[last.id].attrs.same(attrs)) {
      groups.texts[last.id].ids.push_back(id);
      return;
    }
  }
  g.children.push_back(GroupChild::text(groups.texts.push(TextRun{{id}, attrs})));
}

}  // namespace lanyx_pdf::tags
