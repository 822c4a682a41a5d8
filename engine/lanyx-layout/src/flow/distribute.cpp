// The distributor: fills one region with flow children, child by child,
// until the region is full or the children run out, then positions what it
// placed.
//
// Spacing is kept as items while distributing and settled when the region
// finishes: weak spacing collapses with its weak neighbour, trailing weak
// spacing is trimmed, fractional spacing and fractional blocks share the
// free height. A run of sticky blocks at the end of a region moves to the
// next region with the block that follows it, by restoring the work as it
// was before the first of them.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

#include "block.hpp"
#include "compose.hpp"

namespace lanyx_layout::flow {

namespace {

std::atomic<size_t> g_spill_heights{0};
std::atomic<size_t> g_ahead_scanned{0};

// The hash of the pieces drawn so far, `so_far`, with one more, `next`.
u128 drawn_hash(u128 so_far, const Frame& next) {
  lanyx_utils::hash::StableHasher h;
  h.write_u128(so_far);
  h.write_u128(lay::hash128(next));
  return h.finish128();
}

// How often a column is laid out again for pieces kept whole that ran past
// the room they were given once more (see `Distributor::resume_spill`).
constexpr size_t kWholeRegrowths = 4;

struct Item {
  enum class Kind : uint8_t { Tag, Abs, Fr, Frame, Placed };
  Kind kind = Kind::Tag;
  const Tag* tag = nullptr;
  lanyx_layout::Abs amount;
  lanyx_layout::Fr fr;
  uint8_t weakness = 0;
  SingleChild* block = nullptr;  // a fractional block
  Frame frame;
  Axes<FixedAlignment> align;
  PlacedChild* placed = nullptr;

  bool is_weak_abs() const { return kind == Kind::Abs && weakness > 0; }
  static Item of(Kind k) {
    Item it;
    it.kind = k;
    return it;
  }
};

struct Snapshot {
  Work work;
  size_t items;
};

// Whether a frame holds nothing but tags, links and frames of no size that
// hold nothing else either: the pieces of a block of breaks alone, and
// those of the blocks of breaks within it.
bool shows_nothing(const Frame& f) {
  for (const auto& [pos, it] : f.items()) {
    if (std::holds_alternative<lay::LinkItem>(it.v) || std::holds_alternative<Tag>(it.v)) continue;
    const auto* group = std::get_if<lay::GroupItem>(&it.v);
    if (!group || !group->frame.size().x.is_zero() || !group->frame.size().y.is_zero() ||
        !shows_nothing(group->frame))
      return false;
  }
  return true;
}

// Whether a frame counts as content: one with a size, or with an item
// other than links and tags.
bool frame_is_content(const Frame& f) {
  if (!f.size().x.is_zero() || !f.size().y.is_zero()) return true;
  for (const auto& [pos, it] : f.items()) {
    if (!std::holds_alternative<lay::LinkItem>(it.v) && !std::holds_alternative<Tag>(it.v)) return true;
  }
  return false;
}

// Whether an item counts as content: a region holding none is not emitted.
bool is_content(const Item& item) {
  switch (item.kind) {
    case Item::Kind::Tag:
      return false;
    case Item::Kind::Placed:
      return item.placed->floating;
    case Item::Kind::Frame:
      return frame_is_content(item.frame);
    default:
      return true;
  }
}

class Distributor {
 public:
  Distributor(Composer& composer, const Regions& regions, const Work* begun)
      : c_(composer), regions_(regions), begun_(begun) {}

  Composed<Frame> run() {
    Regions initial = regions_;
    final_ = !initial.may_progress();
    // The work as the distribution began it, to give the region back with
    // (see `distribute`): a copy only where the column's does not stand for it.
    std::optional<Work> copy;
    if (!begun_) copy.emplace(c_.work);
    const Work& init = begun_ ? *begun_ : *copy;
    std::optional<Stop> stop;
    if (c_.work.spill) stop = resume_spill();
    if (!stop) {
      while (const Child* child = c_.work.head()) {
        stop = this->child(*child);
        if (stop) break;
        c_.work.advance();
      }
    }
    bool forced;
    if (!stop) {
      forced = c_.work.done();
    } else if (stop->kind == Stop::Kind::Finish) {
      forced = stop->forced;
    } else {
      return std::move(*stop);
    }
    return finalize(Region{initial.size, initial.expand}, init, copy, forced);
  }

