// `Context`: what a call knows of where it runs in the document.
//
// A context holds the location of the element being shown and the style
// chain in force there, either of which may be unknown. Its three queries
// (`location`, `styles`, `introspect`) fail without the knowledge they need,
// with hints pointing at a `context` expression. A context is a tracked input
// of memoised functions: through a `Tracked<Context>` each query is recorded
// with the hash of its answer (call numbers 0, 1, 2), and a cached result is
// reused for another context when every recorded query answers alike.
// A context borrows its style chain; both live for one call.
#pragma once

#include <cstdint>
#include <optional>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::foundations {

class StyleChain;
using introspection::Location;

class Context {
 public:
  Context() = default;
  Context(std::optional<Location> location, const StyleChain* styles) : location_(location), styles_(styles) {}

  diag::HintedResult<Location> location() const;
  diag::HintedResult<const StyleChain*> styles() const;
  diag::HintedResult<std::monostate> introspect() const;

  // One recorded query: its number, replayed on another context.
  struct Call {
    uint8_t op = 0;  // 0 location, 1 styles, 2 introspect
    lanyx_utils::u128 replay(const Context& c) const;
    template <class H>
    void hash_into(H& h) const {
      h.write_u8(op);
    }
  };
  // The hash of a query's answer, as recorded.
  lanyx_utils::u128 answer_hash(uint8_t op) const;

 private:
  std::optional<Location> location_;
  const StyleChain* styles_ = nullptr;
};

// The failure of every query without the needed knowledge.
diag::HintedString context_unknown();

}  // namespace lanyx_library::foundations

namespace lanyx_library::foundations {
using TrackedContext = lanyx_utils::memo::Tracked<Context>;

// The tracked queries: they run on the context and record their answers.
diag::HintedResult<Location> context_location(const TrackedContext& c);
diag::HintedResult<const StyleChain*> context_styles(const TrackedContext& c);
diag::HintedResult<std::monostate> context_introspect(const TrackedContext& c);
}  // namespace lanyx_library::foundations
