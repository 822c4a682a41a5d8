// One element from source text, with the styles its set rules put around
// it, for calling a layouter directly; and frames printed with the geometry
// of their shapes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/frame.hpp"

namespace lanyx_layout::testing {

// The markup is evaluated (prefixed with a text set rule for DejaVu Sans at
// 10pt); the last element of its top level is kept. Evaluation errors
// throw.
class Evaluated {
 public:
  explicit Evaluated(const std::string& markup);
  ~Evaluated();
  lanyx_library::Engine& engine();
  const lanyx_library::foundations::Content& elem() const;
  const lanyx_library::foundations::StyleChain& styles() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Like `describe`, with each shape's geometry: "rect WxH", "line X,Y" or
// "curve" and its items (M, L, C, Z with their points), then "fill" and
// "stroke T" when present.
// Tags are left out when `tags` is false.
std::string describe_shapes(const lanyx_library::layout::Frame& frame, int indent = 0,
                            bool tags = true);
std::string shape_text(const lanyx_library::visualize::Shape& shape);

// The first error's or warning's message.
std::string first_message(const lanyx_library::diag::Diagnostics& d);

}  // namespace lanyx_layout::testing
