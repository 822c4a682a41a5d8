// Colours, shadings and tiling patterns as content-stream paints.

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <unordered_map>

#include "state.hpp"
#include "surface_impl.hpp"
#include "syntax.hpp"

namespace lanyx_pdf_writer {

namespace {

void paint_num(std::string& o, double v) {
  syn::real(o, v);
  o += ' ';
}

void matrix(std::string& o, const Transform& t) {
  o += '[';
  paint_num(o, t.sx);
  paint_num(o, t.ky);
  paint_num(o, t.kx);
  paint_num(o, t.sy);
  paint_num(o, t.tx);
  syn::real(o, t.ty);
  o += ']';
}

void paint_matrix_ops(std::string& o, const Transform& t) {
  paint_num(o, t.sx);
  paint_num(o, t.ky);
  paint_num(o, t.kx);
  paint_num(o, t.sy);
  paint_num(o, t.tx);
  paint_num(o, t.ty);
}

// Components of a process colour in 0..1, and its number of components.
std::vector<float> comps(const ProcessColor& c) {
  if (const auto* r = std::get_if<Rgb>(&c)) return {r->r / 255.f, r->g / 255.f, r->b / 255.f};
  if (const auto* g = std::get_if<Gray>(&c)) return {g->g / 255.f};
  const auto& k = std::get<Cmyk>(c);
  return {k.c / 255.f, k.m / 255.f, k.y / 255.f, k.k / 255.f};
}

std::vector<float> to_rgb(const Color& c) {
  if (const auto* r = std::get_if<Rgb>(&c)) return {r->r / 255.f, r->g / 255.f, r->b / 255.f};
  if (const auto* g = std::get_if<Gray>(&c)) return {g->g / 255.f, g->g / 255.f, g->g / 255.f};
  if (const auto* k = std::get_if<Cmyk>(&c)) {
    float kk = 1 - k->k / 255.f;
    return {(1 - k->c / 255.f) * kk, (1 - k->m / 255.f) * kk, (1 - k->y / 255.f) * kk};
  }
  const auto& s = std::get<Separation>(c);
  Color alt = std::visit([](const auto& v) -> Color { return v; }, s.alternate);
  auto rgb = to_rgb(alt);
  float t = s.tint / 255.f;
  for (auto& v : rgb) v = 1 - t * (1 - v);
  return rgb;
}

}  // namespace

namespace {

// The operand of the colour component k / 255 and its space, for every byte:
// text runs set their colour again and again.
const std::string& component(uint8_t k) {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (size_t i = 0; i < t.size(); ++i) paint_num(t[i], static_cast<double>(i) / 255.0);
    return t;
  }();
  return table[k];
}

}  // namespace

void Surface::Impl::color(const Color& c, bool stroke) {
  std::string& o = out;
  const char* cs_op = stroke ? "CS" : "cs";
  const char* sc_op = stroke ? "SC" : "sc";
  bool icc = doc->settings.no_device_cs && !device_colors;
  if (const auto* r = std::get_if<Rgb>(&c)) {
    if (icc) {
      auto [name, ref] = doc->rgb_space();
      res.color_spaces[name] = ref;
      syn::name(o, name);
      o += ' ';
      o += cs_op;
      o += ' ';
    }
    o += component(r->r);
    o += component(r->g);
    o += component(r->b);
    o += icc ? sc_op : (stroke ? "RG" : "rg");
  } else if (const auto* g = std::get_if<Gray>(&c)) {
    if (icc) {
      auto [name, ref] = doc->gray_space();
      res.color_spaces[name] = ref;
      syn::name(o, name);
      o += ' ';
      o += cs_op;
      o += ' ';
    }
    o += component(g->g);
    o += icc ? sc_op : (stroke ? "G" : "g");
  } else if (const auto* k = std::get_if<Cmyk>(&c)) {
    doc->cmyk_used = true;
    o += component(k->c);
    o += component(k->m);
    o += component(k->y);
    o += component(k->k);
    o += stroke ? "K" : "k";
  } else {
    const auto& s = std::get<Separation>(c);
    auto [name, ref] = doc->separation_space(s);
    res.color_spaces[name] = ref;
    syn::name(o, name);
    o += ' ';
    o += cs_op;
    o += ' ';
    o += component(s.tint);
    o += sc_op;
  }
  o += '\n';
}