 private:
  Work& work() { return c_.work; }
  bool may_progress() const { return regions_.may_progress(); }
  // Whether a region ahead has more room than this one has left: what fits
  // nowhere moves on only so far, or it would move on through every region
  // a grid continued over pages offers its cells, the grid growing a page
  // for each.
  bool room_ahead() { return may_progress() && tallest_ahead() > regions_.size.y; }
  // The tallest region after this one; the backlog is looked through once
  // per region. Regions ahead may have less than no room (a padding taller
  // than a grid row's pieces): with no region of the last height to stand
  // for none, the tallest is only among those given, or a region given one
  // by one would look roomier ahead than its like with that last height,
  // and what fits in neither moves on through every one of them.
  Abs tallest_ahead() {
    if (!tallest_ahead_) {
      std::optional<Abs> tallest = regions_.last;
      if (auto of_backlog = composed_tallest(regions_.backlog)) {
        tallest = tallest ? lay::max(*tallest, *of_backlog) : *of_backlog;
      } else {
        for (Abs h : regions_.backlog) tallest = tallest ? lay::max(*tallest, h) : h;
        if (!regions_.backlog.empty()) g_ahead_scanned.fetch_add(regions_.backlog.size(), std::memory_order_relaxed);
      }
      tallest_ahead_ = tallest.value_or(regions_.size.y);
    }
    return *tallest_ahead_;
  }

  void flush_tags() {
    for (const Tag* t : work().tags) {
      Item it = Item::of(Item::Kind::Tag);
      it.tag = t;
      items_.push_back(std::move(it));
    }
    work().tags.clear();
  }

  void restore(Snapshot snapshot) {
    c_.work = std::move(snapshot.work);
    items_.resize(snapshot.items, Item::of(Item::Kind::Tag));
  }

  Stopped child(const Child& child) {
    switch (child.kind) {
      case Child::Kind::Tag:
        work().tags.push_back(child.tag());
        return std::nullopt;
      case Child::Kind::Rel:
        rel(child.rel(), child.weak);
        return std::nullopt;
      case Child::Kind::Fr:
        fr(child.fr(), child.weak);
        return std::nullopt;
      case Child::Kind::Line:
        return line(*child.line());
      case Child::Kind::Single:
        return single(*child.single());
      case Child::Kind::Multi:
        return multi(*child.multi());
      case Child::Kind::Placed:
        return placed(*child.placed());
      case Child::Kind::Flush:
        if (!work().floats.empty()) return Stop::finish(false);
        return std::nullopt;
      case Child::Kind::Break: {
        c_.room_read = true;
        bool weak = child.weak != 0;
        if (weak && items_.empty()) return std::nullopt;
        if (regions_.backlog.empty() && !regions_.last) return std::nullopt;
        work().advance();
        return Stop::finish(true);
      }
    }
    return std::nullopt;
  }

  void rel(Rel<Abs> amount, uint8_t weakness) {
    Abs v = lay::relative_to(amount, regions_.full);
    if (weakness > 0) {
      bool push = false;
      for (size_t i = items_.size(); i-- > 0;) {
        Item& it = items_[i];
        if (it.kind == Item::Kind::Tag || it.kind == Item::Kind::Placed) continue;
        if (it.kind == Item::Kind::Abs && it.weakness == 0) continue;
        if (it.kind == Item::Kind::Frame || (it.kind == Item::Kind::Fr && it.block)) {
          push = true;
          break;
        }
        if (it.kind == Item::Kind::Fr) return;
        // Two weak spacings meet: the stronger stays, of equal weakness the
        // larger amount.
        if (weakness > it.weakness) return;
        if (weakness < it.weakness || v > it.amount) {
          regions_.size.y = nan_zero(regions_.size.y - (v - it.amount));
          it.amount = v;
          it.weakness = weakness;
        }
        return;
      }
      // Weak spacing at the start of a region goes away.
      if (!push) return;
    }
    regions_.size.y = nan_zero(regions_.size.y - v);
    Item it = Item::of(Item::Kind::Abs);
    it.amount = v;
    it.weakness = weakness;
    items_.push_back(std::move(it));
  }

  void fr(Fr amount, uint8_t weakness) {
    c_.room_read = true;
    if (weakness > 0) {
      bool push = false;
      for (size_t i = items_.size(); i-- > 0;) {
        Item& it = items_[i];
        if (it.kind == Item::Kind::Tag || it.kind == Item::Kind::Placed ||
            it.kind == Item::Kind::Abs)
          continue;
        if (it.kind == Item::Kind::Frame ||
            (it.kind == Item::Kind::Fr && (it.weakness == 0 || it.block))) {
          push = true;
          break;
        }
        if (weakness > it.weakness) return;
        if (weakness < it.weakness || amount.get() > it.fr.get()) {
          it.fr = amount;
          it.weakness = weakness;
        }
        return;
      }
      if (!push) return;
    }
    trim_spacing();
    Item it = Item::of(Item::Kind::Fr);
    it.fr = amount;
    it.weakness = weakness;
    items_.push_back(std::move(it));
  }

