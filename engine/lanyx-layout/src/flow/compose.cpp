// Composition: the region loop, the columns of a region, one column with its
// relayouts, and the insertions placed about a column.
#include "compose.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/table.hpp"
#include "memoised.hpp"

namespace lanyx_layout::flow {

namespace {

// How many lines below a marker's own its entry may leave room for, where
// the marker would otherwise be lost: a paragraph keeps no more than its
// first two lines together (widows and orphans), and each line costs the
// column a layout.
constexpr size_t kLinesKeptWithMarker = 2;
// Baselines closer than this belong to one line.
constexpr Abs kLineTolerance = Abs::pt(0.5);

}  // namespace

void Work::advance() {
  if (children.empty()) lanyx_utils::panic("the flow advanced past its last child");
  children = children.subspan(1);
}

void merge(LocationSet& into, const LocationSet& from) { into.insert(from.begin(), from.end()); }

void merge(HeightRuns& into, const HeightRuns& from) { into.insert(into.begin(), from.begin(), from.end()); }

void merge(LocationCounts& into, const LocationCounts& from) {
  for (const auto& [loc, n] : from) into[loc] += n;
}

void PlacedSet::insert(std::span<const Location> locations) {
  if (!locations.empty()) add_level(LocationSet(locations.begin(), locations.end()));
}

size_t HeldCounts::count(const Location& loc) const {
  size_t n = 0;
  for (const auto& level : levels_) {
    if (auto it = level->find(loc); it != level->end()) n += it->second;
  }
  return n;
}

void HeldCounts::add(std::span<const Location> locations) {
  if (locations.empty()) return;
  LocationCounts level;
  for (const Location& loc : locations) ++level[loc];
  add_level(std::move(level));
}

void Work::commit(std::span<const Location> locations) { skips.insert(locations); }

void Insertions::push_footnote(Frame frame, Abs gap) {
  width = lay::max(width, frame.width());
  bottom_size = bottom_size + gap + frame.height();
  footnote_size = footnote_size + gap + frame.height();
  footnotes.push_back(std::move(frame));
}

void Insertions::push_footnote_separator(Frame frame, Abs clearance) {
  width = lay::max(width, frame.width());
  bottom_size = bottom_size + clearance + frame.height();
  footnote_size = footnote_size + clearance + frame.height();
  footnote_separator = std::move(frame);
}

bool Insertions::skipped(Location loc) const { return std::find(skips.begin(), skips.end(), loc) != skips.end(); }

Frame Insertions::finalize(Work& work, Abs clearance, Abs gap, Frame inner) {
  work.commit(skips);
  if (top_floats.empty() && bottom_floats.empty() && !footnote_separator && footnotes.empty() &&
      reserved.is_zero())
    return inner;

  Abs width = inner.width();
  Abs height = top_size + inner.height() + bottom_size;
  Frame out = Frame::soft(Size{width, height});
  auto place_float = [&](PlacedFrame& f, Abs y) {
    Abs x = lay::position(f.child->align_x, nan_zero(width - f.frame.width())) + lay::relative_to(f.child->dx, width);
    Abs dy = lay::relative_to(f.child->dy, height);
    out.push_frame(Point{x, y + dy}, std::move(f.frame));
  };

  Abs y;
  for (auto& f : top_floats) {
    Abs h = f.frame.height();
    place_float(f, y);
    y = y + h + f.child->clearance;
  }
  if (inner.has_baseline()) out.set_baseline(inner.baseline() + top_size);
  out.push_frame(Point{Abs(), top_size}, std::move(inner));

  y = height - bottom_size + reserved;
  bool first = true;
  for (auto& f : bottom_floats) {
    y = y + f.child->clearance;
    // A float that fits in no region is placed all the same, and the
    // insertions may then outgrow the region: the first float gives up as
    // much of its clearance as it must and starts no higher than the body's
    // top, running past the foot as a block that fits nowhere does, rather
    // than rise over what stands above the region (a table's repeated
    // header).
    if (first) y = lay::max(y, top_size);
    first = false;
    Abs h = f.frame.height();
    place_float(f, y);
    y = y + h;
  }
  if (footnote_separator) {
    y = y + clearance;
    Abs h = footnote_separator->height();
    out.push_frame(Point{Abs(), y}, std::move(*footnote_separator));
    y = y + h;
  }
  for (auto& f : footnotes) {
    y = y + gap;
    Abs h = f.height();
    out.push_frame(Point{Abs(), y}, std::move(f));
    y = y + h;
  }
  return out;
}

bool shows_flow(const Frame& frame, bool repeats) {
  using lanyx_library::introspection::Tag;
  auto repeated = [](const Content& e) {
    if (e.is<lanyx_library::model::TableCell>())
      return e.payload<lanyx_library::model::TableCell>().is_repeated.local().value_or(false);
    if (e.is<lay::GridCell>()) return e.payload<lay::GridCell>().is_repeated.local().value_or(false);
    return false;
  };
  // A repeated cell's items lie between its start and end tags.
  bool within = false;
  Location cell{};
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (within) {
        if (tag->kind == Tag::Kind::End && tag->location() == cell) within = false;
      } else if (tag->kind == Tag::Kind::Start && !repeats && repeated(tag->elem)) {
        if (std::optional<Location> loc = tag->elem.location()) {
          cell = *loc;
          within = true;
        }
      }
    } else if (within) {
      continue;
    } else if (const auto* group = std::get_if<lay::GroupItem>(&item.v)) {
      if (shows_flow(group->frame, repeats)) return true;
    } else if (std::holds_alternative<lanyx_library::text::TextItem>(item.v) ||
               std::holds_alternative<lay::ImageItem>(item.v)) {
      return true;
    }
  }
  return false;
}

namespace {

// The separator above the footnotes, laid out across the region's width.
diag::SourceResult<Frame> layout_separator(Engine& engine, const FlowConfig& config, const Regions& regions) {
  Locator root = Locator::root();
  Region region{Size{regions.size.x, regions.full}, Axes<bool>{config.footnote.expand, false}};
  return layout_frame(engine, config.footnote.separator, root, config.shared, region);
}

}  // namespace

