// Colours, shadings and tiling patterns as content-stream paints.

#include <algorithm>
#include <cmath>

#include "state.hpp"
#include "surface_impl.hpp"
#include "syntax.hpp"

namespace lanyx_pdf_writer {

namespace {

void num(std::string& o, double v) {
  syn::real(o, v);
  o += ' ';
}

void matrix(std::string& o, const Transform& t) {
  o += '[';
  num(o, t.sx);
  num(o, t.ky);
  num(o, t.kx);
  num(o, t.sy);
  num(o, t.tx);
  syn::real(o, t.ty);
  o += ']';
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

void Surface::Impl::color(const Color& c, bool stroke) {
  std::string& o = out;
  const char* cs_op = stroke ? "CS" : "cs";
  const char* sc_op = stroke ? "SC" : "sc";
  bool icc = doc->settings.no_device_cs;
  if (const auto* r = std::get_if<Rgb>(&c)) {
    if (icc) {
      auto [name, ref] = doc->rgb_space();
      res.color_spaces[name] = ref;
      syn::name(o, name);
      o += ' ';
      o += cs_op;
      o += ' ';
    }
    num(o, r->r / 255.0);
    num(o, r->g / 255.0);
    num(o, r->b / 255.0);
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
    num(o, g->g / 255.0);
    o += icc ? sc_op : (stroke ? "G" : "g");
  } else if (const auto* k = std::get_if<Cmyk>(&c)) {
    doc->cmyk_used = true;
    num(o, k->c / 255.0);
    num(o, k->m / 255.0);
    num(o, k->y / 255.0);
    num(o, k->k / 255.0);
    o += stroke ? "K" : "k";
  } else {
    const auto& s = std::get<Separation>(c);
    auto [name, ref] = doc->separation_space(s);
    res.color_spaces[name] = ref;
    syn::name(o, name);
    o += ' ';
    o += cs_op;
    o += ' ';
    num(o, s.tint / 255.0);
    o += sc_op;
  }
  o += '\n';
}

namespace {

struct StopSpace {
  std::string cs;  // colour-space syntax
  size_t n = 3;
};

// The shading function over the stops: one colour space for all stops (gray
// or CMYK when every stop is one, else RGB).
std::string stop_function(DocState& doc, const std::vector<Stop>& stops_in, std::string& cs_out,
                          bool& transparent) {
  std::vector<Stop> stops = stops_in;
  if (stops.empty()) stops.push_back({Gray{0}, 0, 1});
  if (stops.front().offset > 0)
    stops.insert(stops.begin(), {stops.front().color, 0, stops.front().opacity});
  if (stops.back().offset < 1) stops.push_back({stops.back().color, 1, stops.back().opacity});
  bool all_gray = true, all_cmyk = true;
  for (const auto& s : stops) {
    all_gray &= std::holds_alternative<Gray>(s.color);
    all_cmyk &= std::holds_alternative<Cmyk>(s.color);
    if (s.opacity < 1) transparent = true;
  }
  auto values = [&](const Stop& s) -> std::vector<float> {
    if (all_gray) return comps(std::get<Gray>(s.color));
    if (all_cmyk) return comps(std::get<Cmyk>(s.color));
    return to_rgb(s.color);
  };
  if (all_cmyk) {
    doc.cmyk_used = true;
    cs_out = "/DeviceCMYK";
  } else if (doc.settings.no_device_cs) {
    auto [name, ref] = all_gray ? doc.gray_space() : doc.rgb_space();
    cs_out.clear();
    syn::ref(cs_out, ref);
  } else {
    cs_out = all_gray ? "/DeviceGray" : "/DeviceRGB";
  }
  auto type2 = [&](const Stop& a, const Stop& b) {
    std::string f = "<</FunctionType 2 /Domain [0 1] /N 1 /C0 [";
    for (float v : values(a)) num(f, v);
    f += "] /C1 [";
    for (float v : values(b)) num(f, v);
    f += "]>>";
    return f;
  };
  if (stops.size() == 2) return type2(stops[0], stops[1]);
  std::string f = "<</FunctionType 3 /Domain [0 1] /Functions [";
  for (size_t i = 0; i + 1 < stops.size(); ++i) f += type2(stops[i], stops[i + 1]);
  f += "] /Bounds [";
  for (size_t i = 1; i + 1 < stops.size(); ++i) num(f, std::clamp(stops[i].offset, 0.f, 1.f));
  f += "] /Encode [";
  for (size_t i = 0; i + 1 < stops.size(); ++i) f += "0 1 ";
  f += "]>>";
  return f;
}

// A PostScript calculator function giving the colour at an angle around
// (cx, cy), for sweep shadings.
std::string sweep_function(DocState& doc, const SweepShading& s, std::string& cs_out,
                           bool& transparent) {
  std::vector<Stop> stops = s.stops;
  if (stops.empty()) stops.push_back({Gray{0}, 0, 1});
  for (const auto& st : stops) {
    if (st.opacity < 1) transparent = true;
  }
  if (doc.settings.no_device_cs) {
    auto [name, ref] = doc.rgb_space();
    cs_out.clear();
    syn::ref(cs_out, ref);
  } else {
    cs_out = "/DeviceRGB";
  }
  std::string code = "{";
  num(code, s.cy);
  code += "sub exch ";
  num(code, s.cx);
  code += "sub atan ";
  num(code, s.start_angle);
  code += "sub ";
  float span = s.end_angle - s.start_angle;
  num(code, span == 0 ? 360 : span);
  code += "div ";
  // t on the stack; nested tests pick the segment and interpolate it.
  std::string tail;
  for (size_t i = 0; i + 1 < stops.size(); ++i) {
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    auto ca = to_rgb(a.color), cb = to_rgb(b.color);
    float d = b.offset - a.offset;
    std::string seg;
    num(seg, a.offset);
    seg += "sub ";
    num(seg, d <= 0 ? 1 : d);
    seg += "div ";
    for (int k = 0; k < 3; ++k) {
      seg += "dup ";
      num(seg, cb[static_cast<size_t>(k)] - ca[static_cast<size_t>(k)]);
      seg += "mul ";
      num(seg, ca[static_cast<size_t>(k)]);
      seg += "add exch ";
    }
    seg += "pop";
    if (i + 2 < stops.size()) {
      code += "dup ";
      num(code, b.offset);
      code += "le {" + seg + "} {";
      tail += "} ifelse ";
    } else {
      code += seg + " ";
    }
  }
  if (stops.size() == 1) {
    auto c = to_rgb(stops[0].color);
    code += "pop ";
    for (float v : c) num(code, v);
  }
  code += tail + "}";
  std::string dict =
      "<</FunctionType 4 /Domain [-100000 100000 -100000 100000] /Range [0 1 0 1 0 1]";
  // Calculator functions are streams; the body is returned with the code
  // after a separator the caller splits on.
  return dict + "\x01" + code;
}

}  // namespace

void Surface::Impl::paint(const Paint& p, bool stroke) {
  if (const auto* c = std::get_if<Color>(&p)) {
    color(*c, stroke);
    return;
  }
  std::string body = "<</Type /Pattern";
  bool transparent = false;
  if (const auto* pat = std::get_if<Pattern>(&p)) {
    // Tiling: its own stream, never shared.
    int ref = doc->alloc();
    Obj& ob = doc->obj(ref);
    std::string b = "<</Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 ";
    num(b, pat->width);
    syn::real(b, pat->height);
    b += "] /XStep ";
    num(b, pat->width == 0 ? 1 : pat->width);
    b += "/YStep ";
    num(b, pat->height == 0 ? 1 : pat->height);
    b += "/Matrix ";
    matrix(b, ctm.pre_concat(pat->transform));
    b += " /Resources ";
    if (pat->content)
      pat->content->resources.write(b);
    else
      b += "<<>>";
    ob.body = std::move(b);
    ob.stream = true;
    ob.data = pat->content ? pat->content->content : std::string();
    ob.compress = doc->settings.compress_content_streams;
    std::string name = "P" + std::to_string(ref);
    res.patterns[name] = ref;
    out += "/Pattern ";
    out += stroke ? "CS " : "cs ";
    syn::name(out, name);
    out += stroke ? " SCN\n" : " scn\n";
    return;
  }
  std::string cs;
  Transform st;
  if (const auto* l = std::get_if<LinearShading>(&p)) {
    std::string fn = stop_function(*doc, l->stops, cs, transparent);
    body += " /PatternType 2 /Shading <</ShadingType 2 /ColorSpace " + cs + " /Coords [";
    num(body, l->x1);
    num(body, l->y1);
    num(body, l->x2);
    syn::real(body, l->y2);
    body += "] /Function " + fn + " /Extend [true true]";
    if (l->anti_alias) body += " /AntiAlias true";
    body += ">>";
    st = l->transform;
  } else if (const auto* r = std::get_if<RadialShading>(&p)) {
    std::string fn = stop_function(*doc, r->stops, cs, transparent);
    body += " /PatternType 2 /Shading <</ShadingType 3 /ColorSpace " + cs + " /Coords [";
    num(body, r->fx);
    num(body, r->fy);
    num(body, r->fr);
    num(body, r->cx);
    num(body, r->cy);
    syn::real(body, r->cr);
    body += "] /Function " + fn + " /Extend [true true]";
    if (r->anti_alias) body += " /AntiAlias true";
    body += ">>";
    st = r->transform;
  } else {
    const auto& s = std::get<SweepShading>(p);
    std::string fn = sweep_function(*doc, s, cs, transparent);
    size_t cut = fn.find('\x01');
    int fref = doc->alloc();
    Obj& fo = doc->obj(fref);
    fo.body = fn.substr(0, cut);
    fo.stream = true;
    fo.data = fn.substr(cut + 1);
    fo.compress = doc->settings.compress_content_streams;
    doc->postscript_used = true;
    if (!doc->postscript_location) doc->postscript_location = location;
    body += " /PatternType 2 /Shading <</ShadingType 1 /ColorSpace " + cs +
            " /Domain [-100000 100000 -100000 100000] /Function ";
    syn::ref(body, fref);
    if (s.anti_alias) body += " /AntiAlias true";
    body += ">>";
    st = s.transform;
  }
  if (transparent) doc->transparency.push_back({location});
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

}  // namespace lanyx_pdf_writer