  void trim_spacing() {
    for (size_t i = items_.size(); i-- > 0;) {
      Item& it = items_[i];
      if (it.kind == Item::Kind::Tag || it.kind == Item::Kind::Placed) continue;
      if (it.kind == Item::Kind::Abs && it.weakness == 0) continue;
      if (it.is_weak_abs()) {
        regions_.size.y = nan_zero(regions_.size.y + it.amount);
        items_.erase(items_.begin() + ptrdiff_t(i));
        return;
      }
      if (it.kind == Item::Kind::Fr && it.weakness > 0 && !it.block) {
        items_.erase(items_.begin() + ptrdiff_t(i));
        return;
      }
      return;
    }
  }

  Stopped line(LineChild& line) {
    if (!fits(line.frame.height(), regions_.size.y)) {
      c_.room_read = true;
      if (room_ahead()) return Stop::finish(false);
    }
    bool need_fits = fits(line.need, regions_.size.y);
    if (!need_fits) {
      c_.room_read = true;
      std::optional<Abs> next;
      if (!regions_.backlog.empty()) {
        next = regions_.backlog.front();
      } else if (regions_.last) {
        next = *regions_.last;
      }
      if (next && fits(line.need, *next)) return Stop::finish(false);
    }
    // A line whose need fits stays only while its need keeps fitting: the
    // entries of its footnotes leave room for the lines it carries along,
    // else the relayout their insertion causes would move the line on and
    // leave the entries a region before their marker.
    Abs free = regions_.size.y;
    Abs need = need_fits ? line.need : line.frame.height();
    if (auto s = frame(line.frame, line.align, false, false, need)) return s;
    if (need_fits) {
      Abs left = nan_zero(free - line.need);
      floor_ = floor_ ? lay::min(*floor_, left) : left;
    }
    return std::nullopt;
  }

  Stopped single(SingleChild& child) {
    span_ = child.elem->span();
    Abs full = lay::max(regions_.full, c_.block_full);
    auto laid = child.layout(c_.engine, Region{Size{regions_.size.x, full}, regions_.expand});
    if (!laid) return Stop::error(std::move(laid.error()));
    if (child.fraction) {
      c_.room_read = true;
      if (auto s = c_.footnotes(regions_, *laid, Abs(), false, true)) return s;
      flush_tags();
      Item it = Item::of(Item::Kind::Fr);
      it.fr = *child.fraction;
      it.block = &child;
      items_.push_back(std::move(it));
      return std::nullopt;
    }
    if (!fits(laid->height(), regions_.size.y)) {
      c_.room_read = true;
      if (room_ahead()) return Stop::finish(false);
    }
    return frame(std::move(*laid), child.align, child.sticky, false);
  }

  // Whether a later region is taller than what is left of this one. A
  // block whose first piece comes out empty moves on only then: in regions
  // no taller it would start with an empty piece again, as one that opens
  // with a break does in a region of any height, and so move on from every
  // region but the last. Where the heights are given one by one (the pieces
  // of a grid row), that left its content to the last of them, drawn in one
  // piece over the rest of the row.
  bool later_is_roomier() { return tallest_ahead().get() > regions_.size.y.get() + kEpsilon; }

  Stopped multi(MultiChild& child) {
    span_ = child.elem->span();
    if (regions_.size.y.get() <= kEpsilon && may_progress()) {
      c_.room_read = true;
      return Stop::finish(false);
    }
    size_t runs = child.session_runs();
    // Only the first piece is taken here: the rest come from its state.
    auto laid = child.layout_full(c_.engine, regions_, true);
    if (!laid) return Stop::error(std::move(laid.error()));
    const auto& frames = laid->frames();
    bool spill = frames.size() > 1;
    if (spill || !laid->room_independent()) c_.room_read = true;
    bool any_items = std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return !shows_nothing(f); });
    if (frames.front().is_empty() && spill && any_items && later_is_roomier())
      return Stop::finish(false);
    // A block whose first piece is blank with no more room ahead (it opens
    // with a break) gives that piece in every region: the region is not
    // given back for it, or the next would be laid out alike.
    if (spill && (!any_items || !frame_is_content(frames.front()))) started_empty_ = true;
    // Laid out whole in one piece, the block has no state to be resumed
    // from, and a layout for other regions makes its work anew: what its
    // layouts shared goes now, or every block of a long document would keep
    // its realized body for as long as the flow lives.
    if (!spill) child.session.reset();
    Abs first = regions_.size.y;
    if (auto s = frame(frames.front(), child.align, child.sticky, true)) return s;
    if (spill) {
      work().spill =
          MultiSpill{&child,
                     first,
                     regions_.full,
                     {},
                     regions_.backlog.size(),
                     1,
                     drawn_hash(0, frames.front()),
                     std::make_shared<const std::vector<Abs>>(regions_.backlog.begin(), regions_.backlog.end()),
                     regions_.last,
                     child.resume_after(0, runs)};
      work().spill->blank = !any_items;
      work().advance();
      return Stop::finish(false);
    }
    return std::nullopt;
  }