Composed<Frame> Composer::column(Locator locator, const Regions& regions) {
  // An entry belongs to the region of its marker's line. The entry takes room
  // from the column, and what holds the marker may then move on with it (a
  // block that breaks sooner, a line kept with its neighbours, a heading kept
  // with what follows). Such entries are held back for the marker's region
  // and the column is laid out again, keeping the room they took empty so
  // that the marker moves on as before. An entry that finds no room below
  // its marker in a breakable block is held back too: the room below the
  // marker is kept empty, so that the block breaks above the marker's line
  // and the marker moves on to its entry. A column that holding back would
  // leave with nothing of the flow is laid out as it came, but with its
  // sticky blocks kept.
  Work start = work;
  // The work as the column began it, once a turn below changed `start`.
  std::optional<Work> began;
  held_back_.clear();
  released_.clear();
  reheld_.clear();
  deferred_.clear();
  sticky_stays = false;
  whole_pieces.clear();
  whole_rooms.clear();
  kept_for_marker_.clear();
  not_kept_.clear();
  lines_kept_.clear();
  whole_regrowths = 0;
  whole_need = Abs();
  Abs reserved;
  bool later = !regions.backlog.empty() || regions.last.has_value();
  bool settle = !later;
  // A column that opens with no entry carried over from the one before, in
  // a region no taller than this one, is what the next column will be too:
  // a marker held back from its top finds the same header repeated above
  // its line there, in no more room, and the column between shows the
  // header alone. Such a marker stays (below).
  bool opens_afresh = !footnote_spill && footnote_queue.empty() && !taller_ahead(regions, regions.size.y);
  // The markers held back whose entries found no room below them at all,
  // and those whose entries were placed below them in a resumed piece.
  LocationSet held_unplaced, held_resumed;
  while (true) {
    column_insertions = Insertions();
    column_insertions.reserved = reserved;
    column_insertions.bottom_size = reserved;
    column_insertions.footnote_size = reserved;
    placed_notes_.clear();
    whole_pieces_grew = false;
    // Laid out again once it met a marker (see `ComposeState::notes_met`).
    std::optional<MemoiseWithin> within;
    if (notes_met) within.emplace();
    auto attempt = column_attempt(regions, start);
    if (auto* stop = std::get_if<Stop>(&attempt)) {
      // The whole region is laid out again, from the work this column began
      // with: the region loop keeps no copy of its own for that.
      if (stop->kind == Stop::Kind::Relayout && stop->parent_scope) work = began ? std::move(*began) : std::move(start);
      return std::move(*stop);
    }
    Frame inner = std::move(std::get<Frame>(attempt));
    auto retry = [&] {
      work = start;
      footnote_spill.reset();
      footnote_queue.clear();
    };
    if (whole_pieces_grew) {
      retry();
      continue;
    }
    // A column that drew only a further piece of a block, one that shows
    // nothing but what a table repeats, or an empty piece with its borders,
    // took nothing of the flow either.
    bool same_children = work.children.size() == start.children.size();
    bool same_spill = work.spill.has_value() == start.spill.has_value() &&
                      (!work.spill || work.spill->backlog.size() == start.spill->backlog.size());
    // A header is let count as nothing only for a marker that earlier
    // columns held back twice already (once more, its row may well fit), or
    // for markers held back from a column that opens afresh because their
    // entries found no room below them: they stay, and their entries wait.
    bool unplaced = opens_afresh && std::all_of(held_back_.begin(), held_back_.end(),
                                                [&](const Location& loc) { return held_unplaced.contains(loc); });
    bool repeats = !unplaced && std::none_of(held_back_.begin(), held_back_.end(), [&](const Location& loc) {
      return start.held.count(loc) >= 2;
    });
    bool took_nothing =
        !held_back_.empty() && same_children && (same_spill || (work.spill && !shows_flow(inner, repeats)));
    // A marker in a resumed piece, held back from the top of a column that
    // opens afresh although its entry was placed below it, left the column
    // the header alone. What keeps such a marker's line with its entry
    // (below) waits for the marker to have moved on from an earlier column
    // once: it counts as moved on already, and stays.
    if (!took_nothing && opens_afresh && !held_back_.empty() && same_children && work.spill &&
        !shows_flow(inner, false) && std::all_of(held_back_.begin(), held_back_.end(), [&](const Location& loc) {
          return held_resumed.contains(loc) && start.held.count(loc) == 0;
        })) {
      if (!began) began = start;
      start.held.add(held_back_);
      held_back_.clear();
      reserved = Abs();
      retry();
      continue;
    }
    if (took_nothing) {
      // Mostly a sticky block that moved on with its marker and would do
      // so again in every region: it stays here, with its entry. Should the
      // column still take nothing, the markers held back stay here as well
      // and their entries wait for the next region: what holds such a marker
      // breaks elsewhere, or leaves nothing of itself, in the room its entry
      // leaves, and holding it back again would hand the same choice to
      // every region after.
      if (sticky_stays) {
        deferred_.insert(held_back_.begin(), held_back_.end());
        settle = true;
      }
      held_back_.clear();
      reserved = Abs();
      sticky_stays = true;
      retry();
      continue;
    }
    if (!settle) {
      LocationSet shown = shown_markers(inner, start);
      bool again = false;
      bool kept_whole = false;
      // A piece kept whole for its marker whose entry found no room below
      // it after all (the piece fills its region) is laid out for the room
      // left again, and the marker moves on as before.
      std::erase_if(kept_for_marker_, [&](const std::pair<const MultiChild*, Location>& k) {
        bool placed = shown.contains(k.second) &&
                      std::any_of(placed_notes_.begin(), placed_notes_.end(),
                                  [&](const PlacedNote& n) { return n.placed && n.location == k.second; });
        if (placed) return false;
        auto at = std::find(whole_pieces.begin(), whole_pieces.end(), k.first);
        if (at != whole_pieces.end()) {
          whole_rooms.erase(whole_rooms.begin() + (at - whole_pieces.begin()));
          whole_pieces.erase(at);
        }
        not_kept_.push_back(k.first);
        kept_whole = true;
        return true;
      });
      if (kept_whole) {
        retry();
        continue;
      }
      // A resumed piece that opens the column with a marker's line and loses
      // it all the same, neither kept whole nor with the room its entry left
      // (below), lost it to the lines kept with it: a paragraph's first lines
      // stay together, and did not fit beside the entry. Where no other
      // marker strays, the entry leaves room for them too, a line at a time,
      // and breaks sooner; else the marker is held back as before.
      auto moved_on = [&](const PlacedNote& n) {
        return start.held.count(n.location) >= 1;
      };
      auto strays = [&](const PlacedNote& n) {
        bool held = std::find(held_back_.begin(), held_back_.end(), n.location) != held_back_.end();
        return !held && shown.contains(n.location) != n.placed;
      };
      auto kept_lines = [&](const Location& loc) {
        auto kept = lines_kept_.find(loc);
        return kept == lines_kept_.end() ? size_t(0) : kept->second;
      };
      auto lifts = [&](const PlacedNote& n) {
        return n.placed && n.resumed && moved_on(n) &&
               std::find(not_kept_.begin(), not_kept_.end(), n.resumed) != not_kept_.end() &&
               kept_lines(n.location) < kLinesKeptWithMarker;
      };
      bool lifting = held_back_.empty() && std::any_of(placed_notes_.begin(), placed_notes_.end(), strays) &&
                     std::all_of(placed_notes_.begin(), placed_notes_.end(),
                                 [&](const PlacedNote& n) { return !strays(n) || lifts(n); });
      for (const PlacedNote& n : placed_notes_) {
        // A placed entry strays when its marker is gone; a waiting one when
        // its marker stays.
        if (!strays(n)) continue;
        // A resumed piece that lost the marker in the room its entry left
        // once more, the marker having moved on from an earlier column for
        // it already, opens this column with the marker's line: the lines
        // kept with it, and what a table repeats and pads around them, need
        // more than the entry leaves, and would in every region after
        // alike, each showing nothing but what repeats. The piece stays as
        // it was laid out with the marker, and the entry goes below it,
        // broken where it must be, as for a piece drawn from an earlier
        // layout of its block.
        if (n.placed && n.resumed && moved_on(n) &&
            std::find(whole_pieces.begin(), whole_pieces.end(), n.resumed) == whole_pieces.end() &&
            std::find(not_kept_.begin(), not_kept_.end(), n.resumed) == not_kept_.end()) {
          whole_pieces.push_back(n.resumed);
          whole_rooms.push_back(n.room);
          kept_for_marker_.emplace_back(n.resumed, n.location);
          kept_whole = true;
          continue;
        }
        if (lifting) {
          ++lines_kept_[n.location];
          again = true;
          continue;
        }
        // A marker let go is held back once more at most: its entry, placed,
        // took room enough to move it on after all. Held back as often as it
        // may be, a placed entry whose marker moved on all the same leaves
        // the column, and waits for its marker in a later region: it would
        // stand a region ahead of it.
        if (released_.contains(n.location) && !reheld_.insert(n.location).second) {
          if (n.placed && deferred_.insert(n.location).second) again = true;
          continue;
        }
        held_back_.push_back(n.location);
        if (!n.placed) held_unplaced.insert(n.location);
        if (n.placed && n.resumed) held_resumed.insert(n.location);
        reserved = reserved + n.taken;
        again = true;
      }
      if (again || kept_whole) {
        retry();
        continue;
      }
      // A marker held back that stayed all the same, mostly one that the
      // room kept moved on within the region (to the next column of what
      // holds it), finds its entry room there now: it is laid out again with
      // the room kept and its entry placed as any other. Released once, a
      // marker is held back once more at most, so that this ends.
      bool stayed = false;
      std::erase_if(held_back_, [&](const Location& loc) {
        if (!shown.contains(loc) || released_.contains(loc)) return false;
        released_.insert(loc);
        stayed = true;
        return true;
      });
      if (stayed) {
        retry();
        continue;
      }
      // A marker held back for a later region that stayed all the same has
      // its entry follow it there.
      for (const Location& loc : held_back_) {
        if (!shown.contains(loc)) continue;
        if (std::optional<Content> note = note_at(inner, loc)) footnote_queue.push_back(QueuedFootnote{*note, 0});
      }
      std::vector<Location> gone_on;
      std::copy_if(held_back_.begin(), held_back_.end(), std::back_inserter(gone_on),
                   [&](const Location& loc) { return !shown.contains(loc); });
      work.held.add(gone_on);
    }
    // A column laid out as it came still places no entry whose marker moved
    // on from it: with its sticky blocks kept, what holds a marker may move
    // on all the same (a heading kept with what follows, in columns of its
    // own), and the entry would stand a region ahead of it. It waits for its
    // marker instead; each such entry waits once, so this ends.
    if (settle && later) {
      LocationSet shown = shown_markers(inner, start);
      bool ahead = false;
      for (const PlacedNote& n : placed_notes_) {
        if (n.placed && !shown.contains(n.location) && deferred_.insert(n.location).second) ahead = true;
      }
      if (ahead) {
        retry();
        continue;
      }
    }
    // An entry that waits for a later region while its marker moved on
    // from this column is met again with the marker: queued, it would go
    // ahead of it.
    if (later && !footnote_queue.empty()) {
      LocationSet shown = shown_markers(inner, start);
      std::erase_if(footnote_queue, [&](const QueuedFootnote& q) {
        std::optional<Location> loc = q.note.location();
        return q.depth == 0 && loc && !shown.contains(*loc);
      });
    }
    for (auto& q : footnote_queue) work.footnotes.push_back(std::move(q));
    footnote_queue.clear();
    if (footnote_spill) {
      work.footnote_spill = std::move(footnote_spill);
      footnote_spill.reset();
    }
    sticky_stays = false;
    Insertions taken = std::move(column_insertions);
    column_insertions = Insertions();
    Frame done = taken.finalize(work, config.footnote.clearance, config.footnote.gap, std::move(inner));
    if (config.line_numbers) {
      auto numbered = layout_line_numbers(engine, config, locator, column_index, done);
      if (!numbered) return Stop::error(std::move(numbered.error()));
    }
    return done;
  }
}