namespace {

// The stops as bytes, exactly: the key of the objects written for them, so
// that a gradient drawn many times is written once.
std::string stops_key(const std::vector<Stop>& stops, bool mask) {
  std::string k;
  k.reserve(stops.size() * 16 + 1);
  k.push_back(mask ? 'm' : 'c');
  auto put = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
  // Rgb, Gray and Cmyk are plain bytes.
  auto color = [&](const auto& c) {
    using T = std::decay_t<decltype(c)>;
    if constexpr (std::is_same_v<T, Separation>) {
      put(c.colorant);
      put(uint64_t(c.name.size()));
      k += c.name;
      k.push_back(char(c.alternate.index()));
      std::visit(put, c.alternate);
      put(c.tint);
    } else {
      put(c);
    }
  };
  for (const Stop& s : stops) {
    k.push_back(char(s.color.index()));
    std::visit(color, s.color);
    put(s.offset);
    put(s.opacity);
  }
  return k;
}

// The shading function over the stops: one colour space for all stops (gray
// or CMYK when every stop is one, else RGB). For an opacity mask the values
// are the stops' opacities, in gray.
std::string stop_function_body(DocState& doc, const std::vector<Stop>& stops_in, bool mask, std::string& cs_out,
                               bool& transparent) {
  std::vector<Stop> stops = stops_in;
  if (stops.empty()) stops.push_back({Gray{0}, 0, 1});
  if (stops.front().offset > 0) stops.insert(stops.begin(), {stops.front().color, 0, stops.front().opacity});
  if (stops.back().offset < 1) stops.push_back({stops.back().color, 1, stops.back().opacity});
  bool all_gray = true, all_cmyk = !mask;
  for (const auto& s : stops) {
    all_gray &= mask || std::holds_alternative<Gray>(s.color);
    all_cmyk &= std::holds_alternative<Cmyk>(s.color);
    if (s.opacity < 1) transparent = true;
  }
  auto values = [&](const Stop& s) -> std::vector<float> {
    if (mask) return {std::clamp(s.opacity, 0.f, 1.f)};
    if (all_gray) return comps(std::get<Gray>(s.color));
    if (all_cmyk) return comps(std::get<Cmyk>(s.color));
    return to_rgb(s.color);
  };
  if (all_cmyk) {
    doc.cmyk_used = true;
    cs_out = "/DeviceCMYK";
  } else {
    cs_out = doc.no_device_cs_name(all_gray);
  }
  auto type2 = [&](const Stop& a, const Stop& b) {
    std::string f = "<</FunctionType 2 /Domain [0 1] /N 1 /C0 [";
    for (float v : values(a)) paint_num(f, v);
    f += "] /C1 [";
    for (float v : values(b)) paint_num(f, v);
    f += "]>>";
    return f;
  };
  if (stops.size() == 2) return type2(stops[0], stops[1]);
  // A piece that comes back (a repeated gradient's every period, a sharp
  // one's flat bands) is written once and referred to: the function costs
  // a reference and a bound for each stop, not a dictionary.
  std::vector<std::string> pieces;
  pieces.reserve(stops.size() - 1);
  std::unordered_map<std::string_view, uint32_t> uses;
  for (size_t i = 0; i + 1 < stops.size(); ++i) pieces.push_back(type2(stops[i], stops[i + 1]));
  for (const std::string& piece : pieces) ++uses[piece];
  std::string f = "<</FunctionType 3 /Domain [0 1] /Functions [";
  for (const std::string& piece : pieces) {
    auto known = doc.shared_pieces.find(piece);
    if (known == doc.shared_pieces.end() && uses[piece] > 1) {
      int ref = doc.alloc();
      doc.obj(ref).body = piece;
      known = doc.shared_pieces.emplace(piece, ref).first;
    }
    if (known == doc.shared_pieces.end()) {
      f += piece;
    } else {
      syn::ref(f, known->second);
      f += ' ';
    }
  }
  f += "] /Bounds [";
  for (size_t i = 1; i + 1 < stops.size(); ++i) paint_num(f, std::clamp(stops[i].offset, 0.f, 1.f));
  f += "] /Encode [";
  for (size_t i = 0; i + 1 < stops.size(); ++i) f += "0 1 ";
  f += "]>>";
  return f;
}

// The stop function as an object of its own, written once for equal stops;
// its colour space and whether a stop is transparent come with it.
int stop_function(DocState& doc, const std::vector<Stop>& stops, bool mask, std::string& cs_out, bool& transparent) {
  std::string key = stops_key(stops, mask);
  auto it = doc.stop_functions.find(key);
  if (it == doc.stop_functions.end()) {
    DocState::StopFunction made;
    std::string body = stop_function_body(doc, stops, mask, made.color_space, made.transparent);
    made.ref = doc.alloc();
    doc.obj(made.ref).body = std::move(body);
    it = doc.stop_functions.emplace(std::move(key), std::move(made)).first;
  }
  cs_out = it->second.color_space;
  transparent |= it->second.transparent;
  return it->second.ref;
}

// A PostScript calculator function giving the colour (or, for a mask, the
// opacity) at an angle around (cx, cy), for sweep shadings. Angles before
// the start and past the end take the first and last stop's colour.
int sweep_function_object(DocState& doc, const SweepShading& s, bool mask, std::string& cs_out, bool& transparent) {
  std::vector<Stop> stops = s.stops;
  if (stops.empty()) stops.push_back({Gray{0}, 0, 1});
  if (stops.front().offset > 0) stops.insert(stops.begin(), {stops.front().color, 0, stops.front().opacity});
  if (stops.back().offset < 1) stops.push_back({stops.back().color, 1, stops.back().opacity});
  for (const auto& st : stops) {
    if (st.opacity < 1) transparent = true;
  }
  cs_out = doc.no_device_cs_name(mask);
  auto values = [&](const Stop& st) -> std::vector<float> {
    if (mask) return {std::clamp(st.opacity, 0.f, 1.f)};
    return to_rgb(st.color);
  };
  size_t n = mask ? 1 : 3;
  std::string code = "{";
  paint_num(code, s.cy);
  code += "sub exch ";
  paint_num(code, s.cx);
  code += "sub atan ";
  paint_num(code, s.start_angle);
  code += "sub ";
  float span = s.end_angle - s.start_angle;
  paint_num(code, span == 0 ? 360 : span);
  code += "div dup 0 lt {pop 0} if dup 1 gt {pop 1} if ";
  // t on the stack; nested tests pick the segment and interpolate it.
  std::string tail;
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    auto ca = values(a), cb = values(b);
    float d = b.offset - a.offset;
    std::string seg;
    paint_num(seg, a.offset);
    seg += "sub ";
    paint_num(seg, d <= 0 ? 1 : d);
    seg += "div ";
    for (size_t k = 0; k < n; ++k) {
      seg += "dup ";
      paint_num(seg, cb[k] - ca[k]);
      seg += "mul ";
      paint_num(seg, ca[k]);
      seg += "add exch ";
    }
    seg += "pop";
    if (i + 2 < stops.size()) {
      code += "dup ";
      paint_num(code, b.offset);
      code += "le {" + seg + "} {";
      tail += "} ifelse ";
    } else {
      code += seg + " ";
    }
  }
  code += tail + "}";
  int ref = doc.alloc();
  Obj& fo = doc.obj(ref);
  fo.body = std::string("<</FunctionType 4 /Domain [-100000 100000 -100000 100000] /Range ") +
            (mask ? "[0 1]" : "[0 1 0 1 0 1]");
  fo.make_stream();
  fo.stream->data = std::move(code);
  fo.stream->compress = doc.settings.compress_content_streams;
  return ref;
}

