// `FontInfo`: the summary by which the font book catalogues and selects a
// face (family, variant, flags, covered code points, variation axes), and
// `Font`: one loaded face with its bytes, its checked `Face` and its info.
//
// Fonts enter only through the environment, which calls `Font::new_font` on
// bytes it read (untrusted; `Face::parse` checks them). A `Font` is a cheap
// shared handle, immutable after creation, safe to share between threads;
// two fonts are equal when their bytes and face index are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/text/font/face.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::text {

// Code points as alternating (gap, run length) pairs over the sorted set.
class Coverage {
 public:
  Coverage() = default;
  static Coverage from_vec(std::vector<uint32_t> code_points);
  bool contains(uint32_t c) const;
  const std::vector<uint32_t>& runs() const { return runs_; }
  friend bool operator==(const Coverage&, const Coverage&) = default;

 private:
  std::vector<uint32_t> runs_;
};

enum FontFlags : uint32_t { MONOSPACE = 1, SERIF = 2, MATH = 4, VARIABLE = 8 };

struct AxisInfo {
  Tag tag;
  float min = 0, max = 0, def = 0;  // min <= def <= max
  friend bool operator==(const AxisInfo&, const AxisInfo&) = default;
};

struct FontInfo {
  std::string family;
  FontVariant variant;
  uint32_t flags = 0;
  Coverage coverage;
  std::vector<AxisInfo> axes;

  // Nothing when the face has neither a family name nor an exception row
  // that names its family.
  static std::optional<FontInfo> from_ttf(const Face& face);
  bool has(FontFlags f) const { return (flags & f) != 0; }
  void hash_into(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

// The text of the first usable name record with that id.
std::optional<std::string> find_name(const Face& face, uint16_t name_id);
// Drops style words that some fonts put into their family name.
std::string trim_family_name(std::string_view name);

class FontInner : public foundations::Shared {
 public:
  FontInner(FontInfo info, Face face, foundations::Bytes data, uint32_t index)
      : info(std::move(info)), ttf(face), data(std::move(data)), index(index) {}
  FontInfo info;
  Face ttf;  // borrows `data`
  foundations::Bytes data;
  uint32_t index;
};

class Font {
 public:
  // Face `index` of `data`, or nothing when it is no usable face.
  static std::optional<Font> new_font(foundations::Bytes data, uint32_t index);

  const FontInfo& info() const { return inner_->info; }
  const Face& ttf() const { return inner_->ttf; }
  const foundations::Bytes& data() const { return inner_->data; }
  uint32_t index() const { return inner_->index; }

  friend bool operator==(const Font& a, const Font& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;

 private:
  explicit Font(foundations::Arc<FontInner> inner) : inner_(std::move(inner)) {}
  foundations::Arc<FontInner> inner_;
};

}  // namespace lanyx_library::text
