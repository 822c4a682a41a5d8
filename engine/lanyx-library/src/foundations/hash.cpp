// The typed byte stream of each kind of value.
//
// Nested values are fed from an explicit stack in the order a recursive walk
// would feed them, so the stream is the same and nesting depth is unbounded.
#include <cstring>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {
namespace {

// Keeps the exact bit pattern, so 0.0 and -0.0 feed different bytes. `memcpy` is a well-defined
// way to read those bits.
uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// The kinds whose hashes live behind virtual calls take the type-erased sink;
// the direct sink wraps itself only for them.
template <class S, class F>
void as_dyn_sink(S& h, F&& body) {
  // Decided at compile time: a sink that already is a `DynSink` is passed as it is, any other gets
  // a wrapper. The wrapper lives only while `body` runs, so `body` must not keep a reference to
  // it.
  if constexpr (std::is_base_of_v<DynSink, S>) {
    body(static_cast<DynSink&>(h));
  } else {
    lanyx_utils::hash::DynSinkOf<S> dyn(h);
    body(dyn);
  }
}

template <class S>
void hash_variant(const OwnedVariant& v, S& h) {
  h.write_str(v.modifiers.view());
  h.write_str(v.text.view());
  // An optional part is preceded by 1 or 0, so its absence is part of the stream and can't be
  // confused with the data that follows.
  if (v.deprecation) {
    h.write_isize(1);
    h.write_str(v.deprecation->view());
  } else {
    h.write_isize(0);
  }
}

template <class S>
void hash_symbol(const Symbol& s, S& h) {
  h.write_isize(int64_t(s.repr_kind()));
  switch (s.repr_kind()) {
    case Symbol::Repr::Single: h.write_str(s.single_text()); break;
    case Symbol::Repr::List:
      h.write_usize(s.static_list().size());
      for (const auto& v : s.static_list()) {
        h.write_str(v.modifiers);
        h.write_str(v.text);
        // Static variants mark a missing deprecation by an empty text, yet write the same sequence
        // as `hash_variant` does: modifiers, text, then 0 or 1.
        if (v.deprecation.empty()) {
          h.write_isize(0);
        } else {
          h.write_isize(1);
          h.write_str(v.deprecation);
        }
      }
      break;
    case Symbol::Repr::Modified: {
      const SymbolModified& m = s.record();
      h.write_isize(m.static_list ? 0 : 1);
      h.write_usize(m.size());
      for (size_t i = 0; i < m.size(); ++i) hash_variant(m.variant(i), h);
      h.write_str(m.modifiers.view());
      h.write_u8(m.deprecated ? 1 : 0);
      break;
    }
  }
}

template <class S>
void hash_datetime(const Datetime& d, S& h) {
  h.write_isize(int64_t(d.kind));
  switch (d.kind) {
    case Datetime::Kind::Date: h.write_i32(d.date); break;
    case Datetime::Kind::Time: h.write_u64(d.time); break;
    // The date fills the upper 64 bits and the time the lower: date 1 with time 5 gives 2^64 + 5.
    case Datetime::Kind::DateTime: h.write_i128((__int128(int64_t(d.date)) << 64) | __int128(d.time)); break;
  }
}

template <class S>
void hash_content(const Content& c, S& h) {
  c.hash_into(h);
}

// Names the kinds for which `feed_flat` writes only a size. The two must agree, and the loop in
// `hash_value` must know how to walk each kind listed here.
bool holds_values(const Value& v) { return v.is(Kind::Array) || v.is(Kind::Dict); }

// Everything of a value but the items of an array or a dictionary, which
// `hash_value` walks itself (after the kind and the size written here).
template <class S>
void feed_flat(const Value& v, S& h) {
  // The kind comes first, which keeps the integer 1 apart from `true`. For none and auto it's the
  // whole stream.
  h.write_isize(int64_t(v.kind()));
  switch (v.kind()) {
    case Kind::None: case Kind::Auto: break;
    case Kind::Bool: h.write_u8(v.as_bool() ? 1 : 0); break;
    case Kind::Int: h.write_i64(v.as_int()); break;
    case Kind::Float: h.write_u64(bits(v.as_float())); break;
    // Units hash as their floats' bit patterns in field order.
    case Kind::Length: v.as_length().hash_into(h); break;
    case Kind::Angle: v.as_angle().hash_into(h); break;
    case Kind::Ratio: v.as_ratio().hash_into(h); break;
    case Kind::Relative: v.as_relative().hash_into(h); break;
    case Kind::Fraction: v.as_fraction().hash_into(h); break;
    case Kind::Color: v.as_color().hash_into(h); break;
    case Kind::Gradient:
      h.write_isize(v.as_gradient().kind);
      as_dyn_sink(h, [&](DynSink& d) { v.as_gradient().data->hash(d); });
      break;
    case Kind::Tiling: as_dyn_sink(h, [&](DynSink& d) { v.as_tiling().data->hash(d); }); break;
    case Kind::Symbol: hash_symbol(v.as_symbol(), h); break;
    case Kind::Version: {
      const Version& ver = v.as_version();
      h.write_usize(ver.size());
      for (uint32_t c : ver) {
        uint8_t bytes[4];
        // Bytes are taken out by shifting, lowest first, so the stream doesn't depend on the
        // machine's byte order: 15 is written as 0F 00 00 00.
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(c >> (8 * i));
        h.write(bytes, 4);
      }
      break;
    }
    case Kind::Str: h.write_str(v.as_str().view()); break;
    // Feeds the digest of the data, not the data itself; a value without a data block feeds 0.
    case Kind::Bytes: h.write_u128(v.as_bytes().data ? v.as_bytes().data->digest() : 0); break;
    case Kind::Label: h.write_u64(v.as_label().into_raw()); break;
    case Kind::Datetime: hash_datetime(v.as_datetime(), h); break;
    case Kind::Decimal: {
      const Decimal& d = v.as_decimal();
      h.write_usize(16);
      // The order of the words is part of the stream: flags, low, middle, high, each with its
      // lowest byte first, after the length of 16.
      uint32_t words[4] = {d.flags_word(), d.lo(), d.mid(), d.hi()};
      uint8_t bytes[16];
      for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 4; ++i) bytes[w * 4 + i] = uint8_t(words[w] >> (8 * i));
      }
      h.write(bytes, 16);
      break;
    }
    case Kind::Duration: {
      const Duration& d = v.as_duration();
      // Seconds take the low 64 bits and nanoseconds the 32 above them: 2 seconds and 5
      // nanoseconds give 5 * 2^64 + 2. Going through the unsigned types first keeps a negative
      // number from spreading its sign bits into the upper part.
      unsigned __int128 word = (unsigned __int128)(uint64_t(d.seconds)) |
                               ((unsigned __int128)(uint32_t(d.nanos)) << 64);
      h.write_u128(word);
      break;
    }
    case Kind::Content: hash_content(v.as_content(), h); break;
    case Kind::Styles:
      hash_into(h, v.as_styles());
      break;
    // The size keeps different nestings apart. ((1,), 2) feeds array 2, array 1, 1, 2, while ((1,
    // 2),) feeds array 1, array 2, 1, 2; without sizes both would be the same stream.
    case Kind::Array: h.write_usize(v.as_array().size()); break;
    case Kind::Dict: h.write_usize(v.as_dict().size()); break;
    case Kind::Func: as_dyn_sink(h, [&](DynSink& d) { hash_func(v.as_func(), d); }); break;
    case Kind::Args: as_dyn_sink(h, [&](DynSink& d) { hash_args(v.as_args(), d); }); break;
    // Types are told apart by the address of their record, so this hash has meaning only within
    // the running process.
    case Kind::Type: h.write_usize(uint64_t(reinterpret_cast<uintptr_t>(&v.as_type().record()))); break;
    case Kind::Module: {
      as_dyn_sink(h, [&](DynSink& d) { v.as_module().hash(d); });
      break;
    }
    case Kind::Dyn: as_dyn_sink(h, [&](DynSink& d) { v.as_dyn()->dyn_hash(d); }); break;
  }
}

}  // namespace