// The sweep's function once for equal stops around the same centre.
int sweep_function(DocState& doc, const SweepShading& s, bool mask, std::string& cs_out, bool& transparent) {
  std::string key = stops_key(s.stops, mask);
  for (float v : {s.cx, s.cy, s.start_angle, s.end_angle}) key.append(reinterpret_cast<const char*>(&v), sizeof v);
  auto it = doc.sweep_functions.find(key);
  if (it == doc.sweep_functions.end()) {
    DocState::StopFunction made;
    made.ref = sweep_function_object(doc, s, mask, made.color_space, made.transparent);
    it = doc.sweep_functions.emplace(std::move(key), std::move(made)).first;
  }
  cs_out = it->second.color_space;
  transparent |= it->second.transparent;
  return it->second.ref;
}

}  // namespace

std::string Surface::Impl::shading(const Paint& p, bool mask, bool& transparent, Transform& st) {
  std::string cs, body;
  if (const auto* l = std::get_if<LinearShading>(&p)) {
    int fn = stop_function(*doc, l->stops, mask, cs, transparent);
    body = "<</ShadingType 2 /ColorSpace " + cs + " /Coords [";
    paint_num(body, l->x1);
    paint_num(body, l->y1);
    paint_num(body, l->x2);
    syn::real(body, l->y2);
    body += "] /Function ";
    syn::ref(body, fn);
    body += " /Extend [true true]";
    if (l->anti_alias) body += " /AntiAlias true";
    st = l->transform;
  } else if (const auto* r = std::get_if<RadialShading>(&p)) {
    int fn = stop_function(*doc, r->stops, mask, cs, transparent);
    body = "<</ShadingType 3 /ColorSpace " + cs + " /Coords [";
    paint_num(body, r->fx);
    paint_num(body, r->fy);
    paint_num(body, r->fr);
    paint_num(body, r->cx);
    paint_num(body, r->cy);
    syn::real(body, r->cr);
    body += "] /Function ";
    syn::ref(body, fn);
    body += " /Extend [true true]";
    if (r->anti_alias) body += " /AntiAlias true";
    st = r->transform;
  } else {
    const auto& s = std::get<SweepShading>(p);
    int fref = sweep_function(*doc, s, mask, cs, transparent);
    doc->postscript_used = true;
    if (!doc->postscript_location) doc->postscript_location = location;
    body = "<</ShadingType 1 /ColorSpace " + cs + " /Domain [-100000 100000 -100000 100000] /Function ";
    syn::ref(body, fref);
    if (s.anti_alias) body += " /AntiAlias true";
    st = s.transform;
  }
  return body + ">>";
}