  // A resumed piece that does not shrink with the room (one taken as it was
  // drawn, or holding such a piece) opens the column, in a region that a
  // float over the page may have made smaller since the piece was laid out.
  // Drawn there, the piece would run over the float: the float goes on to
  // the next region instead, as it would have had it met no room here. The
  // entries of footnotes leave such a piece its room otherwise (see
  // `Composer::whole_pieces`).
  Stopped overruns_page_float(Abs height) {
    Abs room = regions_.size.y + c_.column_insertions.footnote_size;
    if (fits(height, room) || !may_progress() || !c_.defer_page_float()) return std::nullopt;
    return Stop::relayout(true);
  }

  // A piece of a block that draws nothing of its body (the insets and
  // borders of its pieces alone) and is taller than the room left: drawn,
  // it would run past its region, under the entries of its page. It waits
  // for a roomier region ahead instead.
  bool waits_for_room(const Frame& piece, Abs needed) {
    return !fits(needed, regions_.size.y) && may_progress() && later_is_roomier() && !shows_flow(piece, true);
  }

  // The regions a block with no state is laid out in again for its next
  // piece: its first region, the heights of those its pieces were drawn in
  // after it (the last just pushed), then the regions left here, less the
  // heights at their end that only repeat the last one (as far as an earlier
  // layout had them). Taken as last built where they come out the same (see
  // `BuiltRegions`).
  BuiltRegions& build_regions(MultiSpill& spill) {
    ComposedBacklog composed = composed_backlog();
    std::span<const Abs> here = regions_.backlog;
    Abs pushed = regions_.size.y;
    bool own = composed.part_of(here);
    // The same to the bit, as the regions' hash takes them (a zero may carry
    // a sign).
    auto same = [](Abs a, Abs b) { return std::bit_cast<uint64_t>(a.get()) == std::bit_cast<uint64_t>(b.get()); };
    auto same_last = [&](const std::optional<Abs>& a, const std::optional<Abs>& b) {
      return a.has_value() == b.has_value() && (!a || same(*a, *b));
    };
    auto& b = spill.built;
    if (b && b->drawn + 1 == spill.backlog.size() && same(b->width, regions_.size.x) && b->expand == regions_.expand &&
        same_last(b->last, regions_.last)) {
      // The next region of the composition they were built in: what follows
      // is what followed, less the height just drawn in.
      bool next = own && b->composition == composed.serial && !b->from.empty() &&
                  here.data() == b->from.data() + 1 && here.size() + 1 == b->from.size() && same(pushed, b->from_front);
      // Only the last height is left, and the one drawn in repeats it: it is
      // left off the end, as are those before it, where the regions built
      // were not kept longer than they are for an earlier layout.
      bool repeats = b->from.empty() && here.empty() && regions_.last && same(pushed, *regions_.last) &&
                     b->backlog->size() >= spill.min_backlog_len;
      if (next || repeats) {
        if (b.use_count() > 1) b = std::make_shared<BuiltRegions>(*b);
        b->drawn = spill.backlog.size();
        b->from = here;
        b->from_front = here.empty() ? Abs() : here.front();
        return *b;
      }
    }
    std::vector<Abs> backlog = spill.backlog.followed_by(here, regions_.last, spill.min_backlog_len);
    g_spill_heights.fetch_add(backlog.size(), std::memory_order_relaxed);
    spill.min_backlog_len = std::max(spill.min_backlog_len, backlog.size());
    auto shared = std::make_shared<const std::vector<Abs>>(std::move(backlog));
    Regions first{Size{regions_.size.x, spill.first}, regions_.expand, spill.full, *shared, regions_.last};
    u128 key = lanyx_utils::hash::hash128(first);
    b = std::make_shared<BuiltRegions>(BuiltRegions{std::move(shared), key, {}, spill.backlog.size(),
                                                    own ? composed.serial : 0, here, here.empty() ? Abs() : here.front(),
                                                    regions_.size.x, regions_.expand, regions_.last});
    return *b;
  }

