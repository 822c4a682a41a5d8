// Lays out markup as one paragraph and prints its lines as text: each line
// is the text of its glyph runs in visual order (runs separated by "|" when
// asked), then its width in points (rounded to 0.01).
//
// The markup is evaluated with the real evaluator and realized in paragraph
// mode, so the children are exactly what a paragraph of a document gets.
// Fonts come from the Debian packages that scripts/setup installs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inline_impl.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_layout::inline_::testing {

struct Laid {
  std::vector<std::string> lines;  // "text @ width"
  std::vector<Frame> frames;
  lanyx_library::diag::Diagnostics warnings;
};

struct LayOptions {
  double width_pt = 100;
  ParConfigBase base{};
  std::optional<ParPosition> position;  // none: inline layout outside a paragraph
  bool runs = false;                    // separate glyph runs by "|"
  bool expand = false;
};

// The markup is prefixed with a text set rule for DejaVu Sans at 10pt.
Laid lay(const std::string& markup, const LayOptions& options = {});

// A world with only the given font files, whose library has the paged
// rules and the flow layout (so boxes and scripts lay out as in a compile).
std::unique_ptr<lanyx_testing::TestWorld> world_of(const std::vector<std::string>& fonts);
// Lays out the source as it stands (no text set rule) in that world.
Laid lay_in(lanyx_testing::TestWorld& world, const std::string& source, const LayOptions& options = {});

// Lays out children built in C++, all styled with DejaVu Sans at 10pt.
Laid lay_children(const std::vector<Content>& children, double width_pt, ParConfigBase base = {});

// An engine over the fixture's world (fonts and the realize routine).
Engine engine();

// The lines only.
std::vector<std::string> lines(const std::string& markup, double width_pt, ParConfigBase base = {});

// A paragraph evaluated, realized and prepared, with everything its
// preparation points into kept alive.
struct Prepared {
  struct Parts;
  std::unique_ptr<Parts> parts;
  const Preparation& p() const;
  Engine& engine() const;
  Prepared();
  Prepared(Prepared&&) noexcept;
  ~Prepared();
};
Prepared prepared(const std::string& markup, ParConfigBase base = {});

// Lays the prepared paragraph's children out again (for benchmarks).
size_t relayout(const Prepared& para, const LayOptions& options);

// The break opportunities as "offset" plus "M" (mandatory) or "H<before>,<after>".
std::vector<std::string> breaks(const Prepared& para);

// The font paths the world loads.
extern const char* const kFonts[];

}  // namespace lanyx_layout::inline_::testing
