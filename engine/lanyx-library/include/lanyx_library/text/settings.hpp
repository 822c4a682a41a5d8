// Text settings derived from a style chain: the families to try, the font
// variant, the shaper's feature records and language tag, the resolved size
// and direction (the locale in force, `Locale::get_in`, sits with the codes).
// Pure functions of the chain; any thread may call them. The fallback
// families are built once and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::text {

// One feature record for the shaper, covering the whole run.
struct FeatureRecord {
  uint32_t tag = 0;  // big-endian bytes
  uint32_t value = 0;
  uint32_t start = 0, end = UINT32_MAX;
  friend bool operator==(const FeatureRecord&, const FeatureRecord&) = default;
};

// The `font` list, then (unless `fallback` is off) the fallback families;
// the families are borrowed from the chain and the fallback constant.
std::vector<const FontFamily*> families(const StyleChain& styles);
// Style, weight and stretch with the strong and emphasis cells applied.
FontVariant variant(const StyleChain& styles);
// The feature records, in the order the shaper applies them.
std::vector<FeatureRecord> features(const StyleChain& styles);
// The lower-cased language tag, with the region when one is set ("zh-tw").
std::string language(const StyleChain& styles);
// A text size as an absolute length: em parts are relative to the folded
// `size`, and inside equations scripts scale everything by the script scale.
layout::Abs resolve(const TextSize& size, const StyleChain& styles);
// The font size that em lengths are relative to: the folded `size` (always
// absolute, since the fold ends on the absolute default), resolved.
layout::Abs resolved_size(const StyleChain& styles);
// The direction, the language's own when `dir` is auto.
layout::Dir resolved_dir(const StyleChain& styles);

}  // namespace lanyx_library::text