bool Composer::plain() const {
  return config.mode != FlowMode::Page && config.columns.count == 1 && !config.line_numbers && !work.footnote_spill &&
         work.footnotes.empty() && work.floats.empty();
}

bool Composer::left_alone() const {
  return !whole_pieces_grew && !notes_met && held_back_.empty() && placed_notes_.empty() && kept_for_marker_.empty() &&
         whole_pieces.empty() && footnote_queue.empty() && !footnote_spill && column_insertions.untouched() &&
         page_insertions.untouched();
}

Composed<Frame> Composer::column_attempt(const Regions& regions, const Work& start) {
  // An entry continued from the previous region comes first, under a
  // separator of its own.
  if (work.footnote_spill) {
    std::vector<Frame> spill = std::move(*work.footnote_spill);
    work.footnote_spill.reset();
    auto separator = layout_separator(engine, config, regions);
    if (!separator) return Stop::error(std::move(separator.error()));
    // A resumed piece that must stay whole opens the column: a continued
    // piece of an entry that leaves it no room waits, with the entries after
    // it, for the next region rather than be drawn over the body. So does
    // one that finds no room at all, the region having become smaller (a
    // float over the page), where a later region has room for it.
    Abs piece = config.footnote.clearance + separator->height() + config.footnote.gap + spill.front().height();
    Abs need = whole_need + piece;
    auto holds = [&](Abs h) { return fits(piece, h); };
    bool later = !regions.backlog.empty() || regions.last;
    bool later_holds = std::any_of(regions.backlog.begin(), regions.backlog.end(), holds) ||
                       (regions.last && holds(*regions.last));
    if (!fits(need, regions.size.y) && later && (!whole_need.is_zero() || later_holds)) {
      footnote_spill = std::move(spill);
    } else {
      column_insertions.push_footnote_separator(std::move(*separator), config.footnote.clearance);
      column_insertions.push_footnote(std::move(spill.front()), config.footnote.gap);
      if (spill.size() > 1) footnote_spill = std::vector<Frame>(spill.begin() + 1, spill.end());
    }
  }
  // The attempt began with `start`, less the continued entry taken above: a
  // relayout of the column goes back to that.
  while (true) {
    Regions pod = regions;
    pod.size.y = nan_zero(pod.size.y - column_insertions.top_size - column_insertions.bottom_size);

    std::optional<Stop> stop;
    std::vector<QueuedFootnote> queued = std::move(work.footnotes);
    work.footnotes.clear();
    for (const QueuedFootnote& q : queued) {
      Regions own = pod;
      stop = footnote(q.note, own, whole_need, false, q.depth);
      if (stop) break;
    }
    // A float over the whole page lays the page out again, which leaves the
    // columns without the entries of its markers: the page's first column
    // takes them, at its foot, each time it is laid out.
    if (!stop && column_index == 0 && config.mode == FlowMode::Page) {
      std::vector<std::pair<Abs, Content>> found;
      for (const auto* floats : {&page_insertions.top_floats, &page_insertions.bottom_floats}) {
        for (const PlacedFrame& f : *floats) find_footnotes(found, f.frame, Abs());
      }
      for (const auto& [y, note] : found) {
        Regions own = pod;
        stop = footnote(note, own, whole_need, false, 0);
        if (stop) break;
      }
    }
    std::vector<PlacedChild*> floats;
    if (!stop) {
      floats = std::move(work.floats);
      work.floats.clear();
    }
    // Floats waiting from earlier regions, like the entries, leave a
    // resumed piece kept whole the height it opens the column with: placed
    // in the room it takes, such a float would have the piece drawn over
    // it and over the entries of its markers.
    Regions rest = pod;
    rest.size.y = nan_zero(rest.size.y - whole_need);
    for (PlacedChild* f : floats) {
      stop = float_(*f, rest, false, false);
      if (stop) break;
    }
    if (!stop) {
      // With no entries or floats waiting when the attempt began, nothing
      // above changed the work: the distribution gives a region that shows
      // nothing back with `start`, rather than with a copy of its own.
      bool unchanged = start.footnotes.empty() && start.floats.empty();
      auto distributed = distribute(*this, pod, unchanged ? &start : nullptr);
      if (std::holds_alternative<Frame>(distributed)) return distributed;
      stop = std::move(std::get<Stop>(distributed));
    }
    if (stop->kind == Stop::Kind::Relayout && !stop->parent_scope) {
      work = start;
      work.footnote_spill.reset();
      continue;
    }
    if (stop->kind == Stop::Kind::Finish) lanyx_utils::panic("a finished region escaped its distribution");
    return std::move(*stop);
  }
}

