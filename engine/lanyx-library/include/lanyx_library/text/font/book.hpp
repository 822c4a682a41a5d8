// `FontBook`: the catalogue of every face the environment can provide, one
// `FontInfo` per face in the order the environment added them (a face's
// position is the index under which the environment hands out its `Font`).
//
// Selection answers with indices only and never loads a font: `select` finds
// the best face of one family for a wanted variant, `select_fallback` the
// best face of any family that covers a piece of text. The environment fills
// the book once; afterwards it is read-only and any thread may select.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/text/font/info.hpp"

namespace lanyx_library::text {

struct FontDistance {
  uint16_t style = 0;
  double stretch = 0;
  uint16_t weight = 0;
  friend bool operator==(const FontDistance&, const FontDistance&) = default;
};

// How far a face's variant (and its axes) lies from a wanted one.
FontDistance distance(const FontInfo& info, FontVariant variant);

class FontBook {
 public:
  FontBook() = default;
  void push(FontInfo info);

  size_t size() const { return infos_.size(); }
  const FontInfo* info(size_t index) const { return index < infos_.size() ? &infos_[index] : nullptr; }
  const std::vector<FontInfo>& infos() const { return infos_; }
  // The indices of a family (its lower-cased name), in push order, or null.
  const std::vector<size_t>* family(std::string_view lower_name) const;

  // The best face of a family (passed lower-cased) for the variant.
  std::optional<size_t> select(std::string_view family, FontVariant variant) const;
  // The best face that covers the first visible character of `text`,
  // preferring faces like `like` when given.
  std::optional<size_t> select_fallback(const FontInfo* like, FontVariant variant, std::string_view text) const;

  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  std::vector<FontInfo> infos_;
  std::map<std::string, std::vector<size_t>, std::less<>> families_;
};

// The full Unicode lower-case mapping of a text.
std::string unicode_lower(std::string_view s);

}  // namespace lanyx_library::text