  Stopped resume_spill() {
    c_.room_read = true;
    // As it stands before this region, for a piece that waits (above).
    MultiSpill before = *work().spill;
    MultiSpill spill = std::move(*work().spill);
    work().spill.reset();
    span_ = spill.multi->elem->span();
    if (spill.blank) started_empty_ = true;
    // A block resumed from its state waits here for room. One with no
    // state goes on by being laid out again over the regions its pieces
    // were drawn in, so it takes its piece for this region too: passed
    // over, it would be laid out without this region and might break
    // elsewhere than it was drawn.
    if (regions_.size.y.get() <= kEpsilon && may_progress() && spill.resume) {
      work().spill = std::move(spill);
      return Stop::finish(false);
    }
    if (spill.resume) {
      // What the piece holds may not shrink with the room (a piece of a
      // table within, kept as drawn): where entries took part of the
      // room, the column is laid out again with them leaving the piece
      // the height it takes, in which it is laid out from then on, as a
      // piece drawn from an earlier layout is.
      const MultiChild* multi = spill.multi;
      auto kept = std::find(c_.whole_pieces.begin(), c_.whole_pieces.end(), multi);
      bool whole = kept != c_.whole_pieces.end();
      Regions given = regions_;
      if (whole) given.size.y = lay::max(given.size.y, c_.whole_rooms[size_t(kept - c_.whole_pieces.begin())]);
      auto next = spill.multi->layout_next(c_.engine, *spill.resume, given);
      if (!next) return Stop::error(std::move(next.error()));
      // The drawn pieces came from states, not from one layout that the
      // block could be given again.
      if (!*next) lanyx_utils::panic("a resumed block lost the state its drawn pieces left");
      spill.backlog.push(regions_.size.y);
      Frame& piece = (*next)->frame;
      Abs needed = piece.height() + (*next)->overflow;
      if (!whole && (*next)->after && waits_for_room(piece, needed)) {
        work().spill = std::move(before);
        return Stop::finish(false);
      }
      if (auto s = overruns_page_float(needed)) return s;
      // `given` is the room left here, or for a piece kept whole the room it
      // took once. Given more room, such a piece may hold more (a table
      // within whose pieces come as drawn) and run past that room too: the
      // column is laid out again with the entries leaving it what it needs,
      // a bounded number of times.
      if (!fits(needed, given.size.y) && (!whole || c_.whole_regrowths < kWholeRegrowths)) {
        Abs room = nan_zero(given.size.y + (*next)->overflow);
        if (whole) {
          Abs& kept_room = c_.whole_rooms[size_t(kept - c_.whole_pieces.begin())];
          kept_room = lay::max(kept_room, room);
          ++c_.whole_regrowths;
        } else {
          c_.whole_pieces.push_back(multi);
          c_.whole_rooms.push_back(room);
        }
        c_.whole_pieces_grew = true;
        c_.whole_need = lay::max(c_.whole_need, needed);
      }
      // The entries of its markers remember the piece, should the room they
      // leave lose a marker (see `Composer::column`).
      c_.resumed_piece = whole ? nullptr : multi;
      c_.resumed_room = given.size.y;
      Stopped placed = frame(std::move(piece), spill.multi->align, false, !whole, std::nullopt, !whole);
      c_.resumed_piece = nullptr;
      if (placed) return placed;
      if ((*next)->after) {
        spill.resume = std::move((*next)->after);
        work().spill = std::move(spill);
        return Stop::finish(false);
      }
      spill.multi->session.reset();
      return std::nullopt;
    }
    spill.backlog.push(regions_.size.y);
    BuiltRegions& built = build_regions(spill);
    size_t skip = spill.drawn;
    auto as_drawn = [&](const lay::Fragment& f) {
      if (f.size() <= skip) return false;
      u128 h = 0;
      for (size_t i = 0; i < skip; ++i) h = drawn_hash(h, f.frames()[i]);
      return h == spill.drawn_hash;
    };
    Regions first{Size{regions_.size.x, spill.first}, regions_.expand, spill.full, *built.backlog,
                  regions_.last};
    size_t runs = spill.multi->session_runs();
    // The layout stays the block's while this piece is taken from it.
    const diag::SourceResult<Fragment>* laid = &spill.multi->layout_full(c_.engine, first, false, &built.keys);
    if (!*laid) return Stop::error((*laid).error());
    // Given the very regions of the whole layout that drew the pieces, the
    // block is that layout again (a layout depends on nothing else, as its
    // caches take it to): hashing every drawn piece once more, region after
    // region, would cost the square of its length.
    u128 key = built.key;
    // The pieces from here on are drawn from its layout in the regions as
    // they are now.
    auto drawn_in_first = [&] {
      spill.drawn_backlog = built.backlog;
      spill.drawn_last = regions_.last;
      spill.drawn_regions = key;
    };
    bool continued = spill.drawn_regions == key && (*laid)->size() > skip;
    bool redrawn = false;
    if (continued) {
      // The regions it was drawn in stand.
    } else if (as_drawn(**laid)) {
      drawn_in_first();
    } else {
      // The block breaks elsewhere in the regions as they are now: its next
      // piece comes from the layout that gave the drawn ones, which
      // continues where they end.
      Regions drawn{Size{regions_.size.x, spill.first}, regions_.expand, spill.full, *spill.drawn_backlog,
                    spill.drawn_last};
      redrawn = true;
      runs = spill.multi->session_runs();
      laid = &spill.multi->layout_full(c_.engine, drawn);
      if (!*laid) return Stop::error((*laid).error());
      if (as_drawn(**laid)) {
        spill.drawn_regions = lanyx_utils::hash::hash128(drawn);
      } else {
        // Pieces drawn in an export, whose caches hand their entries out,
        // may have come from layouts no longer to be had: laid out afresh
        // in the regions they were drawn in, the block breaks elsewhere
        // still. Its next piece then comes from its layout in the regions
        // as they are now, as a block's did before its drawn pieces were
        // kept, rather than stopping the document.
        redrawn = false;
        runs = spill.multi->session_runs();
        laid = &spill.multi->layout_full(c_.engine, first, false, &built.keys);
        if (!*laid) return Stop::error((*laid).error());
        if ((*laid)->size() <= skip) {
          spill.multi->session.reset();
          return std::nullopt;
        }
        drawn_in_first();
      }
    }
    const auto& frames = (*laid)->frames();
    if (skip + 1 < frames.size() && waits_for_room(frames[skip], frames[skip].height())) {
      work().spill = std::move(before);
      return Stop::finish(false);
    }
    if (auto s = overruns_page_float(frames[skip].height())) return s;
    bool more = skip + 1 < frames.size();
    if (redrawn && more && frames[skip].is_empty()) redrawn_empty_ = true;
    spill.drawn_hash = drawn_hash(spill.drawn_hash, frames[skip]);
    ++spill.drawn;
    // Such a piece was laid out for the room the region had before: where
    // footnote entries took part of it since, the column is laid out again
    // with the entries leaving the piece its whole height.
    const MultiChild* multi = spill.multi;
    bool whole = std::find(c_.whole_pieces.begin(), c_.whole_pieces.end(), multi) != c_.whole_pieces.end();
    if (redrawn && !whole && !fits(frames[skip].height(), regions_.size.y)) {
      c_.whole_pieces.push_back(multi);
      c_.whole_rooms.push_back(regions_.size.y);
      c_.whole_pieces_grew = true;
      c_.whole_need = lay::max(c_.whole_need, frames[skip].height());
    }
    if (auto s = frame(frames[skip], spill.multi->align, false, !whole, std::nullopt, !whole)) return s;
    if (more) {
      spill.resume = spill.multi->resume_after(skip, runs);
      work().spill = std::move(spill);
      return Stop::finish(false);
    }
    // Its last piece is drawn: what its layouts shared goes (a later layout
    // of it makes that again).
    spill.multi->session.reset();
    return std::nullopt;
  }

