// The inner state of a surface.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lanyx_pdf_writer/content.hpp"
#include "state.hpp"

namespace lanyx_pdf_writer {

struct Surface::Impl {
  DocState* doc = nullptr;
  std::optional<uint32_t> page;  // set for page surfaces
  int* mcids = nullptr;          // the page's marked-content counter
  float page_height = 0;
  std::string out;
  Resources res;
  Transform ctm;
  std::vector<Transform> stack;
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  std::vector<bool> marked;
  std::optional<uint64_t> location;
  int q_depth = 0;
  // Solid colours in device spaces even where the document asks for ICC
  // based ones (see `Surface::group_surface`).
  bool device_colors = false;

  void q();
  void Q();
  void note_real(double v);
  void opacity(float fill_op, float stroke_op);
  void stroke_params(const Stroke& s);
  // Saves the state and opens a text object for a run over `area`: its
  // opacities, paints and render mode.
  void open_text(const Rect& area);
  // Sets the colour or pattern of fills (or strokes); `area` bounds what is
  // drawn with it, in the current space, for the mask of transparent stops.
  void paint(const Paint& p, bool stroke, const Rect& area);
  // The shading dictionary of a gradient, in colours or, for a mask, in the
  // stops' opacities; `st` receives the gradient's transform.
  std::string shading(const Paint& p, bool mask, bool& transparent, Transform& st);
  // Sets a soft mask holding a gradient's stop opacities over an area.
  void soft_mask(const Paint& p, const Rect& area);
  void color(const Color& c, bool stroke);
};

}  // namespace lanyx_pdf_writer