std::vector<std::pair<Abs, Content>> Composer::markers(const Frame& inner) const {
  // Markers this column shows: in its body, in its floats and the page's,
  // and in the entries (footnotes within footnotes), continued ones too.
  std::vector<std::pair<Abs, Content>> found;
  find_footnotes(found, inner, Abs());
  for (const Insertions* ins : {&column_insertions, &page_insertions}) {
    for (const PlacedFrame& f : ins->top_floats) find_footnotes(found, f.frame, Abs());
    for (const PlacedFrame& f : ins->bottom_floats) find_footnotes(found, f.frame, Abs());
    for (const Frame& f : ins->footnotes) find_footnotes(found, f, Abs());
  }
  if (footnote_spill) {
    for (const Frame& f : *footnote_spill) find_footnotes(found, f, Abs());
  }
  return found;
}

LocationSet Composer::shown_markers(const Frame& inner, const Work& start) const {
  LocationSet shown;
  if (placed_notes_.empty() && held_back_.empty() && footnote_queue.empty()) return shown;
  for (const auto& [y, note] : markers(inner)) {
    if (auto loc = note.location()) shown.insert(*loc);
  }
  // Queued entries had their markers in earlier regions.
  for (const QueuedFootnote& q : start.footnotes) {
    if (auto loc = q.note.location()) shown.insert(*loc);
  }
  return shown;
}

std::optional<Content> Composer::note_at(const Frame& inner, Location loc) const {
  for (auto& [y, note] : markers(inner)) {
    if (note.location() == loc) return note;
  }
  return std::nullopt;
}

Stopped Composer::float_(PlacedChild& child, const Regions& regions, bool clearance, bool migratable) {
  Location loc = child.location();
  if (page_insertions.skipped(loc)) {
    reached_page_floats.insert(loc);
    return std::nullopt;
  }
  if (work.skips.contains(loc) || column_insertions.skipped(loc)) return std::nullopt;
  if (!work.floats.empty() || (child.parent_scope && deferred_floats.contains(loc))) {
    work.floats.push_back(&child);
    return std::nullopt;
  }
  // Measured against the room of a later piece of a grid row (or one a
  // continued entry leaves), a taller float would come out cut to it and be
  // taken as fitting, and be drawn over what stands above it: it is
  // measured against the flow's tallest region, as an unbreakable block is
  // (see `block_full`).
  Size base = child.parent_scope ? page_base : Size{regions.size.x, regions.full};
  base.y = lay::max(base.y, block_full);
  auto laid = child.layout(engine, base);
  if (!laid) return Stop::error(std::move(laid.error()));
  Frame frame = std::move(*laid);

  Abs need = frame.height();
  if (clearance) need = need + child.clearance;
  Abs available = regions.size.y;
  if (child.parent_scope) {
    // The page's share: this column and the columns still to come on it.
    size_t count = config.columns.count;
    Abs sum = regions.size.y;
    size_t more = count > column_index + 1 ? count - column_index - 1 : 0;
    for (size_t i = 0; i < more; ++i) {
      if (i < regions.backlog.size()) {
        sum = sum + regions.backlog[i];
      } else if (regions.last) {
        sum = sum + *regions.last;
      } else {
        break;
      }
    }
    available = Abs::of(sum.get() / double(count));
  }
  // A float that does not fit moves on only to more room: in regions no
  // taller (the pieces a grid continued over pages offers its cells) it
  // would move on from every one, and the flow give up.
  auto roomier = [&](Abs h) { return h.get() > available.get() + kEpsilon; };
  if (!fits(need, available) && regions.may_progress() && any_ahead(regions, roomier)) {
    work.floats.push_back(&child);
    return std::nullopt;
  }
  // Placed, the float takes its clearance too, even with nothing above it:
  // where that leaves the body less than nothing, it moves on to a region
  // ahead with room for all of it (one no taller would do no better).
  Abs taken = frame.height() + child.clearance;
  if (!fits(taken, available) && regions.may_progress()) {
    if (any_ahead(regions, [&](Abs h) { return fits(taken, h); })) {
      work.floats.push_back(&child);
      return std::nullopt;
    }
  }
  if (auto s = footnotes(regions, frame, need, false, migratable)) return s;

  bool top;
  if (child.align_y.kind == PlacedY::Kind::Fixed) {
    top = child.align_y.fixed == FixedAlignment::Start;
  } else {
    Abs h = base.y;
    top = (h - available + need / 2.0).get() / h.get() <= 0.5;
  }
  Insertions& into = child.parent_scope ? page_insertions : column_insertions;
  into.width = lay::max(into.width, frame.width());
  if (top) {
    into.top_size = into.top_size + taken;
    into.top_floats.push_back(PlacedFrame{&child, std::move(frame)});
  } else {
    into.bottom_size = into.bottom_size + taken;
    into.bottom_floats.push_back(PlacedFrame{&child, std::move(frame)});
  }
  into.skips.push_back(loc);
  if (child.parent_scope) page_floats.push_back(loc);
  return Stop::relayout(child.parent_scope);
}