  Stopped placed(PlacedChild& child) {
    c_.room_read = true;
    span_ = child.elem->span();
    if (child.floating) {
      Abs weak;
      for (size_t i = items_.size(); i-- > 0;) {
        const Item& it = items_[i];
        if (it.kind == Item::Kind::Tag || it.kind == Item::Kind::Placed) continue;
        if (it.kind == Item::Kind::Abs && it.weakness == 0) continue;
        if (it.is_weak_abs()) weak = it.amount;
        break;
      }
      bool clearance = std::any_of(items_.begin(), items_.end(),
                                   [](const Item& it) { return it.kind == Item::Kind::Frame; });
      regions_.size.y = nan_zero(regions_.size.y + weak);
      Stopped s = c_.float_(child, regions_, clearance, true);
      if (s) return s;
      regions_.size.y = nan_zero(regions_.size.y - weak);
      return std::nullopt;
    }
    auto laid = child.layout(c_.engine, Size{regions_.size.x, regions_.full});
    if (!laid) return Stop::error(std::move(laid.error()));
    if (auto s = c_.footnotes(regions_, *laid, Abs(), true, true)) return s;
    flush_tags();
    Item it = Item::of(Item::Kind::Placed);
    it.frame = std::move(*laid);
    it.placed = &child;
    items_.push_back(std::move(it));
    return std::nullopt;
  }

