#include "lanyx_assets/html.hpp"

#include <algorithm>

#include "lanyx_utils/pico.hpp"

namespace lanyx_assets::html {

namespace {

using T = Type;
#include "html_tables.inc"

// Every name must intern without the interner, so that tags and attributes
// made from the tables are constants; PicoStr::constant stops the build on a
// name that is neither inline nor a known exception. The character checks
// are those of static tag and attribute names.
constexpr bool valid_tag(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}
constexpr bool valid_attr(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u < 0x20 || u == 0x7F || c == ' ' || c == '"' || c == '\'' || c == '/' || c == '=' || c == '>')
      return false;
  }
  return true;
}
constexpr bool tables_valid() {
  for (const ElemInfo& e : kElems) {
    if (!valid_tag(e.name)) return false;
    (void)lanyx_utils::pico::PicoStr::constant(e.name);
  }
  for (const AttrInfo& a : kAttrs) {
    if (!valid_attr(a.name)) return false;
    (void)lanyx_utils::pico::PicoStr::constant(a.name);
  }
  for (size_t i = 1; i < kGlobalCount; ++i) {
    if (!(kAttrs[i - 1].name < kAttrs[i].name)) return false;
  }
  return true;
}
static_assert(tables_valid(), "the HTML vocabulary holds a name that is not a valid constant");
static_assert(std::size(kElems) == 112);

const AttrInfo* find_in(std::span<const uint8_t> own, std::string_view name) {
  size_t lo = 0, hi = own.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = kAttrs[own[mid]].name.compare(name);
    if (c == 0) return &kAttrs[own[mid]];
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

// Over the sorted globals, without branches in the loop: halve the window
// keeping its base on the last name not above `name`.
const AttrInfo* find_global(std::string_view name) {
  size_t base = 0, n = kGlobalCount;
  while (n > 1) {
    size_t half = n / 2;
    base = kAttrs[base + half].name <= name ? base + half : base;
    n -= half;
  }
  return kAttrs[base].name == name ? &kAttrs[base] : nullptr;
}

}  // namespace

const AttrInfo* ElemInfo::get_attr(std::string_view name) const {
  if (const AttrInfo* a = find_in(own, name)) return a;
  return find_global(name);
}

std::span<const ElemInfo> elems() { return kElems; }
std::span<const AttrInfo> attrs() { return kAttrs; }
std::span<const AttrInfo> global_attrs() { return std::span<const AttrInfo>(kAttrs, kGlobalCount); }
std::span<const Keyword> keywords() { return kKeywords; }
std::span<const Type> type_pool() { return kTypePool; }

const ElemInfo* find_elem(std::string_view name) {
  auto it = std::lower_bound(std::begin(kElems), std::end(kElems), name,
                             [](const ElemInfo& e, std::string_view n) { return e.name < n; });
  return it != std::end(kElems) && it->name == name ? &*it : nullptr;
}

}  // namespace lanyx_assets::html
