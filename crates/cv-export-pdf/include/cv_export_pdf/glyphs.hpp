// The glyph preflight: every display text of the transcript becomes a list of
// segments (plain text, emoji sequences, markers for characters that no
// embedded font can draw, pieces of long unbroken runs), and every uncovered
// character is tallied for the cover and the render report.
//
// A `Preflight` belongs to one transcript build and one thread; `rich` and
// `lookup` change it (a lookup memo and the tally only grow). Its forks serve
// further threads of the same build: they share its lookup memo, which is safe
// to use from several threads at once, and keep tallies of their own. The
// character maps it reads are immutable and may be shared by any number of
// preflights; their queries must be safe to call from several threads.
// Nothing here fails: a stored text that is not valid UTF-8 reads each broken
// sequence as U+FFFD.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv_export_pdf/view.hpp"

namespace cv_export_pdf::fonts {
struct FontCoverage;
}

namespace cv_export_pdf::glyphs {

// What the preflight reads of the embedded fonts: for each parsed face,
// whether its character map gives a glyph for a code point. A font that failed
// to parse is simply not in its list.
struct CharMaps {
  using Face = std::function<bool(char32_t)>;
  std::vector<Face> text_faces;   // the text fonts, in embedding order
  std::vector<Face> emoji_faces;  // the colour emoji font
};

// The character maps of the embedded fonts' parsed faces. The maps refer to
// the faces of `coverage`, which must outlive them (the process-wide
// `COVERAGE` does).
std::shared_ptr<const CharMaps> char_maps(const fonts::FontCoverage& coverage);

// "<U+0378>", "<U+1D400>": the visible stand-for text of an uncovered character.
std::string marker(char32_t c);

class Preflight {
 public:
  struct Lookup {
    bool covered = false;
    bool emoji = false;
  };

  explicit Preflight(std::shared_ptr<const CharMaps> maps);

  // A preflight for another thread: the same maps and memo, an empty tally.
  Preflight fork() const;
  // Adds the tally of `other` (a fork) to this one's.
  void add_tally(const Preflight& other);

  // The segments of `text`, in text order.
  Segs rich(std::string_view text);
  // Whether some embedded font has a glyph for `c`, and whether the emoji font has.
  Lookup lookup(char32_t c);
  // The uncovered characters met so far with their counts, ascending by code point.
  std::vector<std::pair<char32_t, uint64_t>> missing_glyphs() const;

 private:
  struct Memo;
  Preflight(std::shared_ptr<const CharMaps> maps, std::shared_ptr<Memo> memo);
  // A text piece of code points [from, to) of one kind; a marker's piece
  // holds just its character.
  struct Piece {
    char kind;
    size_t from, to;
  };

  std::shared_ptr<const CharMaps> maps_;
  std::shared_ptr<Memo> memo_;
  std::map<char32_t, uint64_t> missing_;
  // Working buffers of `rich`, kept so that a text costs no allocations of its
  // own beyond its segments.
  std::u32string cps_;
  std::vector<uint32_t> offs_;
  std::string norm_;
  std::vector<Piece> pieces_;
  std::vector<uint8_t> scripts_;  // of a text piece, while it is split by language
};

}  // namespace cv_export_pdf::glyphs