bool Composer::defer_page_float() {
  if (page_floats.empty()) return false;
  deferred_floats.insert(page_floats.back());
  // The floats kept are placed again as the flow meets them, each as it
  // was: taking them out one by one would leave their clearances and the
  // widest float's width to undo.
  page_floats.clear();
  page_insertions = Insertions();
  return true;
}

bool Composer::defer_unreached_page_floats() {
  bool any = false;
  for (Location loc : page_floats) {
    if (reached_page_floats.contains(loc)) continue;
    deferred_floats.insert(loc);
    any = true;
  }
  if (!any) return false;
  page_floats.clear();
  page_insertions = Insertions();
  return true;
}

namespace {

// How far above its marker a breakable block must break for the marker's
// line to move on: well under any line's height, well over rounding.
constexpr Abs kMarkerClearance = Abs::pt(0.01);

// The baselines of the text a frame draws below `y`, for a frame whose top
// stands at `at`: several for a line of several runs, in no order.
void baselines_below(std::vector<Abs>& out, const Frame& frame, Abs y, Abs at) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* group = std::get_if<lay::GroupItem>(&item.v)) {
      baselines_below(out, group->frame, y, at + pos.y);
    } else if (std::holds_alternative<lanyx_library::text::TextItem>(item.v) && at + pos.y > y) {
      out.push_back(at + pos.y);
    }
  }
}

// Where the `count`-th line below `y` ends (its baseline), or the frame's
// end when it draws fewer lines there.
Abs line_below(const Frame& frame, Abs y, size_t count) {
  std::vector<Abs> baselines;
  baselines_below(baselines, frame, y + kLineTolerance, Abs());
  std::sort(baselines.begin(), baselines.end());
  size_t seen = 0;
  std::optional<Abs> last;
  for (Abs b : baselines) {
    if (last && b - *last <= kLineTolerance) continue;
    last = b;
    if (++seen == count) return b;
  }
  return lay::max(frame.height(), y);
}

// Where the lines of the footnote markers a frame holds end: the lower of a
// marker's start and end tags, for the paragraph puts the end tag at the
// bottom of the marker's line.
void marker_line_ends(std::unordered_map<Location, Abs, lanyx_library::introspection::LocationHash>& out,
                      const Frame& frame, Abs y) {
  for (const auto& [pos, item] : frame.items()) {
    Abs at = y + pos.y;
    if (const auto* group = std::get_if<lay::GroupItem>(&item.v)) {
      marker_line_ends(out, group->frame, at);
    } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (tag->kind == Tag::Kind::Start) {
        if (!tag->elem.is<lanyx_library::model::FootnoteElem>()) continue;
        if (std::optional<Location> loc = tag->elem.location()) out.insert_or_assign(*loc, at);
      } else if (auto it = out.find(tag->location()); it != out.end()) {
        it->second = lay::max(it->second, at);
      }
    }
  }
}

}  // namespace

void find_footnotes(std::vector<std::pair<Abs, Content>>& out, const Frame& frame, Abs y) {
  for (const auto& [pos, item] : frame.items()) {
    Abs at = y + pos.y;
    if (const auto* group = std::get_if<lay::GroupItem>(&item.v)) {
      find_footnotes(out, group->frame, at);
    } else if (const auto* tag = std::get_if<Tag>(&item.v)) {
      if (tag->kind == Tag::Kind::Start && tag->elem.is<lanyx_library::model::FootnoteElem>())
        out.emplace_back(at, tag->elem);
    }
  }
}

Stopped Composer::footnotes(const Regions& regions, const Frame& frame, Abs flow_need, bool breakable,
                            bool migratable, bool movable) {
  // Footnotes are only handled in page bodies.
  if (config.mode != FlowMode::Page) return std::nullopt;
  std::vector<std::pair<Abs, Content>> found;
  // Tags not placed yet precede the frame in the flow.
  for (const Tag* t : work.tags) {
    if (t->kind == Tag::Kind::Start && t->elem.is<lanyx_library::model::FootnoteElem>())
      found.emplace_back(Abs(), t->elem);
  }
  find_footnotes(found, frame, Abs());
  if (found.empty()) return std::nullopt;
  footnotes_met();
  notes_met = true;

  // In a piece of a breakable block the room below a marker counts from the
  // end of the marker's line.
  std::unordered_map<Location, Abs, lanyx_library::introspection::LocationHash> ends;
  if (breakable) marker_line_ends(ends, frame, Abs());
  auto line_end = [&](const std::pair<Abs, Content>& marker) {
    std::optional<Location> loc = marker.second.location();
    auto it = loc ? ends.find(*loc) : ends.end();
    return it == ends.end() ? marker.first : lay::max(marker.first, it->second);
  };

  Regions own = regions;
  bool relayout = false;
  for (size_t i = 0; i < found.size(); ++i) {
    Abs need = breakable ? line_end(found[i]) : flow_need;
    if (std::optional<Location> loc = found[i].second.location(); breakable && loc) {
      if (auto kept = lines_kept_.find(*loc); kept != lines_kept_.end() && kept->second > 0)
        need = lay::max(need, line_below(frame, need, kept->second));
    }
    bool may_migrate = i == 0 && migratable && !breakable;
    Stopped s = footnote(found[i].second, own, need, may_migrate, 0, movable);
    if (!s) continue;
    if (s->kind != Stop::Kind::Relayout) return s;
    relayout = true;
  }
  if (relayout) return Stop::relayout(false);
  return std::nullopt;
}