namespace {

// A box to draw in: finite, with room inside.
bool usable(const Rect& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2) && r.x2 > r.x1 &&
         r.y2 > r.y1;
}

// The box of a form, which renderers size their offscreen pictures by: a
// finite, non-empty one even for an area that is neither.
void bbox(std::string& o, const Rect& area) {
  Rect r = area;
  for (float* v : {&r.x1, &r.y1, &r.x2, &r.y2}) {
    if (!std::isfinite(*v)) *v = 0;
  }
  if (!(r.x2 > r.x1)) r.x2 = r.x1 + 1;
  if (!(r.y2 > r.y1)) r.y2 = r.y1 + 1;
  o += "/BBox [";
  paint_num(o, r.x1);
  paint_num(o, r.y1);
  paint_num(o, r.x2);
  syn::real(o, r.y2);
  o += ']';
}

void rect_ops(std::string& o, const Rect& area) {
  paint_num(o, area.x1);
  paint_num(o, area.y1);
  paint_num(o, area.x2 - area.x1);
  paint_num(o, area.y2 - area.y1);
  o += "re";
}

}  // namespace

void Surface::Impl::soft_mask(const Paint& p, const Rect& area) {
  // The stops' opacities as a luminosity mask: the same geometry painted in
  // gray over the area that is drawn, in the space in force now.
  bool unused = false;
  Transform st;
  std::string body = shading(p, true, unused, st);
  int sh = doc->shading(body).second;
  int form = doc->alloc();
  std::string b = "<</Type /XObject /Subtype /Form ";
  bbox(b, area);
  b += " /Group <</S /Transparency /CS " + doc->no_device_cs_name(true) + ">> /Resources <</Shading <</M0 " +
       std::to_string(sh) + " 0 R>>>>";
  // After the colour space's name, which may add objects and move the list.
  Obj& f = doc->obj(form);
  f.body = std::move(b);
  f.make_stream();
  std::string c = "q ";
  paint_matrix_ops(c, st);
  c += "cm /M0 sh Q\n";
  f.stream->data = std::move(c);
  f.stream->compress = doc->settings.compress_content_streams;
  int gs = doc->alloc();
  doc->obj(gs).body = "<</Type /ExtGState /SMask <</Type /Mask /S /Luminosity /G " + std::to_string(form) + " 0 R>>>>";
  std::string name = "Gm" + std::to_string(gs);
  res.ext_gstates[name] = gs;
  syn::name(out, name);
  out += " gs\n";
}

