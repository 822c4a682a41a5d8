// Attachments into scripts items: nested attach elements merge level by
// level, so that an attachment given to an outer level lands on the
// innermost level whose slot is free; top and bottom attachments without
// limits move to the right; primes group with a top attachment.
#include "lanyx_library/math/attach.hpp"

#include <array>
#include <deque>

#include "constructs.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::math::ir::resolve {

namespace {

// The attachment positions, in the order the levels take them.
enum Pos : size_t { T, B, TL, TR, BL, BR, kPositions };

// Per position, the attachment of every open level, outermost first. A
// level without its own attachment takes the one of the level around it,
// and every further-out attachment moves one level inward: that shift is a
// free slot in front, so each level costs constant time and a nesting of n
// levels costs O(n), not O(n²).
struct AttachLists {
  std::array<std::deque<std::optional<Content>>, kPositions> pos;

  void open(Pos p, std::optional<Content> own) {
    if (own) {
      pos[p].push_back(std::move(own));
    } else {
      pos[p].push_front(std::nullopt);
    }
  }
  // Gives `value` to the innermost open level; what it displaces moves one
  // level further out.
  void unmerge(Pos p, std::optional<Content> value) {
    auto& d = pos[p];
    for (size_t i = d.size(); value;) {
      if (i == 0) lanyx_utils::panic("only called if we previously merged inward");
      --i;
      std::swap(d[i], value);
    }
  }
  std::optional<Content> close(Pos p) {
    std::optional<Content> v = std::move(pos[p].back());
    pos[p].pop_back();
    return v;
  }
};

SourceResult<MathItem> resolve_inner_attach(const AttachElem& elem, Span span, AttachLists& lists, bool received_flag,
                                            MathResolver& r, const StyleChain& styles) {
  CV_TRY_VOID(r.enter(span));
  struct Leave {
    MathResolver& r;
    ~Leave() { r.leave(); }
  } leave{r};

  lists.open(TL, elem.get_tl(styles));
  std::optional<Content> own_t = elem.get_t(styles);
  std::optional<Content> own_tr = elem.get_tr(styles);
  bool flag = own_tr ? false : (own_t.has_value() || received_flag);
  lists.open(T, std::move(own_t));
  lists.open(TR, std::move(own_tr));
  lists.open(B, elem.get_b(styles));
  lists.open(BL, elem.get_bl(styles));
  lists.open(BR, elem.get_br(styles));

  const Content* base = &elem.base;
  while (base->is<EquationElem>()) base = &base->payload<EquationElem>().body;
  SourceResult<MathItem> base_item =
      base->is<AttachElem>() ? resolve_inner_attach(base->payload<AttachElem>(), base->span(), lists, flag, r, styles)
                             : r.resolve_into_item(*base, styles);
  if (!base_item) return base_item;

  std::optional<Content> t = lists.close(T), b = lists.close(B), tl = lists.close(TL), tr = lists.close(TR),
                         bl = lists.close(BL), br = lists.close(BR);
  if (!t && !b && !tl && !tr && !bl && !br) return base_item;

  bool limits = false;
  if (const Component* c = base_item->component()) {
    limits = c->props.limits == Limits::Always ||
             (c->props.limits == Limits::Display && EquationElem::size_in(styles) == MathSize::Display);
  }
  if (t && !limits) {
    if (!tr) {
      tr = std::move(t);
      t.reset();
    } else if (tr->is<PrimesElem>()) {
      if (flag) {
        // The primes belong to the level around this one.
        lists.unmerge(TR, std::move(tr));
        tr = std::move(t);
      } else {
        tr = foundations::content::add(std::move(*tr), std::move(*t));
      }
      t.reset();
    }
  }
  if (!limits && !br && b) {
    br = std::move(b);
    b.reset();
  }

  const StyleChain& sup = r.store_styles(style_for_superscript(styles), styles);
  foundations::Styles sub_list = style_for_superscript(styles);
  EquationElem::set_cramped(sub_list, true);
  const StyleChain& sub = r.store_styles(std::move(sub_list), styles);
  auto resolve = [&](std::optional<Content>& c, const StyleChain& chain) -> SourceResult<std::optional<MathItem>> {
    if (!c) return std::optional<MathItem>();
    CV_TRY(MathItem item, r.resolve_into_item(r.store(std::move(*c)), chain));
    return std::optional<MathItem>(std::move(item));
  };
  CV_TRY(std::optional<MathItem> ti, resolve(t, sup));
  CV_TRY(std::optional<MathItem> bi, resolve(b, sub));
  CV_TRY(std::optional<MathItem> tli, resolve(tl, sup));
  CV_TRY(std::optional<MathItem> bli, resolve(bl, sub));
  CV_TRY(std::optional<MathItem> tri, resolve(tr, sup));
  CV_TRY(std::optional<MathItem> bri, resolve(br, sub));
  return ScriptsItem::create(std::move(*base_item), std::move(ti), std::move(bi), std::move(tli), std::move(bli),
                             std::move(tri), std::move(bri), styles);
}

}  // namespace

SourceResult<void> resolve_attach(const AttachElem& elem, MathResolver& r, const StyleChain& styles) {
  AttachLists lists;
  CV_TRY(MathItem item, resolve_inner_attach(elem, elem.base.span(), lists, false, r, styles));
  r.push(std::move(item));
  return {};
}

SourceResult<void> resolve_scripts(const ScriptsElem& elem, MathResolver& r, const StyleChain& styles) {
  CV_TRY(MathItem item, r.resolve_into_item(elem.body, styles));
  if (Component* c = item.component()) c->props.limits = Limits::Never;
  r.push(std::move(item));
  return {};
}

SourceResult<void> resolve_limits(const LimitsElem& elem, MathResolver& r, const StyleChain& styles) {
  CV_TRY(MathItem item, r.resolve_into_item(elem.body, styles));
  if (Component* c = item.component()) {
    c->props.limits = elem.get_inline_(styles) ? Limits::Always : Limits::Display;
  }
  r.push(std::move(item));
  return {};
}

SourceResult<void> resolve_primes(const PrimesElem& elem, Span span, MathResolver& r, const StyleChain& styles) {
  static constexpr char32_t kPrimes[] = {U'\u2032', U'\u2033', U'\u2034', U'\u2057'};
  uint64_t n = elem.count.v;
  if (n >= 1 && n <= 4) {
    CV_TRY(MathItem item, r.resolve_into_item(symbol(r, kPrimes[n - 1], span), styles));
    r.push(std::move(item));
    return {};
  }
  r.push(make_boxed(PrimesItem{n}, styles, kUnsetClass, Span::detached()));
  return {};
}

}  // namespace lanyx_library::math::ir::resolve
