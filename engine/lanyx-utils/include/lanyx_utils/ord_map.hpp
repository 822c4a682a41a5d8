// `OrdMap<K, V>`: a shared, copy-on-write map that keeps insertion order.
//
// The storage of dictionaries and scopes. The handle is one pointer to shared
// storage (the empty map allocates nothing) holding the entries in the order
// their keys were first inserted, plus a hash index over them once the map has
// more than a few entries (small maps are searched linearly, which is faster
// than hashing for the handful of keys most dictionaries have).
//
// - Inserting an existing key replaces its value and keeps its position; a new
//   key is appended.
// - Removing a key shifts the later entries forward; the others keep their
//   relative order.
// - Every mutation first makes the storage exclusive (copying it when another
//   handle shares it); copies are a reference-count increment.
// - Lookups take any key type the key hasher and `==` accept, so a map keyed by
//   `Str` is searched with a `std::string_view` without building a `Str`.
//
// Equality ignores order (same keys with equal values). The stable hash feeds
// the entry count, then each key and value in insertion order; a value type
// whose equality ignores order must decide its own hash.
//
// Threads: as for `Rc`: shared handles are read concurrently, one handle is
// mutated by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_utils {

// The default key hasher: text-like keys hash as their bytes (so lookups by
// string_view agree with `Str` and `std::string` keys), others with std::hash.
struct KeyHash {
  template <class K>
  size_t operator()(const K& key) const noexcept {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
      return std::hash<std::string_view>()(std::string_view(key));
    } else {
      return std::hash<K>()(key);
    }
  }
};

template <class K, class V, class Hash = KeyHash>
class OrdMap {
 public:
  struct Entry {
    K key;
    V value;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  OrdMap() noexcept = default;
  OrdMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) insert(e.key, e.value);
  }

  size_t size() const noexcept { return inner_ ? inner_->entries.size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  const Entry* begin() const noexcept { return inner_ ? inner_->entries.data() : nullptr; }
  const Entry* end() const noexcept { return begin() + size(); }
  const Entry& entry(size_t i) const noexcept { return inner_->entries[i]; }
  bool is_unique() const noexcept { return !inner_ || inner_.is_unique(); }
  friend bool ptr_eq(const OrdMap& a, const OrdMap& b) noexcept {
    return ptr_eq(a.inner_, b.inner_);
  }

  template <class Q>
  std::optional<size_t> index_of(const Q& key) const {
    if (!inner_) return std::nullopt;
    return inner_->find(key);
  }
  template <class Q>
  bool contains(const Q& key) const {
    return index_of(key).has_value();
  }
  template <class Q>
  const V* get(const Q& key) const {
    auto i = index_of(key);
    return i ? &inner_->entries[*i].value : nullptr;
  }
  // Mutable access to an existing value (makes the storage exclusive first,
  // even when the key turns out to be absent).
  template <class Q>
  V* get_mut(const Q& key) {
    Inner& in = mut();
    auto i = in.find(key);
    return i ? &in.entries[*i].value : nullptr;
  }
  V& value_mut_at(size_t i) { return mut().entries[i].value; }

  // Inserts or replaces; returns true when the key was new.
  bool insert(K key, V value) {
    Inner& in = mut();
    if (auto i = in.find(key)) {
      in.entries[*i].value = std::move(value);
      return false;
    }
    in.entries.push_back(Entry{std::move(key), std::move(value)});
    in.index_added(in.entries.size() - 1);
    return true;
  }

  // Removes the key, returning its value; later entries move forward.
  template <class Q>
  std::optional<V> remove(const Q& key) {
    Inner& in = mut();
    auto i = in.find(key);
    if (!i) return std::nullopt;
    V out = std::move(in.entries[*i].value);
    in.entries.erase(in.entries.begin() + std::ptrdiff_t(*i));
    in.rebuild_index();
    return out;
  }

  // Merges `other` in: its values win on equal keys, existing keys keep their
  // positions, new keys are appended in `other`'s order. Entries are moved
  // out of `other` when it holds its storage alone.
  void extend(OrdMap other) {
    if (other.empty()) return;
    if (empty()) {
      *this = std::move(other);
      return;
    }
    for (Entry& e : std::move(other).into_entries()) insert(std::move(e.key), std::move(e.value));
  }

  // Consumes the handle, moving the entries out when unique.
  std::vector<Entry> into_entries() && {
    if (!inner_) return {};
    Inner in = std::move(inner_).take();
    return std::move(in.entries);
  }

  void clear() noexcept { inner_ = Rc<Inner>(); }

  friend bool operator==(const OrdMap& a, const OrdMap& b) {
    if (a.size() != b.size()) return false;
    if (ptr_eq(a, b)) return true;
    for (const Entry& e : a) {
      const V* other = b.get(e.key);
      if (!other || !(*other == e.value)) return false;
    }
    return true;
  }

  template <class H>
  void hash_into(H& h) const {
    h.write_usize(uint64_t(size()));
    for (const Entry& e : *this) {
      hash::feed(h, e.key);
      hash::feed(h, e.value);
    }
  }

 private:
  static constexpr size_t kLinearLimit = 8;

  struct Inner {
    std::vector<Entry> entries;
    // Open addressing over entry positions + 1 (0 = free); empty while the
    // map is small.
    std::vector<uint32_t> slots;

    template <class Q>
    std::optional<size_t> find(const Q& key) const {
      if (slots.empty()) {
        for (size_t i = 0; i < entries.size(); ++i) {
          if (entries[i].key == key) return i;
        }
        return std::nullopt;
      }
      size_t mask = slots.size() - 1;
      for (size_t s = Hash()(key) & mask;; s = (s + 1) & mask) {
        uint32_t at = slots[s];
        if (at == 0) return std::nullopt;
        if (entries[at - 1].key == key) return at - 1;
      }
    }
    void place(size_t i) {
      size_t mask = slots.size() - 1;
      size_t s = Hash()(entries[i].key) & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = uint32_t(i + 1);
    }
    void index_added(size_t i) {
      if (entries.size() <= kLinearLimit) return;
      if (slots.empty() || entries.size() * 2 > slots.size()) {
        rebuild_index();
      } else {
        place(i);
      }
    }
    void rebuild_index() {
      slots.clear();
      if (entries.size() <= kLinearLimit) return;
      size_t n = 16;
      while (n < entries.size() * 4) n *= 2;
      slots.assign(n, 0);
      for (size_t i = 0; i < entries.size(); ++i) place(i);
    }
  };

  Inner& mut() {
    if (!inner_) inner_ = Rc<Inner>::make();
    return inner_.make_mut();
  }

  Rc<Inner> inner_;
};

}  // namespace lanyx_utils
