// The tracked world: recording, answer hashes and replay; span ranges and
// the trace of diagnostics.
#include "lanyx_library/world.hpp"

#include "lanyx_library/library.hpp"

namespace lanyx_library {

using lanyx_syntax::FileId;
using lanyx_utils::u128;
using lanyx_utils::hash::StableHasher;
using Op = World::Call::Op;

namespace {

// The leading 0 or 1 separates a loaded source from an error, so failures are recorded and
// compared like any other answer.
u128 hash_source(const diag::FileResult<lanyx_syntax::Source>& r) {
  StableHasher h;
  h.write_usize(r ? 0 : 1);
  if (r)
    h.write_u128(r->hash());
  else
    r.error().hash_into(h);
  return h.finish128();
}

u128 hash_file(const diag::FileResult<foundations::Bytes>& r) {
  StableHasher h;
  h.write_usize(r ? 0 : 1);
  // Bytes without a data block are hashed as empty bytes, which avoids a null dereference.
  if (r)
    h.write_u128(r->data ? r->data->digest() : foundations::Bytes::from({}).data->digest());
  else
    r.error().hash_into(h);
  return h.finish128();
}

// The tag is 1 for a font and 0 for none, the reverse of the file results above.
u128 hash_font(const std::optional<text::Font>& f) {
  StableHasher h;
  h.write_usize(f ? 1 : 0);
  if (f) lanyx_utils::hash::feed(h, *f);
  return h.finish128();
}

// Kind, date and time are all written, so two values that differ only in kind still hash
// differently.
u128 hash_today(const std::optional<foundations::Datetime>& d) {
  StableHasher h;
  h.write_usize(d ? 1 : 0);
  if (d) {
    h.write_usize(size_t(d->kind));
    h.write_i32(d->date);
    h.write_u64(d->time);
  }
  return h.finish128();
}

u128 hash_main(FileId id) { return lanyx_utils::hash::hash128(id); }

}  // namespace

// Asks a world the recorded question again and returns the hash of its answer. Each case must hash
// exactly as the matching `world_` function below does, or an unchanged world would look changed.
// The calls go to the world directly, so a replay records nothing.
u128 World::Call::replay(const World& w) const {
  switch (op) {
    case Op::Library: return w.library().hash();
    case Op::Book: return w.book().hash();
    case Op::Main: return hash_main(w.main());
    case Op::Source: return hash_source(w.source(FileId::from_raw(file)));
    case Op::File: return hash_file(w.file(FileId::from_raw(file)));
    case Op::Font: return hash_font(w.font(index));
    case Op::Today: return hash_today(w.today(offset));
  }
  return 0;
}

// The pattern for all the `world_` functions: read from the untracked world, and note the call
// with its answer's hash only while recording, so that no hashing is paid for otherwise.
const lanyx_utils::hash::LazyHash<Library>& world_library(const TrackedWorld& w) {
  const auto& lib = w.untracked().library();
  if (w.is_recording()) w.record_hash(World::Call::of(Op::Library), lib.hash());
  return lib;
}

const lanyx_utils::hash::LazyHash<text::FontBook>& world_book(const TrackedWorld& w) {
  const auto& book = w.untracked().book();
  if (w.is_recording()) w.record_hash(World::Call::of(Op::Book), book.hash());
  return book;
}

FileId world_main(const TrackedWorld& w) {
  FileId id = w.untracked().main();
  if (w.is_recording()) w.record_hash(World::Call::of(Op::Main), hash_main(id));
  return id;
}

// A failed load is recorded as well, so a file that appears later changes the replayed hash.
diag::FileResult<lanyx_syntax::Source> world_source(const TrackedWorld& w, FileId id) {
  auto r = w.untracked().source(id);
  if (w.is_recording()) w.record_hash(World::Call::of(Op::Source, id.raw()), hash_source(r));
  return r;
}

diag::FileResult<foundations::Bytes> world_file(const TrackedWorld& w, FileId id) {
  auto r = w.untracked().file(id);
  if (w.is_recording()) w.record_hash(World::Call::of(Op::File, id.raw()), hash_file(r));
  return r;
}

std::optional<text::Font> world_font(const TrackedWorld& w, size_t index) {
  auto r = w.untracked().font(index);
  if (w.is_recording()) w.record_hash(World::Call::of(Op::Font, 0, index), hash_font(r));
  return r;
}

std::optional<foundations::Datetime> world_today(const TrackedWorld& w, std::optional<foundations::Duration> offset) {
  auto r = w.untracked().today(offset);
  // The offset is part of the recorded call, because the answer depends on it and `replay` has to
  // pass the same one.
  if (w.is_recording()) w.record_hash(World::Call::of(Op::Today, 0, 0, offset), hash_today(r));
  return r;
}

std::optional<lanyx_syntax::Range> range(const TrackedWorld& w, const lanyx_syntax::DiagSpan& span) {
  if (span.span.is_detached()) return std::nullopt;
  // Lives outside the lambda because the lambda returns a pointer into it; a local there would be
  // gone when `resolve_range` reads it.
  std::optional<lanyx_syntax::Source> source;
  return lanyx_syntax::resolve_range(span, [&](FileId id) -> const lanyx_syntax::Source* {
    // Goes through `world_source` so that the read is recorded. A source that cannot be loaded
    // becomes a null pointer.
    auto r = world_source(w, id);
    if (!r) return nullptr;
    source = std::move(*r);
    return &*source;
  });
}

// Adds a tracepoint to each error that did not arise inside the call's own text. For a call at 10
// to 50, an error at 20 to 30 in the same file is left alone, while one at 60 to 70 or in another
// file gets the tracepoint. If the call has no range, no error is changed.
void trace(const TrackedWorld& w, diag::Diagnostics& errors, const std::function<diag::Tracepoint()>& make,
           lanyx_syntax::Span call) {
  auto outer = range(w, call);
  if (!outer) return;
  auto call_file = call.id();
  for (diag::SourceDiagnostic& error : errors) {
    // An error whose range cannot be resolved counts as outside and is traced.
    auto inner = range(w, error.span);
    bool within = inner && error.span.span.id() == call_file && inner->start >= outer->start &&
                  inner->end <= outer->end;
    if (!within) error.trace.push_back({make(), call});
  }
}

}  // namespace lanyx_library
