// `Introspector`: the read-only view of the document of the previous layout
// attempt.
//
// Everything whose result depends on the finished layout (queries, counters,
// states, positions, page numberings) asks through this interface. It has
// sixteen operations, in a fixed slot order that also numbers recorded calls.
// Implementations are immutable once built (internal caches aside) and are
// shared between the threads that lay out page runs. `EmptyIntrospector`
// stands in where no document exists yet (the first attempt, evaluation).
//
// Tracked access: memoised functions receive a `TrackedIntrospector`; every
// question asked through the functions of namespace `tracked` is recorded
// with the 128-bit hash of its answer (`IntrospectorCall`), and a cached
// result is reused on another introspector only when every recorded call
// replays to the same hash there. Without a constraint the tracked functions
// simply forward.
//
// Operations that read page data never fail for an unknown location: they
// answer none. Only `query_unique` and `query_label` have errors (messages).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_library/introspection/position.hpp"
#include "lanyx_utils/cow_vec.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_syntax {
class VirtualPath;
}
namespace lanyx_library::model {
class Numbering;
}

namespace lanyx_library::introspection {

using foundations::Content;
using foundations::Label;
using foundations::Selector;

// Elements in document order, shared.
using ContentList = lanyx_utils::CowVec<Content>;

// A content or an error message.
using ContentOrError = diag::StrResult<Content>;

struct IntrospectorCall;

class Introspector {
 public:
  virtual ~Introspector() = default;

  // 0: every element matching the selector, in document order.
  virtual ContentList query(const Selector& selector) const = 0;
  // 1: the first of those.
  virtual std::optional<Content> query_first(const Selector& selector) const = 0;
  // 2: the single match, or an error when there is none or several.
  virtual ContentOrError query_unique(const Selector& selector) const = 0;
  // 3: the single element carrying the label, or an error.
  virtual ContentOrError query_label(Label label) const = 0;
  // 4: every element that carries a label.
  virtual ContentList query_labelled() const = 0;
  // 5: matches up to and including the element at `end` (every match when
  // `end` is unknown).
  virtual uint64_t query_count_before(const Selector& selector, Location end) const = 0;
  // 6: how many elements carry the label.
  virtual uint64_t label_count(Label label) const = 0;
  // 7: the location recorded under a layout key, closest to the anchor.
  virtual std::optional<Location> locator(u128 key, Location anchor) const = 0;
  // 8: the page count; the location is not used.
  virtual std::optional<uint64_t> pages(Location loc) const = 0;
  // 9: the page holding the element.
  virtual std::optional<uint64_t> page(Location loc) const = 0;
  // 10: the page and point of the element.
  virtual std::optional<DocumentPosition> position(Location loc) const = 0;
  // 11: the numbering of the element's page (a reference into the
  // introspector; null for none).
  virtual const model::Numbering* page_numbering(Location loc) const = 0;
  // 12: the supplement of the element's page.
  virtual const Content* page_supplement(Location loc) const = 0;
  // 13: the anchor name assigned to a link destination.
  virtual const std::string* link_anchor(Location loc) const = 0;
  // 14: the document (of several in one output) that holds the location.
  virtual std::optional<Location> document(Location loc) const = 0;
  // 15: the output path of that document.
  virtual const lanyx_syntax::VirtualPath* path(Location loc) const = 0;

  using Call = IntrospectorCall;
};

// What no document answers.
class EmptyIntrospector final : public Introspector {
 public:
  ContentList query(const Selector&) const override { return {}; }
  std::optional<Content> query_first(const Selector&) const override { return std::nullopt; }
  ContentOrError query_unique(const Selector&) const override;
  ContentOrError query_label(Label label) const override;
  ContentList query_labelled() const override { return {}; }
  uint64_t query_count_before(const Selector&, Location) const override { return 0; }
  uint64_t label_count(Label) const override { return 0; }
  std::optional<Location> locator(u128, Location) const override { return std::nullopt; }
  std::optional<uint64_t> pages(Location) const override { return std::nullopt; }
  std::optional<uint64_t> page(Location) const override { return std::nullopt; }
  std::optional<DocumentPosition> position(Location) const override { return std::nullopt; }
  const model::Numbering* page_numbering(Location) const override { return nullptr; }
  const Content* page_supplement(Location) const override { return nullptr; }
  const std::string* link_anchor(Location) const override { return nullptr; }
  std::optional<Location> document(Location) const override { return std::nullopt; }
  const lanyx_syntax::VirtualPath* path(Location) const override { return nullptr; }