  // `need` is the height from the frame's top that must stay in this region
  // with it (the frame's own height when not given).
  Stopped frame(Frame f, Axes<FixedAlignment> align, bool sticky, bool breakable,
                std::optional<Abs> need = std::nullopt, bool migratable = true) {
    if (!sticky && !f.is_empty()) {
      sticky_.reset();
      stickable_.reset();
    }
    if (sticky && !sticky_) {
      // Footnote entries go where their markers go: the room they take here
      // would be taken in the next region too, so it does not make moving
      // on worth it.
      if (!stickable_) {
        Regions without = regions_;
        without.size.y = nan_zero(without.size.y + c_.column_insertions.footnote_size);
        // A run that opens the region moves on only to more room: in a region
        // no taller it would open that one the same way, and move on again
        // from every region ahead.
        bool opens = std::none_of(items_.begin(), items_.end(), is_content);
        bool roomier = tallest_ahead().get() > without.size.y.get() + kEpsilon;
        stickable_ = without.may_progress() && !c_.sticky_stays && (!opens || roomier);
      }
      if (*stickable_) sticky_.emplace(Snapshot{work(), items_.size()});
    }
    // The footnotes' entries leave room for this frame's need and for the
    // needs of the lines before it that reach past it.
    Abs flow_need = need.value_or(f.height());
    if (floor_) flow_need = lay::max(flow_need, nan_zero(regions_.size.y - *floor_));
    if (auto s = c_.footnotes(regions_, f, flow_need, breakable, migratable, breakable)) return s;
    regions_.size.y = nan_zero(regions_.size.y - f.height());
    flush_tags();
    Item it = Item::of(Item::Kind::Frame);
    it.frame = std::move(f);
    it.align = align;
    items_.push_back(std::move(it));
    return std::nullopt;
  }

  // A region that shows nothing is given back, its work as before, for the
  // next region to take. From a region that is followed by its like, the
  // next is laid out as this one was: a resumed block's empty piece (one
  // laid out as the block was drawn, which breaks where it broke before)
  // would be given back region after region. Such a piece is drawn here. So
  // is one taken from the layout that drew the pieces, whatever the region:
  // that layout gives the same piece in every region, and it was made for
  // a region of its own (mostly one given back before for showing nothing).
  // And so is a piece, with more to come, of a block that shows nothing in
  // any of its pieces (it holds only breaks), or a blank first piece of a
  // block that opens with a break: every region would give it back alike.
  bool takes_empty_piece(const Work& init) const {
    if (started_empty_ && c_.work.spill) return true;
    if (!init.spill || (!final_ && !redrawn_empty_)) return false;
    const Work& now = c_.work;
    return !now.spill || now.spill->backlog.size() != init.spill->backlog.size();
  }