// Native and element functions are identified by address, closures by their digest; plugin and
// bound functions feed their contents.
void hash_func(const Func& f, DynSink& h) {
  h.write_isize(int64_t(f.kind()));
  switch (f.kind()) {
    case Func::Kind::Native: h.write_usize(uint64_t(reinterpret_cast<uintptr_t>(f.native_data()))); break;
    case Func::Kind::Element: h.write_usize(uint64_t(reinterpret_cast<uintptr_t>(f.element_info()))); break;
    case Func::Kind::Closure: h.write_u128(f.object()->digest()); break;
    case Func::Kind::Plugin:
    case Func::Kind::With: f.object()->hash(h); break;
  }
  // Written for each kind, so the same function with two different spans gives two streams.
  h.write_u64(f.span().raw());
}

namespace {
// Arguments are fed in list order with both of their spans, so the same values passed in another
// order, or from another place, hash differently.
template <class S>
void feed_args(const Args& a, S& h) {
  h.write_u64(a.span.raw());
  h.write_usize(a.items.size());
  for (const Arg& item : a.items) {
    h.write_u64(item.span.raw());
    if (item.name) {
      h.write_isize(1);
      h.write_str(item.name->view());
    } else {
      h.write_isize(0);
    }
    item.value.hash_into(h);
    h.write_u64(item.value_span.raw());
  }
}
}  // namespace

