// The class and spacing pass, and rows from its output.
#include "lanyx_library/math/ir/process.hpp"

#include <cstdint>

#include "lanyx_utils/panic.hpp"

namespace lanyx_library::math::ir::process {

namespace {

constexpr uint8_t C(MathClass c) { return class_id(c); }

// The class an item counts as for spacing, on the left or on the right.
uint8_t effective_class(const MathItem& item, bool left) {
  const Component* c = item.component();
  if (!c) return item.inherited_class();
  // A class that was set wins. Only a fence without one is judged by its sides: as a left
  // neighbour by its closing delimiter, as a right neighbour by its opening one, and as Normal
  // where that delimiter is missing.
  if (c->props.class_ != kUnsetClass) return c->props.class_;
  if (const FencedItem* f = c->get<FencedItem>()) {
    if (left) return f->close ? C(MathClass::Closing) : C(MathClass::Normal);
    return f->open ? C(MathClass::Opening) : C(MathClass::Normal);
  }
  return C(MathClass::Normal);
}

bool is_script(const MathItem& item) {
  const Component* c = item.component();
  return c && c->props.size <= MathSize::Script;
}

bool is_spaced(const MathItem& item) {
  const Component* c = item.component();
  if (!c) return false;
  uint8_t k = c->props.class_;
  if (k == C(MathClass::Fence)) return true;
  return c->props.spaced && (k == C(MathClass::Normal) || k == C(MathClass::Alphabetic) || k == kUnsetClass);
}

// Fills the space in only if nothing set it before, so a value put there during resolving, such as
// the zero beside a horizontal fraction's slash, stands.
void set_rspace(MathItem& item, double em) {
  Component* c = item.component();
  if (c && !c->props.rspace) c->props.rspace = Em::of(em);
}
void set_lspace(MathItem& item, double em) {
  Component* c = item.component();
  if (c && !c->props.lspace) c->props.lspace = Em::of(em);
}

// Skips tags and transparent components from the end; the index of the
// first other item.
std::optional<size_t> last_significant(const std::vector<RawMathItem>& items) {
  for (size_t i = items.size(); i-- > 0;) {
    const MathItem* m = items[i].item();
    if (m && !m->significant()) continue;
    return i;
  }
  return std::nullopt;
}

bool is_weak_spacing(const RawMathItem& raw) {
  const MathItem* m = raw.item();
  const SpacingItem* s = m ? m->spacing() : nullptr;
  return s && s->weak;
}

}  // namespace

std::optional<MathItem> spacing(MathItem& left, std::optional<MathItem> space, MathItem& right) {
  // The first rule that matches ends the search, so their order matters. Class spacing is written
  // onto `left` or `right`; only the last rule hands the typed space back to be kept. For `a + b`,
  // the call on `a` and the plus sets medium space on the left of the plus, and the call on the
  // plus and `b` sets it on the right.
  uint8_t l = effective_class(left, true);
  uint8_t r = effective_class(right, false);
  auto is = [](uint8_t k, MathClass c) { return k == C(c); };
  if (is(r, MathClass::Punctuation)) return std::nullopt;
  if (is(l, MathClass::Opening)) return std::nullopt;
  if (is(l, MathClass::Punctuation) && !is_script(left)) {
    set_rspace(left, kThinSpace);
    return std::nullopt;
  }
  if (is(r, MathClass::Closing)) return std::nullopt;
  if (is(l, MathClass::Relation) && is(r, MathClass::Relation)) return std::nullopt;
  if (is(l, MathClass::Relation) && !is_script(left)) {
    set_rspace(left, kThickSpace);
    return std::nullopt;
  }
  if (is(r, MathClass::Relation) && !is_script(right)) {
    set_lspace(right, kThickSpace);
    return std::nullopt;
  }
  if (is(l, MathClass::Binary) && !is_script(left)) {
    set_rspace(left, kMediumSpace);
    return std::nullopt;
  }
  if (is(r, MathClass::Binary) && !is_script(right)) {
    set_lspace(right, kMediumSpace);
    return std::nullopt;
  }
  // An operator directly before a fence or an opening delimiter gets no space, as in `sin(x)`,
  // whereas `sin x` gets a thin one.
  if (is(l, MathClass::Large) && (is(r, MathClass::Fence) || is(r, MathClass::Opening))) return std::nullopt;
  if (is(l, MathClass::Large)) {
    set_rspace(left, kThinSpace);
    return std::nullopt;
  }
  if (is(r, MathClass::Large)) {
    set_lspace(right, kThinSpace);
    return std::nullopt;
  }
  if (is_spaced(left) || is_spaced(right)) return space;
  return std::nullopt;
}

Preprocessed space_run(std::vector<RawMathItem>&& run, bool drop_linebreaks) {
  Preprocessed out;
  out.items.reserve(run.size());
  // The index of the left neighbour, or `kNone`.
  constexpr size_t kNone = SIZE_MAX;
  size_t prev = kNone;
  // The last typed space, held back until the next visible item decides whether it stays. One
  // still waiting at the end of the run is dropped.
  std::optional<MathItem> pending;
  for (RawMathItem& raw : run) {
    if (raw.is_align_point()) {
      // `prev` and `pending` are left alone, so the items on both sides of an alignment point are
      // spaced as if it were not there.
      out.items.push_back(std::move(raw));
      out.has_align = true;
      continue;
    }
    if (raw.is_linebreak()) {
      out.saw_linebreak = true;
      if (drop_linebreaks) continue;
      out.items.push_back(std::move(raw));
      ++out.row_breaks;
      pending.reset();
      prev = kNone;
      continue;
    }
    MathItem& item = *raw.item();
    if (Component* c = item.component()) {
      // A sign such as minus turns binary only after something it can operate on. In `a - b` it
      // becomes Binary and gets medium space; in `= -b` the relation before it leaves it Vary,
      // without binary space. This has to come before `spacing`, which reads the class.
      if (c->props.class_ == C(MathClass::Vary) && prev != kNone) {
        const Component* p = out.items[prev].item()->component();
        if (p) {
          uint8_t k = p->props.class_;
          if (k == C(MathClass::Normal) || k == C(MathClass::Alphabetic) || k == C(MathClass::Closing) ||
              k == C(MathClass::Fence) || k == kUnsetClass) {
            c->props.class_ = C(MathClass::Binary);
          }
        }
      }
      if (!c->props.transparent) {
        if (prev != kNone) {
          std::optional<MathItem> kept = spacing(*out.items[prev].item(), std::move(pending), item);
          // Moving out of an optional does not empty it, so it is cleared by hand; otherwise the
          // used space would still look pending.
          pending.reset();
          // The kept space goes straight after the left neighbour, ahead of any tags pushed since.
          // The new `prev` is taken only after this insertion, which shifts later positions by
          // one.
          if (kept) out.items.insert(out.items.begin() + std::ptrdiff_t(prev + 1), RawMathItem(std::move(*kept)));
        }
        prev = out.items.size();
      }
      out.items.push_back(std::move(raw));
      continue;
    }
    if (const SpacingItem* s = item.spacing()) {
      // Explicit spacing replaces a typed space before it, and with `prev` cleared the items on
      // its two sides get no class spacing from each other.
      pending.reset();
      prev = kNone;
      if (!s->weak) {
        out.items.push_back(std::move(raw));
        continue;
      }
      std::optional<size_t> found = last_significant(out.items);
      if (!found) continue;
      if (is_weak_spacing(out.items[*found])) {
        // Neighbouring weak spacings collapse into the larger one. Amount and font size are copied
        // together, so that the amount is still read against the font size it came with.
        auto& earlier = std::get<SpacingItem>(out.items[*found].item()->v);
        if (s->resolved() > earlier.resolved()) {
          earlier.amount = s->amount;
          earlier.font_size = s->font_size;
        }
        continue;
      }
      out.items.push_back(std::move(raw));
      continue;
    }
    if (item.is_space()) {
      if (prev != kNone) pending = std::move(item);
      continue;
    }
    // A tag: kept in place, neighbours unchanged.
    out.items.push_back(std::move(raw));
  }
  return out;
}

Preprocessed preprocess(std::vector<RawMathItem>&& run, bool drop_linebreaks) {
  Preprocessed out = space_run(std::move(run), drop_linebreaks);
  // Weak spacing at the end goes first, so that a line break just before it becomes the last item
  // and is removed by the next step.
  if (auto i = last_significant(out.items); i && is_weak_spacing(out.items[*i])) {
    out.items.erase(out.items.begin() + std::ptrdiff_t(*i));
  }
  if (auto i = last_significant(out.items); i && out.items[*i].is_linebreak()) {
    out.items.erase(out.items.begin() + std::ptrdiff_t(*i));
    // Keeps the count equal to the breaks still in `items`; `resolve_into_item` takes zero to mean
    // a single row.
    --out.row_breaks;
  }
  return out;
}

std::optional<multiline::AlignedRow> process_group(RawMathItem item, std::vector<RawMathItem>& buffer,
                                                   const StyleChain& styles) {
  if (!item.is_linebreak()) {
    buffer.push_back(std::move(item));
    return std::nullopt;
  }
  std::vector<RawMathItem> row = std::move(buffer);
  buffer.clear();
  return multiline::split_at_align(std::move(row), styles);
}

std::vector<multiline::AlignedRow> split_rows(std::vector<RawMathItem>&& items, const StyleChain& styles) {
  std::vector<multiline::AlignedRow> rows;
  std::vector<RawMathItem> buffer;
  // A closing break flushes the last row through the same path, so n breaks give n + 1 rows. Two
  // breaks with nothing between them give an empty row.
  items.emplace_back(LinebreakMark{});
  for (RawMathItem& raw : items) {
    if (auto row = process_group(std::move(raw), buffer, styles)) rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace lanyx_library::math::ir::process

namespace lanyx_library::math::ir::multiline {

AlignedRow split_at_align(std::vector<RawMathItem>&& run, const StyleChain& styles) {
  std::vector<std::vector<MathItem>> segments(1);
  bool after_align = false;
  for (RawMathItem& raw : run) {
    if (raw.is_align_point()) {
      segments.emplace_back();
      after_align = true;
      continue;
    }
    if (raw.is_linebreak()) lanyx_utils::panic("internal error: entered unreachable code");
    MathItem& item = *raw.item();
    if (after_align && item.significant()) {
      after_align = false;
      Component* c = item.component();
      // An even `segments.size()` means the current segment has an odd index, counting from 0. In
      // `a &= b` the relation opens segment 1, the size is 2, and its left space is suppressed;
      // right after a second alignment point the size is 3 and the space is kept.
      bool odd = segments.size() % 2 == 0;
      if (odd && c &&
          (c->props.class_ == class_id(MathClass::Binary) || c->props.class_ == class_id(MathClass::Relation))) {
        c->props.lspace_suppressed = true;
      }
    }
    segments.back().push_back(std::move(item));
  }
  AlignedRow row;
  row.segments.reserve(segments.size());
  for (auto& seg : segments) {
    // A lone item needs no group; an empty segment becomes an empty group, so it still holds its
    // place in the row.
    if (seg.size() == 1) {
      row.segments.push_back(std::move(seg.front()));
    } else {
      row.segments.push_back(make_group(std::move(seg), styles));
    }
  }
  return row;
}

}  // namespace lanyx_library::math::ir::multiline
