// Resumable layouts of breakable blocks whose body is a callback (a list, a
// grid, a stack, inner columns, padding): the pieces drawn stay as they
// are, so the next one depends on where the layout stood after them and on
// the room it is given alone.
// Laid out from there, a long list or table costs what each piece holds
// instead of the whole of it again each time the room on one of its pages
// changes (a footnote's entry takes some).
#pragma once

#include <memory>
#include <vector>

#include "../common.hpp"
#include "lanyx_library/introspection/locator.hpp"

namespace lanyx_layout::flow {

struct PieceNext;

// Where a callback's layout stands after one of its pieces.
class LayoutResume {
 public:
  virtual ~LayoutResume() = default;
  // The next piece, laid out into the first of `regions` (as tall as its
  // room; the backlog is what follows it).
  virtual diag::SourceResult<PieceNext> next(Engine& engine, const Regions& regions) const = 0;
};

struct PieceNext {
  Frame frame;
  // None once the layout is done.
  std::shared_ptr<const LayoutResume> after;
  // How far what the piece holds runs past its height (see
  // `Composer::overflow`).
  Abs overflow;
};

// The states a callback's layout leaves after each of its pieces but the
// last, in order: state `i` resumes after piece `i`. A layout that meets a
// piece it cannot leave a state after stops adding: those before stay true.
struct ResumeRecord {
  std::vector<std::shared_ptr<const LayoutResume>> states;
  // Set where the caller takes only the first piece and resumes the rest
  // from its state: the layout may then stop once its first two pieces are
  // complete (the second says that more follow, and whether anything is
  // drawn at all where the first is empty), as long as it leaves the states
  // after those. The pieces it gives are the first of the whole layout's.
  bool first_pieces = false;
};

// A content laid out as `layout_fragment` lays it out (in `columns`
// columns, as `layout_fragment_columns` does), but outside its cache,
// leaving the state after each of its frames but the last in `states`:
// state `i` lays out frame `i + 1` alone, for the room it gets. The regions
// a state is resumed with must be as wide as these.
diag::SourceResult<Fragment> layout_fragment_resumable(Engine& engine, const Content& content,
                                                       lanyx_library::introspection::Locator locator,
                                                       const StyleChain& styles, const Regions& regions,
                                                       std::vector<std::shared_ptr<const LayoutResume>>& states,
                                                       size_t columns = 1, Rel<Abs> gutter = Rel<Abs>());

// Whether padded bodies laid out now keep their states for the block that
// holds them (see `layout_pad`), so that a long quote or padded block whose
// pages lose room to footnote entries is not laid out again from its start
// for each. Within the cells of a grid they keep them only where a row is
// resumed within (a scope that keeps them): a cell of a row laid out again
// from its start (see `GridLayouter::row_resumable`) makes its pieces anew
// each time, in a scope that keeps none.
bool keeps_nested_states();
class KeepNestedStates {
 public:
  explicit KeepNestedStates(bool keep = true);
  ~KeepNestedStates();
  KeepNestedStates(const KeepNestedStates&) = delete;
  KeepNestedStates& operator=(const KeepNestedStates&) = delete;

 private:
  bool keep_;
};

// Whether a callback's layout is laid out again to keep its states for the
// block that runs it (as `layout_pad` does): the block keeps a `record`,
// nested layouts keep their states here, and `laid` broke into two pieces
// or more that draw something. Most bodies fit in one piece, or move on
// whole past a region they leave empty, and keep their cache.
bool worth_resuming(const ResumeRecord* record, const Fragment& laid);

// The body of a callback that lays a content out (padding, columns, a
// layout function's answer), for the block that runs it with `record`: laid
// out through its cache, and again keeping its states in `states` where that
// is worth it (see `worth_resuming`). Where layouts inside a block go without
// their caches (a compile no later one follows), a body that may break is
// laid out keeping its states at once: laid out without states, then again
// with them, it laid out all it holds twice, with nothing cached between,
// and so at each level of padding, columns or layout functions nested in it
// (a long table in a block quote, whose grid was laid out twice). In a grid's
// cell, only a body that opens with a grid is (a table in a padded cell,
// laid out by every layout of the grids around it): the cells of a long
// table, padded by their inset, mostly hold a line or two, which keeping
// states costs more than laying out once more the few that break.
diag::SourceResult<Fragment> layout_fragment_kept(Engine& engine, const Content& content,
                                                  lanyx_library::introspection::Locator locator,
                                                  const StyleChain& styles, const Regions& regions,
                                                  const ResumeRecord* record,
                                                  std::vector<std::shared_ptr<const LayoutResume>>& states,
                                                  size_t columns = 1, Rel<Abs> gutter = Rel<Abs>());

// The record the block running this callback keeps, if it keeps one. Only
// the callback the block calls takes it: every layout nested in it (through
// the flow or another block) sees none.
ResumeRecord* take_resume_record();

// Sets the record the next callback takes, for as long as it lives; none
// hides the one an enclosing layout set.
class RecordResumes {
 public:
  explicit RecordResumes(ResumeRecord* record);
  ~RecordResumes();
  RecordResumes(const RecordResumes&) = delete;
  RecordResumes& operator=(const RecordResumes&) = delete;

 private:
  ResumeRecord* saved_;
};

}  // namespace lanyx_layout::flow