void hash_args(const Args& a, DynSink& h) { feed_args(a, h); }
void hash_args(const Args& a, lanyx_utils::hash::StableHasher& h) { feed_args(a, h); }

namespace {
// Feeds a value in the order a recursive walk would, from an explicit stack of
// the arrays and dictionaries being walked: nesting depth is unbounded, and a
// value that holds no values needs neither the stack nor an allocation.
template <class S>
void hash_value(const Value& root, S& h) {
  // Feeds a value when it's met, then its items. For (1, (2, 3), 4) the order is array 3, 1, array
  // 2, 2, 3, 4.
  feed_flat(root, h);
  if (!holds_values(root)) return;
  // Borrows the collection from the tree below `root`, which must not change during the walk;
  // `next` is the index of the item to feed next.
  struct Frame {
    const Value* collection;
    size_t next;
  };
  // Room for ordinary nesting without touching the heap.
  constexpr size_t kInline = 16;
  Frame inline_frames[kInline];
  std::vector<Frame> spilled;
  size_t depth = 0;
  // The first 16 levels use the inline array and the 17th is the first in `spilled`. `top` and
  // `pop` draw the line at the same depth.
  auto push = [&](const Value* v) {
    if (depth < kInline) inline_frames[depth] = {v, 0};
    else spilled.push_back({v, 0});
    ++depth;
  };
  auto top = [&]() -> Frame& { return depth <= kInline ? inline_frames[depth - 1] : spilled.back(); };
  // The test has to use the depth before it's lowered. At 17 the frame is in `spilled`; lowering
  // first would give 16 and leave it there.
  auto pop = [&] {
    if (depth > kInline) spilled.pop_back();
    --depth;
  };
  push(&root);
  while (depth > 0) {
    Frame& f = top();
    const Value* item;
    if (f.collection->is(Kind::Array)) {
      const Array& a = f.collection->as_array();
      // An empty collection lands here at once and adds nothing beyond the size already written.
      if (f.next == a.size()) {
        pop();
        continue;
      }
      item = &a[f.next++];
    } else {
      const Dict& d = f.collection->as_dict();
      if (f.next == d.size()) {
        pop();
        continue;
      }
      const auto& entry = d.entry(f.next++);
      // Keys are fed as bare strings, without a kind, each one directly before its value.
      h.write_str(entry.key.view());
      item = &entry.value;
    }
    feed_flat(*item, h);
    // Pushing may reallocate `spilled` and leave `f` dangling, so `f` must not be used after this.
    // Its index was already advanced, so the walk resumes at the following item.
    if (holds_values(*item)) push(item);
  }
}
}  // namespace

// Both entry points run the same walk; this one goes through the virtual sink, the other feeds the
// hasher directly.
void Value::hash(DynSink& h) const { hash_value(*this, h); }
void Value::hash_stable(lanyx_utils::hash::StableHasher& h) const { hash_value(*this, h); }

}  // namespace lanyx_library::foundations