Stopped Composer::footnote(const Content& note, Regions& regions, Abs flow_need, bool migratable, size_t depth,
                           bool movable) {
  using lanyx_library::model::FootnoteElem;
  using lanyx_library::model::FootnoteEntry;
  if (!note.payload<FootnoteElem>().body.content()) return std::nullopt;
  std::optional<Location> loc = note.location();
  if (!loc) lanyx_utils::panic("a laid-out footnote has no location");
  if (work.skips.contains(*loc) || page_insertions.skipped(*loc) || column_insertions.skipped(*loc))
    return std::nullopt;
  if (footnote_spill || !footnote_queue.empty()) {
    footnote_queue.push_back(QueuedFootnote{note, depth});
    return std::nullopt;
  }
  // An entry held back for the region its marker moved on to, met here all
  // the same: the marker moves on where it can, else the column sends the
  // entry after it (`column`).
  if (std::find(held_back_.begin(), held_back_.end(), *loc) != held_back_.end()) {
    if (migratable && regions.may_progress()) return Stop::finish(false);
    return std::nullopt;
  }
  if (deferred_.contains(*loc)) {
    footnote_queue.push_back(QueuedFootnote{note, depth});
    return std::nullopt;
  }
  // An entry that brings a footnote again (a rule adding one to every
  // entry) would nest without end.
  if (depth >= lanyx_library::model::kMaxFootnoteNesting) {
    auto d = diag::SourceDiagnostic::error(note.span(),
                                           fmt::format("footnotes are nested too deeply (the limit is {} levels)",
                                                       lanyx_library::model::kMaxFootnoteNesting));
    d.hint("check whether a footnote contains itself, directly or through a show rule");
    return Stop::error(diag::Diagnostics{std::move(d)});
  }

  // The clearance and gap are spacing of every entry: of no finite size,
  // the entry has no place in a region.
  for (auto [v, name] : {std::pair{config.footnote.clearance, "footnote clearance"},
                         std::pair{config.footnote.gap, "footnote gap"}}) {
    if (!v.is_finite()) {
      return Stop::error(diag::Diagnostics{
          diag::SourceDiagnostic::error(note.span(), fmt::format("{} is too large to lay out", name))});
    }
  }
  auto laid = layout_separator(engine, config, regions);
  if (!laid) return Stop::error(std::move(laid.error()));
  Abs rule_need = config.footnote.clearance + laid->height();
  std::optional<Frame> separator;
  Abs separator_need;
  if (column_insertions.footnotes.empty()) {
    separator_need = rule_need;
    separator = std::move(*laid);
  }

  Regions pod = regions;
  pod.expand.y = false;
  pod.size.y = nan_zero(pod.size.y - flow_need - separator_need - config.footnote.gap);
  // Each later piece of a broken entry opens the foot of its region under a
  // separator of its own, so later regions offer only what is left beneath
  // it; at their full heights the pieces would push the column past its
  // region.
  Abs continued = rule_need + config.footnote.gap;
  std::vector<Abs> later(pod.backlog.begin(), pod.backlog.end());
  for (Abs& h : later) h = lay::max(nan_zero(h - continued), Abs());
  pod.backlog = later;
  if (pod.last) pod.last = lay::max(nan_zero(*pod.last - continued), Abs());

  FootnoteEntry entry;
  entry.note = lanyx_library::model::FootnoteNote{note};
  Content located = fnd::content::located(std::move(entry).pack().spanned(note.span()), loc->variant(1));
  auto fragment = layout_fragment(engine, located, Locator(loc->hash, nullptr), config.shared, pod);
  if (!fragment) return Stop::error(std::move(fragment.error()));
  std::vector<Frame> frames = fragment->frames();
  for (Frame& f : frames) f.set_parent(lay::FrameParent{*loc, 1});

  std::vector<std::pair<Abs, Content>> nested;
  for (const Frame& f : frames) find_footnotes(nested, f, Abs());

  bool starts_later = frames.front().is_empty() &&
                      std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return !f.is_empty(); });
  if (starts_later) {
    if (migratable && regions.may_progress()) return Stop::finish(false);
    if (regions.may_progress() || !flow_need.is_zero()) {
      footnote_queue.push_back(QueuedFootnote{note, depth});
      // A marker sits on its line's baseline, which may be the line's
      // bottom: the room kept leaves the block a little less than the
      // height down to it, so that the marker's line no longer fits.
      if (movable) {
        Abs below = nan_zero(regions.size.y - flow_need + kMarkerClearance);
        placed_notes_.push_back(PlacedNote{*loc, lay::max(below, Abs()), false});
      }
      return std::nullopt;
    }
  }

  if (separator) {
    column_insertions.push_footnote_separator(std::move(*separator), config.footnote.clearance);
    regions.size.y = nan_zero(regions.size.y - separator_need);
  }
  Abs first_height = frames.front().height();
  column_insertions.push_footnote(std::move(frames.front()), config.footnote.gap);
  column_insertions.skips.push_back(*loc);
  placed_notes_.push_back(
      PlacedNote{*loc, separator_need + config.footnote.gap + first_height, true, resumed_piece, resumed_room});
  regions.size.y = nan_zero(regions.size.y - config.footnote.gap - first_height);
  if (frames.size() > 1) footnote_spill = std::vector<Frame>(frames.begin() + 1, frames.end());

  // The entry just placed stays in this region, so the footnotes it brings
  // must not move the marker's line on: one that does not fit here waits for
  // the next region instead. Placed, they take room all the same, and the
  // marker's line may then move on after all: the room this entry counts as
  // taken is its own and that of the entries it brings, so that holding it
  // back keeps what moved the line on.
  size_t self = placed_notes_.size() - 1;
  for (const auto& [y, inner] : nested) {
    size_t at = placed_notes_.size();
    Stopped s = footnote(inner, regions, flow_need, false, depth + 1);
    if (s && s->kind != Stop::Kind::Relayout) return s;
    // The first note the call records is its own (with what it brings).
    if (at < placed_notes_.size() && placed_notes_[at].placed && placed_notes_[at].location == inner.location())
      placed_notes_[self].taken = placed_notes_[self].taken + placed_notes_[at].taken;
  }
  return Stop::relayout(false);
}