  Composed<Frame> finalize(Region region, const Work& init, std::optional<Work>& copy, bool forced) {
    if (forced) {
      flush_tags();
    } else if (std::none_of(items_.begin(), items_.end(), is_content) && !takes_empty_piece(init)) {
      if (copy) {
        restore(Snapshot{std::move(*copy), 0});
      } else {
        restore(Snapshot{init, 0});
        c_.work.footnote_spill.reset();
      }
    } else if (sticky_) {
      Snapshot s = std::move(*sticky_);
      sticky_.reset();
      restore(std::move(s));
    }
    trim_spacing();

    Abs used;
    double fr_total = 0;
    Abs widest;
    bool draws = false;
    for (const Item& it : items_) {
      if (it.kind == Item::Kind::Abs) used = used + it.amount;
      if (it.kind == Item::Kind::Frame) {
        used = used + it.frame.height();
        widest = lay::max(widest, it.frame.width());
        draws = true;
      }
      if (it.kind == Item::Kind::Fr) fr_total += it.fr.get();
    }
    used = nan_zero(used);
    Abs free;
    Abs H = region.size.y;
    // What the items take before fractional spacing fills the rest: more
    // than the region runs past it, spacing or none.
    Abs taken = used;
    if (fr_total > 0 && H.is_finite()) {
      free = nan_zero(H - used);
      used = H;
    }
    auto share = [&](Fr f) {
      double q = f.get() / fr_total;
      double s = q * free.get();
      if (!std::isfinite(q) || !std::isfinite(s)) return Abs();
      return lay::max(Abs(), Abs::of(s));
    };

    std::vector<Frame> blocks;
    for (const Item& it : items_) {
      if (it.kind != Item::Kind::Fr || !it.block) continue;
      auto laid =
          it.block->layout(c_.engine, Region{Size{region.size.x, share(it.fr)}, region.expand});
      if (!laid) return Stop::error(std::move(laid.error()));
      widest = lay::max(widest, laid->width());
      blocks.push_back(std::move(*laid));
    }

    Abs width = region.size.x;
    if (!region.expand.x) {
      Abs c = lay::max(lay::max(c_.page_insertions.width, c_.column_insertions.width), widest);
      width = c <= region.size.x ? c : region.size.x;
    }
    Abs height = region.expand.y ? H : used;
    // The clearance that parts a float from the body parts it from nothing
    // where the body draws nothing: running past the region by it, the
    // region's floats overlap nothing. Counted, it had a block given more
    // room than its region for a float alone at its top, and the block's
    // piece came out taller than the same piece of the block laid out whole.
    Abs spare;
    if (!draws) {
      // The last float above the body and the first below it stand next to
      // it (see `Insertions::finalize`).
      const Insertions& around = c_.column_insertions;
      Abs top = around.top_floats.empty() ? Abs() : around.top_floats.back().child->clearance;
      Abs bottom = around.bottom_floats.empty() ? Abs() : around.bottom_floats.front().child->clearance;
      // Floats above and below keep one clearance between them.
      spare = around.top_floats.empty() || around.bottom_floats.empty() ? top + bottom : lay::min(top, bottom);
    }
    c_.overflow = H.is_finite() && taken > H + spare ? nan_zero(taken - H - spare) : Abs();
    if (height > H) height = H;
    // Each child is finite, but together they may not be (a region of no
    // bound takes any height).
    if (!width.is_finite() || !height.is_finite()) {
      return Stop::error(diag::Diagnostics{diag::SourceDiagnostic::error(
          span_.is_detached() ? c_.config.span : span_, "content is too large to lay out")});
    }

    Frame out = Frame::soft(Size{width, height});
    Abs y;
    FixedAlignment ruler = FixedAlignment::Start;
    Abs align_free = nan_zero(height - used);
    bool first_frame = true;
    size_t block_index = 0;
    auto x_of = [&](FixedAlignment a, Abs w) { return lay::position(a, nan_zero(width - w)); };
    for (Item& it : items_) {
      switch (it.kind) {
        case Item::Kind::Tag:
          out.push(Point{Abs(), y + lay::position(ruler, align_free)}, *it.tag);
          break;
        case Item::Kind::Abs:
          y = y + it.amount;
          break;
        case Item::Kind::Fr: {
          Abs s = share(it.fr);
          if (it.block) {
            Frame& f = blocks[block_index++];
            Abs x = x_of(it.block->align.x, f.width());
            out.push_frame(Point{x, y}, std::move(f));
          }
          y = y + s;
          break;
        }
        case Item::Kind::Frame: {
          ruler = std::max(ruler, it.align.y);
          Point pos{x_of(it.align.x, it.frame.width()), y + lay::position(ruler, align_free)};
          if (first_frame && it.frame.has_baseline()) out.set_baseline(it.frame.baseline() + pos.y);
          first_frame = false;
          Abs h = it.frame.height();
          out.push_frame(pos, std::move(it.frame));
          y = y + h;
          break;
        }
        case Item::Kind::Placed: {
          const PlacedChild& p = *it.placed;
          Abs x = x_of(p.align_x, it.frame.width());
          Abs py = p.align_y.kind == PlacedY::Kind::Fixed
                       ? lay::position(p.align_y.fixed, nan_zero(height - it.frame.height()))
                       : y + lay::position(ruler, align_free);
          x = x + lay::relative_to(p.dx, width);
          py = py + lay::relative_to(p.dy, height);
          out.push_frame(Point{x, py}, std::move(it.frame));
          break;
        }
      }
    }
    // Region frames go into the memo caches as they are: no room to grow.
    out.shrink_to_fit();
    return out;
  }

  Composer& c_;
  Regions regions_;
  const Work* begun_;
  std::vector<Item> items_;
  std::optional<Snapshot> sticky_;
  std::optional<bool> stickable_;
  std::optional<Abs> tallest_ahead_;
  // Whether no region after this one differs from it.
  bool final_ = false;
  // Whether a resumed block took an empty piece, with more to come, from
  // the layout that drew its pieces.
  bool redrawn_empty_ = false;
  // Whether a block began or went on here that breaks over regions and
  // shows nothing in any of them (it holds only breaks), or began here
  // with a blank piece where no region ahead is roomier.
  bool started_empty_ = false;
  // The least free height that a line placed so far leaves below its need:
  // an insertion that takes more would make that line move on when the
  // region is laid out again.
  std::optional<Abs> floor_;
  // The last block or placed element met: where an error of the region as a
  // whole points.
  lanyx_syntax::Span span_ = lanyx_syntax::Span::detached();
};

}  // namespace

Composed<Frame> distribute(Composer& composer, const Regions& regions, const Work* begun) {
  return Distributor(composer, regions, begun).run();
}

size_t spill_heights_gathered() { return g_spill_heights.load(std::memory_order_relaxed); }

size_t ahead_heights_scanned() { return g_ahead_scanned.load(std::memory_order_relaxed); }

}  // namespace lanyx_layout::flow
