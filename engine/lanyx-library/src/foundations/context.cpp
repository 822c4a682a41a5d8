// Contexts, their tracked queries and the context element.
#include "lanyx_library/foundations/context.hpp"

#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::foundations {

using lanyx_utils::u128;

// The queries return this text and `failure_hash` hashes its parts, so rewording it also changes
// the hash recorded for a failed query.
diag::HintedString context_unknown() {
  diag::HintedString h("can only be used when context is known");
  h.with_hint("try wrapping this in a `context` expression");
  h.with_hint("the `context` expression should wrap everything that depends on this function");
  return h;
}

diag::HintedResult<Location> Context::location() const {
  if (location_) return *location_;
  return context_unknown();
}
diag::HintedResult<const StyleChain*> Context::styles() const {
  if (styles_) return styles_;
  return context_unknown();
}
diag::HintedResult<std::monostate> Context::introspect() const {
  // Either half is enough: a context with styles but no location passes here although `location`
  // fails on it.
  if (location_ || styles_) return std::monostate{};
  return context_unknown();
}

namespace {
u128 failure_hash() {
  lanyx_utils::hash::StableHasher h;
  // The leading 1 marks a failure and the 0 in `answer_hash` a success, which keeps the two kinds
  // of answer apart.
  h.write_usize(1);
  diag::HintedString failure = context_unknown();
  for (const std::string& part : failure.parts()) h.write_str(part);
  return h.finish128();
}
}  // namespace

u128 Context::answer_hash(uint8_t op) const {
  // Op 0 asks for the location, 1 for the styles and any other for introspection. Each condition
  // must match the success test of its query, or the recorded hash would describe a different
  // answer from the one returned.
  bool ok = op == 0 ? location_.has_value() : op == 1 ? styles_ != nullptr : (location_ || styles_);
  if (!ok) return failure_hash();
  lanyx_utils::hash::StableHasher h;
  h.write_usize(0);
  // For op 2 nothing follows the 0, since success carries no value: two contexts with different
  // locations give the same hash.
  if (op == 0) h.write_u128(location_->hash);
  if (op == 1) h.write_u128(styles_->hash());
  return h.finish128();
}

// Asks another context the same question, so it has to go through the function that produced the
// recorded hash.
u128 Context::Call::replay(const Context& c) const { return c.answer_hash(op); }

diag::HintedResult<Location> context_location(const TrackedContext& c) {
  // The record is made whether or not the query succeeds, because a failure is also an answer the
  // caller depends on. The op number must be the same in both places.
  c.record_hash(Context::Call{0}, c.untracked().answer_hash(0));
  return c.untracked().location();
}
diag::HintedResult<const StyleChain*> context_styles(const TrackedContext& c) {
  c.record_hash(Context::Call{1}, c.untracked().answer_hash(1));
  return c.untracked().styles();
}
diag::HintedResult<std::monostate> context_introspect(const TrackedContext& c) {
  c.record_hash(Context::Call{2}, c.untracked().answer_hash(2));
  return c.untracked().introspect();
}

// ---- The context element.

namespace {
u128 hash_context(const content_detail::Header* box) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  // The cast is unchecked and relies on the box holding a `ContextElem`, which is why this
  // function belongs only in that element's table. The function is the only part of the payload
  // hashed.
  hash_func(static_cast<const content_detail::Inner<ContextElem>*>(box)->payload.func, sink);
  return h.finish128();
}
std::string debug_context(const Content& c, bool pretty) {
  return elem_impl::debug_struct("ContextElem", {{"func", Value::func(c.payload<ContextElem>().func).debug()}},
                                 pretty);
}
constexpr CapabilityEntry kContextCaps[] = {{&caps::Locatable, nullptr}};
}  // namespace

constinit const ContentVtable ContextElem::VTABLE = elem_impl::with_generics<ContextElem>(
    {}, ContentVtable{.name = "context",
                      .title = "Context",
                      .docs = "Executes a `context` block.",
                      .file = __FILE__,
                      .type_name = "ContextElem",
                      .construct = &construct_refused,
                      .set = &set_nothing,
                      .capabilities = kContextCaps,
                      .hash = &hash_context,
                      .debug = &debug_context});

}  // namespace lanyx_library::foundations