namespace {

bool has_transparent_stops(const Paint& p) {
  const std::vector<Stop>* stops = nullptr;
  if (const auto* l = std::get_if<LinearShading>(&p)) stops = &l->stops;
  if (const auto* r = std::get_if<RadialShading>(&p)) stops = &r->stops;
  if (const auto* s = std::get_if<SweepShading>(&p)) stops = &s->stops;
  if (!stops) return false;
  for (const auto& s : *stops) {
    if (s.opacity < 1) return true;
  }
  return false;
}

}  // namespace

void Surface::Impl::paint(const Paint& p, bool stroke, const Rect& area) {
  if (const auto* c = std::get_if<Color>(&p)) {
    color(*c, stroke);
    return;
  }
  if (const auto* pat = std::get_if<Pattern>(&p)) {
    // Tiling: its own stream, never shared.
    int ref = doc->alloc();
    Obj& ob = doc->obj(ref);
    std::string b = "<</Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 ";
    paint_num(b, pat->width);
    syn::real(b, pat->height);
    b += "] /XStep ";
    paint_num(b, pat->width == 0 ? 1 : pat->width);
    b += "/YStep ";
    paint_num(b, pat->height == 0 ? 1 : pat->height);
    b += "/Matrix ";
    matrix(b, ctm.pre_concat(pat->transform));
    b += " /Resources ";
    if (pat->content)
      pat->content->resources.write(b);
    else
      b += "<<>>";
    ob.body = std::move(b);
    ob.make_stream();
    ob.stream->data = pat->content ? pat->content->content : std::string();
    ob.stream->compress = doc->settings.compress_content_streams;
    std::string name = "P" + std::to_string(ref);
    res.patterns[name] = ref;
    out += "/Pattern ";
    out += stroke ? "CS " : "cs ";
    syn::name(out, name);
    out += stroke ? " SCN\n" : " scn\n";
    return;
  }
  bool transparent = false;
  Transform st;
  std::string body = "<</Type /Pattern /PatternType 2 /Shading ";
  // The shading is an object of its own: a gradient drawn at many places
  // is written once, and each place adds only its pattern's matrix.
  syn::ref(body, doc->shading(shading(p, false, transparent, st)).second);
  if (transparent) {
    doc->transparency.push_back({location});
    // A mask holds one set of opacities; a stroke's gives way to the fill's.
    if (!stroke || !fill || !has_transparent_stops(fill->paint)) soft_mask(p, area);
  }
  body += " /Matrix ";
  matrix(body, ctm.pre_concat(st));
  body += ">>";
  auto [name, ref] = doc->pattern(body);
  res.patterns[name] = ref;
  out += "/Pattern ";
  out += stroke ? "CS " : "cs ";
  syn::name(out, name);
  out += stroke ? " SCN\n" : " scn\n";
}

void Surface::paint_clip_in_current_color(float opacity, const Rect& area) {
  Impl& im = *impl_;
  im.q();
  im.opacity(opacity, 1);
  paint_num(im.out, area.x1);
  paint_num(im.out, area.y1);
  paint_num(im.out, area.x2 - area.x1);
  paint_num(im.out, area.y2 - area.y1);
  im.out += "re f\n";
  im.Q();
}

