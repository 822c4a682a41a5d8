// Sorting, deduplication and the conversion of pairs into a dictionary.
#include <fmt/format.h>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/ops.hpp"

namespace lanyx_library::foundations::array {

namespace {

// A stable merge sort that stays in bounds whatever the predicate answers:
// script comparisons may be inconsistent, and the standard sorts assume they
// are not.
template <class T, class Less>
void merge_sort(std::vector<T>& items, Less&& less) {
  // Runs of length 1, 2, 4 and so on are merged bottom-up. With n = 5 the passes use widths 1, 2
  // and 4, and the last one merges [0, 4) with [4, 5).
  size_t n = items.size();
  if (n < 2) return;
  std::vector<T> scratch(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Clamping to n keeps short tails in bounds: with n = 5, width = 2 and lo = 4, both mid and
      // hi become 5, so the right run is empty and the lone item is just carried over.
      size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
      size_t i = lo, j = mid, k = lo;
      // Take from the right only when it orders strictly before the left.
      while (i < mid && j < hi) scratch[k++] = less(items[j], items[i]) ? std::move(items[j++]) : std::move(items[i++]);
      while (i < mid) scratch[k++] = std::move(items[i++]);
      while (j < hi) scratch[k++] = std::move(items[j++]);
    }
    std::swap(items, scratch);
  }
}

// The first error of a sort; later ones are dropped.
struct ErrorSlot {
  std::optional<diag::Diagnostics> error;
  // The sort predicates can only answer with a bool, so they report failures here and `sorted`
  // looks at the slot once the merge has ended.
  void offer(diag::Diagnostics d) {
    if (!error) error = std::move(d);
  }
};

SourceResult<Value> key_of(const std::optional<Callback>& key, const Value& v) {
  if (!key) return v;
  return (*key)({v});
}

}  // namespace

SourceResult<Array> sorted(Array a, const std::optional<Callback>& key, const std::optional<Callback>& by, Span call) {
  ErrorSlot slot;
  if (!by) {
    std::vector<Value> items = std::move(a).into_vector();
    merge_sort(items, [&](const Value& x, const Value& y) {
      // Both keys first, so a key runs twice per comparison even after a failure.
      auto kx = key_of(key, x);
      auto ky = key_of(key, y);
      // A failed comparison answers false, which takes the left item and lets the merge run to its
      // end. The order reached that way is never returned, because the slot is checked afterwards.
      if (!kx) {
        slot.offer(std::move(kx).error());
        return false;
      }
      if (!ky) {
        slot.offer(std::move(ky).error());
        return false;
      }
      auto ord = ops::compare(*kx, *ky);
      if (!ord) {
        if (!slot.error) {
          auto d = diag::SourceDiagnostic::error(call, ord.error());
          d.hints.push_back(key ? "consider defining the comparison with `by` or choosing a different `key`"
                                : "consider choosing a `key` or defining the comparison with `by`");
          slot.offer({std::move(d)});
        }
        return false;
      }
      return *ord == std::strong_ordering::less;
    });
    if (slot.error) return std::move(*slot.error);
    return Array(std::move(items));
  }

  // `by` must see its arguments in original order, but the merge asks about (right, left). The
  // stored index lets the predicate swap them back.
  std::vector<std::pair<size_t, Value>> pairs;
  pairs.reserve(a.size());
  size_t i = 0;
  for (Value& v : std::move(a).into_vector()) pairs.emplace_back(i++, std::move(v));
  merge_sort(pairs, [&](const std::pair<size_t, Value>& p, const std::pair<size_t, Value>& q) {
    if (p.first == q.first) return false;
    bool p_first = p.first < q.first;
    const Value& e = p_first ? p.second : q.second;
    const Value& l = p_first ? q.second : p.second;
    auto ke = key_of(key, e);
    if (!ke) {
      slot.offer(std::move(ke).error());
      return false;
    }
    auto kl = key_of(key, l);
    if (!kl) {
      slot.offer(std::move(kl).error());
      return false;
    }
    auto r = (*by)({std::move(*ke), std::move(*kl)});
    if (!r) {
      slot.offer(std::move(r).error());
      return false;
    }
    if (!r->is(Kind::Bool)) {
      slot.offer({diag::SourceDiagnostic::error(
          call, fmt::format("expected boolean from `by` function, got {}", r->ty().long_name()))});
      return false;
    }
    bool in_order = r->as_bool();
    // `by` tells whether earlier and later are in order, while the merge wants "strictly less".
    // Sorting (3, 1) with a >= b asks by(3, 1), gets true, and returns false for "1 before 3", so
    // 3 stays first.
    return p_first ? in_order : !in_order;
  });
  if (slot.error) return std::move(*slot.error);
  Array out;
  out.reserve(pairs.size());
  for (auto& p : pairs) out.push_back(std::move(p.second));
  return out;
}

SourceResult<Array> dedup(Array a, const std::optional<Callback>& key) {
  std::vector<Value> items = std::move(a).into_vector();
  Array out;
  out.reserve(items.size());
  // The first item with a given key is kept. The cost is quadratic, and `key` runs again on the
  // kept items for each new item, up to the first match.
  for (Value& x : items) {
    auto kx = key_of(key, x);
    if (!kx) return lanyx_base::fail(std::move(kx).error());
    bool duplicate = false;
    for (const Value& y : out) {
      auto ky = key_of(key, y);
      if (!ky) return lanyx_base::fail(std::move(ky).error());
      if (ops::equal(*kx, *ky)) {
        duplicate = true;
        break;
      }
    }
    if (!duplicate) out.push_back(std::move(x));
  }
  return out;
}

StrResult<Dict> to_dict(Array a) {
  Dict out;
  for (Value& item : std::move(a).into_vector()) {
    if (!item.is(Kind::Array)) return fmt::format("expected (str, any) pairs, found {}", item.ty().long_name());
    Array pair = std::move(item.as_array_mut());
    // The length is checked before pair[0] and pair[1] are read, so an empty or one-item array
    // ends in an error message, not an out-of-range access.
    if (pair.size() != 2) return fmt::format("expected pairs of length 2, found length {}", pair.size());
    auto k = Cast<Str>::from_value(pair[0]);
    if (!k) return fmt::format("expected key of type str, found {}", pair[0].ty().long_name());
    out.insert(std::move(*k), pair[1]);
  }
  return out;
}

}  // namespace lanyx_library::foundations::array
