// The fonts of an SVG image's text: what the text asks for, and the
// resolver that answers from the World's font book only.
//
// The renderer lays the text out with fonts it is handed. Before it sees a
// document, every piece of text is put to the resolver the way the
// renderer would ask: a request (families, weight, style, stretch) for the
// text, then one fallback request for each character none of the faces
// found so far covers. Each face the resolver answers with is loaded from
// the World once and added to a face database; the faces added, in the
// order they were asked for, make the image's font hash. Drawing then uses
// exactly those faces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/text/font/info.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::visualize::svg {

// The nine widths a request or a face record names.
enum class Stretch : uint8_t {
  UltraCondensed,
  ExtraCondensed,
  Condensed,
  SemiCondensed,
  Normal,
  SemiExpanded,
  Expanded,
  ExtraExpanded,
  UltraExpanded,
};
// The width keyword nearest to a face's width.
Stretch nearest_stretch(text::FontStretch stretch);

struct FamilyName {
  std::string name;
  bool generic = false;  // a keyword such as serif or monospace, not a name
  friend bool operator==(const FamilyName&, const FamilyName&) = default;
};

// What a piece of text asks for.
struct FontRequest {
  std::vector<FamilyName> families;
  uint16_t weight = 400;  // as written, 1 to 1000
  text::FontStyle style = text::FontStyle::Normal;
  Stretch stretch = Stretch::Normal;
  friend bool operator==(const FontRequest&, const FontRequest&) = default;
};
// The engine variant of a request: the weight clamped to 100..900, the
// width keyword as its ratio.
text::FontVariant request_variant(const FontRequest& request);

using FaceId = uint32_t;

// One face handed to the renderer.
struct FaceRecord {
  std::string family;  // the family of the font's info
  text::FontStyle style = text::FontStyle::Normal;
  uint16_t weight = 400;
  Stretch stretch = Stretch::Normal;
  bool monospaced = false;
  foundations::Bytes source;  // the font's own bytes, shared
  uint32_t index = 0;         // the face within its file
};

// The faces added for one document, by id (their position).
class FontDatabase {
 public:
  FaceId push(FaceRecord face);
  const std::vector<FaceRecord>& faces() const { return faces_; }

 private:
  std::vector<FaceRecord> faces_;
};

class FontResolver {
 public:
  // `families`: those in effect where the image is placed, in priority order.
  FontResolver(const text::FontBook& book, const TrackedWorld& world, std::vector<std::string> families);

  // The face for a request: the first named family the book has, then the
  // first of `families`; none when neither has one.
  std::optional<FaceId> select_font(const FontRequest& request, std::shared_ptr<FontDatabase>& db);
  // A face for a character none of `exclude` covers, like the first of
  // them; none when the best is one of them or there is none.
  std::optional<FaceId> select_fallback(char32_t c, std::span<const FaceId> exclude, std::shared_ptr<FontDatabase>& db);
  // Makes the book's font `index` a face of the database, once.
  std::optional<FaceId> get_or_load(size_t index, std::shared_ptr<FontDatabase>& db);

  // The engine font behind a face id.
  const text::Font* font(FaceId id) const;
  // The hash of every font added, in order.
  lanyx_utils::u128 finish() const;

 private:
  const text::FontBook& book_;
  const TrackedWorld& world_;
  std::vector<std::string> families_;
  std::unordered_map<size_t, FaceId> to_id_;
  std::unordered_map<FaceId, text::Font> from_id_;
  lanyx_utils::hash::StableHasher hasher_;
};

}  // namespace lanyx_library::visualize::svg