  // The one shared instance.
  static const EmptyIntrospector& instance();
};

// An introspector for a reader known to ask only what a subclass answers
// (overrides): any other question is a fault of the reader's, and stops with
// an internal error saying `what` the introspector keeps.
class PartialIntrospector : public Introspector {
 public:
  ContentList query(const Selector&) const override { unasked(); }
  std::optional<Content> query_first(const Selector&) const override { unasked(); }
  ContentOrError query_unique(const Selector&) const override { unasked(); }
  ContentOrError query_label(Label) const override { unasked(); }
  ContentList query_labelled() const override { unasked(); }
  uint64_t query_count_before(const Selector&, Location) const override { unasked(); }
  uint64_t label_count(Label) const override { unasked(); }
  std::optional<Location> locator(u128, Location) const override { unasked(); }
  std::optional<uint64_t> pages(Location) const override { unasked(); }
  std::optional<uint64_t> page(Location) const override { unasked(); }
  std::optional<DocumentPosition> position(Location) const override { unasked(); }
  const model::Numbering* page_numbering(Location) const override { unasked(); }
  const Content* page_supplement(Location) const override { unasked(); }
  const std::string* link_anchor(Location) const override { unasked(); }
  std::optional<Location> document(Location) const override { unasked(); }
  const lanyx_syntax::VirtualPath* path(Location) const override { unasked(); }

 protected:
  explicit PartialIntrospector(const char* what) : what_(what) {}

 private:
  [[noreturn]] void unasked() const;
  const char* what_;
};

// The error texts shared by the implementations.
std::string label_missing_message(Label label);   // "label `<l>` does not exist in the document"
std::string label_repeated_message(Label label);  // "label `<l>` occurs multiple times in the document"
inline constexpr const char* kNoMatchMessage = "selector does not match any element";
inline constexpr const char* kManyMatchesMessage = "selector matches multiple elements";
inline constexpr const char* kNoElementMessage = "element does not exist in the document";

// One recorded call: the slot and its arguments by value.
struct IntrospectorCall {
  enum class Op : uint8_t {
    Query, QueryFirst, QueryUnique, QueryLabel, QueryLabelled, QueryCountBefore, LabelCount, Locator,
    Pages, Page, Position, PageNumbering, PageSupplement, LinkAnchor, Document, Path,
  };
  Op op = Op::Query;
  // Behind a pointer: most recorded calls are locator and page questions,
  // and every memoised layout above them keeps its own copy of the call.
  std::shared_ptr<const Selector> selector;  // slots 0-2, 5
  Label label;                       // slots 3, 6
  Location location;                 // slot 5 (end), 7 (anchor), 8-15
  u128 key = 0;                      // slot 7

  // Runs the call on `i` and hashes its answer as a tracked call records it.
  u128 replay(const Introspector& i) const;
  // The slot, then its arguments.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
using TrackedIntrospector = lanyx_utils::memo::Tracked<Introspector>;

// The answer hashes, one per answer type (exposed for records that hash the
// same shapes).
u128 answer_hash(const ContentList& list);
u128 answer_hash(const std::optional<Content>& c);
u128 answer_hash(const ContentOrError& c);

// The tracked surface: the sixteen operations through a tracked reference.
namespace tracked {
ContentList query(const TrackedIntrospector& t, const Selector& selector);
std::optional<Content> query_first(const TrackedIntrospector& t, const Selector& selector);
ContentOrError query_unique(const TrackedIntrospector& t, const Selector& selector);
ContentOrError query_label(const TrackedIntrospector& t, Label label);
ContentList query_labelled(const TrackedIntrospector& t);
uint64_t query_count_before(const TrackedIntrospector& t, const Selector& selector, Location end);
uint64_t label_count(const TrackedIntrospector& t, Label label);
std::optional<Location> locator(const TrackedIntrospector& t, u128 key, Location anchor);
std::optional<uint64_t> pages(const TrackedIntrospector& t, Location loc);
std::optional<uint64_t> page(const TrackedIntrospector& t, Location loc);
std::optional<DocumentPosition> position(const TrackedIntrospector& t, Location loc);
const model::Numbering* page_numbering(const TrackedIntrospector& t, Location loc);
const Content* page_supplement(const TrackedIntrospector& t, Location loc);
const std::string* link_anchor(const TrackedIntrospector& t, Location loc);
std::optional<Location> document(const TrackedIntrospector& t, Location loc);
const lanyx_syntax::VirtualPath* path(const TrackedIntrospector& t, Location loc);
}  // namespace tracked

}  // namespace lanyx_library::introspection