void Surface::paint_clip(const Paint& p, float opacity, const Rect& area) {
  Impl& im = *impl_;
  im.q();
  im.opacity(opacity, 1);
  if (std::holds_alternative<Color>(p) || std::holds_alternative<Pattern>(p)) {
    im.paint(p, false, area);
    paint_num(im.out, area.x1);
    paint_num(im.out, area.y1);
    paint_num(im.out, area.x2 - area.x1);
    paint_num(im.out, area.y2 - area.y1);
    im.out += "re f\n";
  } else {
    // A shading fills all of the clip: it is kept to the area, which
    // renderers also size the picture of its opacities by.
    if (!usable(area)) {
      im.Q();
      return;
    }
    rect_ops(im.out, area);
    im.out += " W n\n";
    bool transparent = false;
    Transform st;
    std::string body = im.shading(p, false, transparent, st);
    if (transparent) {
      im.doc->transparency.push_back({im.location});
      im.soft_mask(p, area);
    }
    auto [name, ref] = im.doc->shading(body);
    im.res.shadings[name] = ref;
    paint_matrix_ops(im.out, st);
    im.out += "cm ";
    syn::name(im.out, name);
    im.out += " sh\n";
  }
  im.Q();
}

namespace {

// A finished content as a form XObject: a transparency group over `area`.
int group_form(DocState& doc, const PatternContent& content, const Rect& area, bool gray) {
  int ref = doc.alloc();
  std::string b = "<</Type /XObject /Subtype /Form ";
  bbox(b, area);
  b += " /Group <</S /Transparency /I true /CS " + doc.no_device_cs_name(gray) + ">> /Resources ";
  content.resources.write(b);
  // Taken only now: naming the colour space may add objects, and the list
  // then moves.
  Obj& f = doc.obj(ref);
  f.body = std::move(b);
  f.make_stream();
  f.stream->data = content.content;
  f.stream->compress = doc.settings.compress_content_streams;
  return ref;
}

}  // namespace

Surface Surface::group_surface() {
  Surface s = sub_surface();
  s.impl_->device_colors = true;
  s.impl_->location = impl_->location;
  return s;
}

void Surface::draw_group(const std::shared_ptr<const PatternContent>& content, const Rect& area,
                         const std::shared_ptr<const PatternContent>& mask, bool invert) {
  Impl& im = *impl_;
  if (!content || !usable(area)) return;
  im.doc->transparency.push_back({im.location});
  im.q();
  rect_ops(im.out, area);
  im.out += " W n\n";
  if (mask) {
    DocState& d = *im.doc;
    auto state = [&](const std::string& body) {
      int gs = d.alloc();
      d.obj(gs).body = body;
      return gs;
    };
    int alpha = state("<</Type /ExtGState /SMask <</Type /Mask /S /Alpha /G " +
                      std::to_string(group_form(d, *mask, area, true)) + " 0 R>>>>");
    int gs = alpha;
    if (invert) {
      // The complement of the mask's opacity as a luminosity: black shown
      // through the mask over white. (A transfer function would say it
      // more simply, but mupdf ignores those of soft masks.)
      PatternContent lum;
      lum.resources.ext_gstates["Gm" + std::to_string(alpha)] = alpha;
      std::string box;
      rect_ops(box, area);
      lum.content = "1 g " + box + " f\nq /Gm" + std::to_string(alpha) + " gs 0 g " + box + " f Q\n";
      gs = state("<</Type /ExtGState /SMask <</Type /Mask /S /Luminosity /G " +
                 std::to_string(group_form(d, lum, area, true)) + " 0 R>>>>");
    }
    std::string name = "Gm" + std::to_string(gs);
    im.res.ext_gstates[name] = gs;
    syn::name(im.out, name);
    im.out += " gs\n";
  }
  int form = group_form(*im.doc, *content, area, false);
  std::string name = "Fg" + std::to_string(form);
  im.res.xobjects[name] = form;
  syn::name(im.out, name);
  im.out += " Do\n";
  im.Q();
}

}  // namespace lanyx_pdf_writer