Composed<Frame> Composer::page_contents(Locator locator, const Regions& regions) {
  Regions page = regions;
  page.size.y = nan_zero(page.size.y - page_insertions.top_size - page_insertions.bottom_size);
  size_t count = config.columns.count;
  if (count == 1) return column(locator, page);

  // Every height of the page's regions, once per column; the first is this
  // column's own.
  std::vector<Abs> heights;
  std::vector<Abs> all{page.size.y};
  all.insert(all.end(), page.backlog.begin(), page.backlog.end());
  for (Abs h : all) heights.insert(heights.end(), count, h);
  heights.erase(heights.begin());

  Abs height = regions.expand.y ? page.size.y : Abs();
  Size size{regions.size.x, height};
  if (!size.x.is_finite() || !size.y.is_finite()) lanyx_utils::panic("columns in a region of infinite size");
  Frame out = Frame::hard(size);
  auto split = locator.split();
  // A relayout of the whole region goes back to the work its first column
  // began with, where a later column asks for it.
  Work region_start = work;
  Abs offset;
  std::span<const Abs> backlog(heights);
  Abs current = page.size.y;
  // The region runs past its height as far as its farthest column does.
  Abs farthest;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      current = backlog.front();
      backlog = backlog.subspan(1);
    }
    Regions col{Size{config.columns.width, current}, Axes<bool>{true, regions.expand.y}, regions.full, backlog,
                regions.last};
    column_index = i;
    auto composed = column(split.next_inner(unit_key()), col);
    if (auto* stop = std::get_if<Stop>(&composed)) {
      if (stop->kind == Stop::Kind::Relayout && stop->parent_scope) work = std::move(region_start);
      return std::move(*stop);
    }
    farthest = lay::max(farthest, overflow);
    Frame frame = std::move(std::get<Frame>(composed));
    Abs w = frame.width();
    Abs x = config.columns.dir == Dir::RTL ? regions.size.x - offset - w : offset;
    if (!regions.expand.y) {
      Size s = out.size();
      s.y = lay::max(s.y, frame.height());
      out.set_size(s);
    }
    out.push_frame(Point{x, Abs()}, std::move(frame));
    offset = offset + w + config.columns.gutter;
  }
  overflow = farthest;
  out.shrink_to_fit();
  return out;
}

namespace {

// How much of the work is left, to tell whether a region took any of it.
struct Remaining {
  size_t children;
  size_t spill;
  size_t floats;
  size_t footnotes;
  // The pieces of an entry still to come: a long entry continues over
  // more regions in a row than a flow may take nothing in.
  size_t footnote_spill;
  explicit Remaining(const Work& w)
      : children(w.children.size()),
        spill(w.spill ? w.spill->backlog.size() + 1 : 0),
        floats(w.floats.size()),
        footnotes(w.footnotes.size()),
        footnote_spill(w.footnote_spill ? w.footnote_spill->size() : 0) {}
  friend bool operator==(const Remaining&, const Remaining&) = default;
};

// A flow gives up after this many regions in a row that took nothing of its
// work: content that fits no region would otherwise ask for regions (pages)
// without end.
constexpr size_t kMaxIdleRegions = 8;

diag::Diagnostics no_progress(const Work& work) {
  lanyx_syntax::Span span = lanyx_syntax::Span::detached();
  if (const Child* head = work.head()) {
    if (head->single()) span = head->single()->elem->span();
    if (head->multi()) span = head->multi()->elem->span();
    if (head->placed()) span = head->placed()->elem->span();
  }
  auto d = diag::SourceDiagnostic::error(
      span, fmt::format("content does not fit into any region (gave up after {} empty regions)", kMaxIdleRegions));
  d.hint("try making it smaller or allowing it to break");
  return {std::move(d)};
}

// Turns of the region loop, for tests that bound them.
std::atomic<size_t> g_regions_composed{0};

}  // namespace

size_t regions_composed() { return g_regions_composed.load(std::memory_order_relaxed); }

diag::SourceResult<bool> compose_region(Engine& engine, ComposeState& state, const FlowConfig& config,
                                        const Regions& regions, std::vector<Frame>& frames) {
  g_regions_composed.fetch_add(1, std::memory_order_relaxed);
  ComposingRegion composing;
  Work& work = state.work;
  state.block_full = lay::max(state.block_full, regions.full);
  Remaining before(work);
  // The region's locator is made only where its columns are composed: a
  // region distributed directly asks for none.
  const uint64_t region_index = state.locator.take(unit_key());
  // Held directly, not in an optional: a region's composer is large, and
  // the optional's storage would be cleared for each region of every flow.
  // The one a region composed afresh with (below) is made on the heap.
  Composer first(engine, work, config, Size{regions.size.x, regions.full});
  first.block_full = state.block_full;
  Composer* composer = &first;
  std::unique_ptr<Composer> afresh;
  // A page body lays its region out again for a float over the page that
  // the flow never reached (below), and keeps the work it began with for
  // that. A relayout of the whole region hands it back from the column
  // that asked for it (see `Composer::column`), so that no other flow (a
  // table's cells' among them) copies its work for that.
  std::unique_ptr<Work> saved;
  if (config.mode == FlowMode::Page) saved = std::make_unique<Work>(work);
  std::optional<MemoiseWithin> within;
  if (state.notes_met) within.emplace();
  std::optional<Frame> frame;
  // Most flows that are no page's (a table cell's, a block's) meet neither
  // a float nor a footnote: their column is its distribution, and the
  // column's bookkeeping around it (the markers held back, the copies of
  // the work it lays itself out again from) only takes the processor's
  // caches from the layouts of what they hold. Such a region is distributed
  // once, directly, as its column's first attempt would distribute it; one
  // that meets anything the column would answer is composed afresh.
  if (composer->plain()) {
    Work start = work;
    Regions pod = regions;
    pod.size.y = nan_zero(pod.size.y);
    auto distributed = distribute(*composer, pod, &start);
    if (auto* f = std::get_if<Frame>(&distributed); f && composer->left_alone()) {
      frame = std::move(*f);
    } else {
      work = std::move(start);
      afresh = std::make_unique<Composer>(engine, work, config, Size{regions.size.x, regions.full});
      afresh->block_full = state.block_full;
      composer = afresh.get();
    }
  }
  while (!frame) {
    composer->reached_page_floats.clear();
    auto composed = composer->page_contents(state.locator.inner_at(unit_key(), region_index), regions);
    if (auto* f = std::get_if<Frame>(&composed)) {
      // A float over the page stands no earlier than the text before it:
      // laid out again with the room the float took, the page may end
      // before the flow reaches the float's place, and the float then goes
      // on to the next page with that text. Each turn sends one more float
      // on, so this ends.
      if (config.mode != FlowMode::Page || !composer->defer_unreached_page_floats()) {
        frame = std::move(*f);
        break;
      }
    } else {
      Stop& stop = std::get<Stop>(composed);
      if (stop.kind == Stop::Kind::Error) return diag::fail(std::move(stop.errors));
      if (stop.kind != Stop::Kind::Relayout || !stop.parent_scope) {
        lanyx_utils::panic("a column stop escaped to the region loop");
      }
    }
    // The region starts over: what the column that asked for it left
    // waiting (an entry's continuation, queued entries) is met again.
    if (saved) work = *saved;
    composer->footnote_spill.reset();
    composer->footnote_queue.clear();
  }
  state.overflow = composer->overflow;
  state.room_read = state.room_read || composer->room_read;
  state.notes_met = state.notes_met || composer->notes_met;
  Insertions page = std::move(composer->page_insertions);
  frames.push_back(page.finalize(work, config.footnote.clearance, config.footnote.gap, std::move(*frame)));

  if (work.done() && !(regions.expand.y && !regions.backlog.empty())) return false;
  // A region that took nothing while a taller one lies ahead is not counted:
  // what it could not take moves on to more room. Such regions come in a
  // row, however many, where the entries of footnotes left a breakable
  // block little or no room page after page: its body is handed the room of
  // each. This ends all the same: the backlog is finite, and a region of
  // the last height that repeats after it has none taller ahead.
  if (Remaining(work) != before || work.done()) {
    state.idle = 0;
  } else if (!taller_ahead(regions, regions.size.y)) {
    state.idle_tallest = state.idle == 0 ? regions.size.y : lay::max(state.idle_tallest, regions.size.y);
    ++state.idle;
  }
  if (state.idle >= kMaxIdleRegions) {
    // What moved on from every region so far is placed, fitting or not,
    // in the first region from which nothing may move on: the backlog's
    // end, or the last height after it. A block that starts with a break
    // moves on from each region before that one, however tall, and the
    // entries of footnotes that lengthen what holds the block bring it
    // there only after more regions. Such a region near enough is tried
    // before the flow gives up, and so is one near ahead with more room
    // than any it passed: what moved on for want of room may fit there
    // (a table holding the flow over pages whose entries leave it little
    // of each).
    size_t ahead = regions.backlog.size();
    Abs end = regions.backlog.empty() ? regions.size.y : regions.backlog.back();
    if (regions.last && *regions.last != end) ++ahead;
    auto roomier = [&](Abs h) { return h.get() > state.idle_tallest.get() + kEpsilon; };
    size_t near = std::min(regions.backlog.size(), kMaxIdleRegions);
    bool room_near = std::any_of(regions.backlog.begin(), regions.backlog.begin() + std::ptrdiff_t(near), roomier) ||
                     (near == regions.backlog.size() && near < kMaxIdleRegions && regions.last && roomier(*regions.last));
    if (!regions.may_progress() || (state.idle + ahead > 2 * kMaxIdleRegions && !room_near))
      return diag::fail(no_progress(work));
  }
  return true;
}

namespace {

std::atomic<uint64_t> g_compositions{0};
thread_local Composing* t_composing = nullptr;
std::atomic<size_t> g_heights_shrunk{0};

}  // namespace

uint64_t new_composition() { return g_compositions.fetch_add(1, std::memory_order_relaxed) + 1; }

Composing::Composing(std::span<const Abs> backlog) : outer_(t_composing), backlog_(backlog), serial_(new_composition()) {
  t_composing = this;
}

Composing::Composing(std::span<const Abs> backlog, uint64_t serial, std::span<const Abs> tallest_from)
    : outer_(t_composing), backlog_(backlog), serial_(serial), held_tallest_(tallest_from) {
  if (tallest_from.size() != backlog.size()) lanyx_utils::panic("a held backlog without the tallest of each part");
  t_composing = this;
}

Composing::~Composing() { t_composing = outer_; }

std::optional<Abs> Composing::tallest(std::span<const Abs> part) {
  if (part.empty() || !backlog().part_of(part)) return std::nullopt;
  if (held_tallest_.empty()) {
    if (tallest_from_.empty()) tallest_from_ = tallest_from(backlog_);
    return tallest_from_[backlog_.size() - part.size()];
  }
  return held_tallest_[backlog_.size() - part.size()];
}

std::vector<Abs> tallest_from(std::span<const Abs> heights) {
  std::vector<Abs> out(heights.size());
  if (heights.empty()) return out;
  Abs tallest = heights.back();
  for (size_t i = heights.size(); i-- > 0;) out[i] = tallest = lay::max(tallest, heights[i]);
  return out;
}

ComposedBacklog composed_backlog() { return t_composing ? t_composing->backlog() : ComposedBacklog{}; }

ComposingShrunk::ComposingShrunk(const ShrunkBacklog* shrunk, size_t size) {
  if (!shrunk) return;
  held_.emplace(shrunk->heights, shrunk->serial, shrunk->tallest_from);
  part_ = std::span<const Abs>(shrunk->heights).last(size);
}

void count_heights_shrunk(size_t count) {
  if (count) g_heights_shrunk.fetch_add(count, std::memory_order_relaxed);
}

size_t heights_shrunk() { return g_heights_shrunk.load(std::memory_order_relaxed); }

std::optional<Abs> composed_tallest(std::span<const Abs> backlog) {
  return t_composing ? t_composing->tallest(backlog) : std::nullopt;
}

diag::SourceResult<Fragment> compose(Engine& engine, Work& work, const FlowConfig& config, SplitLocator& locator,
                                     Regions regions, std::vector<std::shared_ptr<const ComposeState>>* states) {
  Composing composing(regions.backlog);
  // The loop asks its locator for one key alone: the state it keeps per
  // region holds that key's count, not all the body's children's.
  // Unbreakable blocks are measured against the tallest of the regions,
  // those ahead too (see `Composer::block_full`).
  Abs tallest = lay::max(regions.full, regions.last.value_or(Abs()));
  for (Abs h : regions.backlog) tallest = lay::max(tallest, h);
  // The loop works on the state's own work, handed back when it ends.
  ComposeState state{std::move(work), locator.only(unit_key()), 0, tallest, Abs(), Abs(), false};
  std::vector<Frame> frames;
  diag::SourceResult<bool> more = true;
  Abs initial_room = regions.size.y.is_finite() ? regions.size.y : Abs();
  while (true) {
    more = compose_region(engine, state, config, regions, frames);
    if (!more || !*more) break;
    if (states) states->push_back(std::make_shared<const ComposeState>(state));
    regions.next();
  }
  work = std::move(state.work);
  locator.sync(unit_key(), state.locator);
  if (!more) return diag::fail(std::move(more.error()));
  // A block's flow in one frame that no room shaped, with room to spare,
  // is that frame in any room that holds it. A page's flow places entries
  // and floats by its room, and columns fill it.
  bool independent = frames.size() == 1 && !state.room_read && config.mode != FlowMode::Page &&
                     config.columns.count == 1 && !config.line_numbers && !regions.expand.y &&
                     state.overflow.is_zero() && frames[0].height().get() + 2 * kEpsilon < initial_room.get();
  Fragment out(std::move(frames));
  out.set_room_independent(independent);
  return out;
}

}  // namespace lanyx_layout::flow


