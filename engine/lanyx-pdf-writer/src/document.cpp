// Documents and pages: what is recorded while drawing, and the resources
// shared by all pages.

#include "lanyx_pdf_writer/document.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "state.hpp"
#include "surface_impl.hpp"
#include "syntax.hpp"

namespace lanyx_pdf_writer {

// Each resource request looks up a cache in DocState and, on a miss, reserves an object number,
// picks a short name and remembers both, so that later pages get the same object. Colour spaces,
// patterns, shadings and graphics states get their object body at once, while fonts and images
// only reserve a number that is filled when the document is finished. A Page draws on its own
// Surface, which reaches this shared state through a raw pointer. Pages must be finished or
// destroyed before the document is finished, and the Document has to outlive them.
FontUse& DocState::use_font(const std::shared_ptr<Font>& font) {
  auto it = font_index.find(font->id());
  if (it != font_index.end()) return fonts[it->second];
  FontUse u;
  u.font = font;
  u.ref = alloc();
  u.name = "F" + std::to_string(fonts.size());
  font_index.emplace(font->id(), fonts.size());
  fonts.push_back(std::move(u));
  return fonts.back();
}

ImageUse& DocState::use_image(const std::shared_ptr<Image>& image) {
  // The key is the image's hash, not its address, so two Image objects with equal hashes share one
  // XObject. The index stores positions in images, so entries must not be erased or reordered.
  auto it = image_index.find(image->hash());
  if (it != image_index.end()) return images[it->second];
  ImageUse u;
  u.image = image;
  u.ref = alloc();
  u.name = "Im" + std::to_string(images.size());
  image_index.emplace(image->hash(), images.size());
  images.push_back(std::move(u));
  return images.back();
}

std::pair<std::string, int> DocState::ext_gstate(float fill_op, float stroke_op) {
  // Opacities are clamped and rounded to thousandths before the lookup, so near-equal values share
  // one state: 0.5 and 0.5004 both become 500 and are written as 0.5.
  int f = static_cast<int>(std::lround(std::clamp(fill_op, 0.f, 1.f) * 1000));
  int s = static_cast<int>(std::lround(std::clamp(stroke_op, 0.f, 1.f) * 1000));
  auto key = std::make_pair(f, s);
  auto it = ext_gstates.find(key);
  if (it != ext_gstates.end()) return {it->second, ext_gstate_refs[it->second]};
  int ref = alloc();
  std::string body = "<</Type /ExtGState /ca ";
  syn::real(body, f / 1000.0);
  body += " /CA ";
  syn::real(body, s / 1000.0);
  body += ">>";
  obj(ref).body = body;
  std::string name = "Gs" + std::to_string(ext_gstates.size());
  ext_gstates.emplace(key, name);
  ext_gstate_refs[name] = ref;
  return {name, ref};
}

namespace {

std::string profile_bytes(bool gray) {
  cmsHPROFILE p;
  if (gray) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so the curve can be freed before the profile is
    // saved.
    cmsFreeToneCurve(curve);
  } else {
    p = cmsCreate_sRGBProfile();
  }
  cmsUInt32Number len = 0;
  // With a null buffer this call only reports the size needed; the second call fills the buffer.
  cmsSaveProfileToMem(p, nullptr, &len);
  std::string out(len, '\0');
  cmsSaveProfileToMem(p, out.data(), &len);
  cmsCloseProfile(p);
  // Little CMS stamps the profile header with the wall-clock time of its
  // creation, which would make two exports of one document differ. The
  // header's date (12 bytes at offset 24: year, month, day, hour, minute,
  // second, big-endian) is set to a fixed 2000-01-01 00:00:00; the profile
  // carries no ID checksum that this would invalidate.
  static const unsigned char kDate[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  // The date occupies bytes 24 to 35, so a shorter result is left untouched.
  if (out.size() >= 36) std::memcpy(out.data() + 24, kDate, sizeof kDate);
  return out;
}

}  // namespace

std::pair<std::string, int> DocState::rgb_space() {
  // Zero means not created yet, since object numbers start at 1. Document::finish() also reads
  // icc_rgb for the output intent, so it must stay the number of the profile stream and not that
  // of the colour space array.
  if (!srgb) {
    icc_rgb = alloc();
    Obj& p = obj(icc_rgb);
    // The dictionary stays open, as in the other stream objects here; objects without a stream
    // close theirs with >>.
    p.body = "<</N 3 /Alternate /DeviceRGB";
    p.make_stream();
    p.stream->data = profile_bytes(false);
    p.stream->compress = true;
    srgb = alloc();
    obj(srgb).body = "[/ICCBased " + std::to_string(icc_rgb) + " 0 R]";
  }
  return {"Srgb", srgb};
}

std::pair<std::string, int> DocState::gray_space() {
  // Built on first use like rgb_space(), but from the one-component gamma 2.2 profile.
  if (!sgray) {
    icc_gray = alloc();
    Obj& p = obj(icc_gray);
    p.body = "<</N 1 /Alternate /DeviceGray";
    p.make_stream();
    p.stream->data = profile_bytes(true);
    p.stream->compress = true;
    sgray = alloc();
    obj(sgray).body = "[/ICCBased " + std::to_string(icc_gray) + " 0 R]";
  }
  return {"Sgray", sgray};
}

std::pair<std::string, int> DocState::separation_space(const Separation& sep) {
  std::string colorant = sep.colorant == Separation::Colorant::None  ? "None"
                         : sep.colorant == Separation::Colorant::All ? "All"
                                                                     : sep.name;
  // The colorant kind is part of the key, so a custom spot that happens to be named "All" stays
  // apart from the built-in All colorant.
  std::string key = std::to_string(static_cast<int>(sep.colorant)) + ":" + colorant;
  auto fb = spot_fallbacks.find(key);
  // The first alternate seen for a colorant wins. A later, different one does not change the space
  // already written; it is recorded in spot_errors, once per colorant however often it recurs.
  if (fb == spot_fallbacks.end()) {
    spot_fallbacks.emplace(key, sep.alternate);
  } else if (!(fb->second == sep.alternate)) {
    bool seen = false;
    for (const auto& e : spot_errors)
      seen |= e.spot_name == colorant && e.spot == static_cast<SpotName>(sep.colorant);
    if (!seen) {
      ValidationError e{};
      e.kind = ValidationKind::InconsistentSpotFallback;
      e.spot = static_cast<SpotName>(sep.colorant);
      e.spot_name = colorant;
      spot_errors.push_back(e);
    }
  }
  auto it = separations.find(key);
  if (it != separations.end()) return it->second;
  std::string alt;
  std::string c0, c1;
  auto put = [](std::string& o, float v) {
    syn::real(o, v);
    o += ' ';
  };
  // C0 is the colour at tint 0 and C1 the one at tint 1. Paper white is all ones in RGB and gray
  // but all zeros in CMYK. An alternate of Rgb 255, 0, 51 gives C1 "1 0 0.2", and the linear
  // function (N 1) yields 1 0.5 0.6 at half tint.
  if (const auto* r = std::get_if<Rgb>(&sep.alternate)) {
    alt = no_device_cs_name(false);
    c0 = "1 1 1";
    put(c1, r->r / 255.f);
    put(c1, r->g / 255.f);
    put(c1, r->b / 255.f);
  } else if (const auto* g = std::get_if<Gray>(&sep.alternate)) {
    alt = no_device_cs_name(true);
    c0 = "1";
    put(c1, g->g / 255.f);
  } else {
    const auto& k = std::get<Cmyk>(sep.alternate);
    // Noted for the whole document, as write_image() also does for four-component images without a
    // profile.
    cmyk_used = true;
    alt = "/DeviceCMYK";
    c0 = "0 0 0 0";
    put(c1, k.c / 255.f);
    put(c1, k.m / 255.f);
    put(c1, k.y / 255.f);
    put(c1, k.k / 255.f);
  }
  int ref = alloc();
  std::string body = "[/Separation ";
  syn::name(body, colorant);
  body += ' ' + alt + " <</FunctionType 2 /Domain [0 1] /N 1 /C0 [" + c0 + "] /C1 [" + c1 + "]>>]";
  obj(ref).body = body;
  std::string name = "Sep" + std::to_string(separations.size());
  separations.emplace(key, std::make_pair(name, ref));
  return {name, ref};
}

// Returns text to splice in as a colour space: a device name, or, when device spaces are ruled
// out, a reference such as "7 0 R" to the ICC-based space, which is created here if needed.
std::string DocState::no_device_cs_name(bool gray) {
  if (!settings.no_device_cs) return gray ? "/DeviceGray" : "/DeviceRGB";
  int ref = gray ? gray_space().second : rgb_space().second;
  return std::to_string(ref) + " 0 R";
}

std::pair<std::string, int> DocState::pattern(const std::string& body) {
  // The complete body text is the key, so only patterns written identically share an object. Any
  // change in number formatting or spacing would make a new one.
  auto it = patterns.find(body);
  if (it != patterns.end()) return it->second;
  int ref = alloc();
  obj(ref).body = body;
  std::string name = "Sh" + std::to_string(patterns.size());
  patterns.emplace(body, std::make_pair(name, ref));
  return {name, ref};
}

std::pair<std::string, int> DocState::blend_state(const std::string& mode) {
  auto it = blend_states.find(mode);
  if (it != blend_states.end()) return it->second;
  int ref = alloc();
  std::string body = "<</Type /ExtGState /BM ";
  syn::name(body, mode);
  obj(ref).body = body + ">>";
  // Blend modes and opacities are both ExtGState dictionaries; the prefixes Bm and Gs keep their
  // names from colliding in a resource dictionary.
  std::string name = "Bm" + std::to_string(blend_states.size());
  blend_states.emplace(mode, std::make_pair(name, ref));
  return {name, ref};
}

std::pair<std::string, int> DocState::shading(const std::string& body) {
  auto it = shadings.find(body);
  if (it != shadings.end()) return it->second;
  int ref = alloc();
  obj(ref).body = body;
  std::string name = "Sd" + std::to_string(shadings.size());
  shadings.emplace(body, std::make_pair(name, ref));
  return {name, ref};
}

// Accepts type/subtype followed by optional ;name=value parameters. In "text/plain; charset=utf-8"
// the essence is "text/plain", the leading space of the parameter is skipped, and "charset" is
// checked as a token. Values only have to be non-empty.
bool valid_mime_type(std::string_view m) {
  auto token = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&-^_.+").find(c) != std::string_view::npos;
  };
  size_t slash = m.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  size_t semi = m.find(';');
  std::string_view essence = m.substr(0, semi);
  // This rejects an empty subtype, and also a slash that lies beyond the first semicolon, as in
  // "a;b/c", where the essence is just "a".
  if (slash + 1 >= essence.size()) return false;
  for (size_t i = 0; i < essence.size(); ++i) {
    if (i == slash) continue;
    if (!token(essence[i])) return false;
  }
  while (semi != std::string_view::npos) {
    std::string_view rest = m.substr(semi + 1);
    size_t next = rest.find(';');
    std::string_view param = rest.substr(0, next);
    while (!param.empty() && param.front() == ' ') param.remove_prefix(1);
    size_t eq = param.find('=');
    // A trailing semicolon ends up here as an empty parameter and is refused.
    if (eq == std::string_view::npos || eq == 0 || eq + 1 >= param.size()) return false;
    for (size_t i = 0; i < eq; ++i)
      if (!token(param[i])) return false;
    // The position found in rest is relative, so it is shifted by the part already consumed to
    // index m again.
    semi = next == std::string_view::npos ? next : semi + 1 + next;
  }
  return true;
}

Document::Document(Settings settings) : state_(std::make_unique<DocState>()) {
  state_->settings = settings;
  // These must be the first two allocations: Document::finish() writes the catalog to object 1 and
  // the page tree to object 2, and refers to the latter by its literal number.
  state_->alloc();  // 1: catalog
  state_->alloc();  // 2: page tree
}
Document::~Document() = default;

const Settings& Document::settings() const { return state_->settings; }

bool Document::register_named_destination(const NamedDest& dest) {
  // A name already registered keeps its first destination, and the result is false.
  return state_->named_dests.emplace(dest.name, dest.dest).second;
}

Page Document::start_page(PageSettings settings) {
  uint32_t index = static_cast<uint32_t>(state_->pages.size());
  PageRec rec;
  rec.ref = state_->alloc();
  rec.settings = settings;
  // The record has to be in place before the Page is built, because the constructor takes the
  // address of its mcids.
  state_->pages.push_back(std::move(rec));
  return Page(this, index, std::move(settings));
}

bool Document::embed_file(EmbeddedFile file) {
  // Paths identify embedded files: a second file with the same path is dropped and reported with
  // false.
  for (const auto& f : state_->files) {
    if (f.path == file.path) return false;
  }
  state_->files.push_back(std::move(file));
  return true;
}

void Document::set_outline(std::vector<OutlineNode> outline) {
  state_->outline = std::move(outline);
}
void Document::set_metadata(Metadata metadata) { state_->metadata = std::move(metadata); }
void Document::set_tag_tree(TagTree tree) { state_->tags = std::move(tree); }

Page::Page(Document* doc, uint32_t index, PageSettings settings)
    : doc_(doc), index_(index), settings_(std::move(settings)) {
  auto im = std::make_unique<Surface::Impl>();
  im->doc = doc->state_.get();
  im->page = index;
  // The surface writes into the page's record directly, so the record must keep its address while
  // the page is being drawn.
  im->mcids = &doc->state_->pages[index].mcids;
  float h = settings_.media_box.y2 - settings_.media_box.y1;
  im->page_height = h;
  // Surfaces draw with the origin at the top left and y downwards.
  im->ctm = Transform{1, 0, 0, -1, 0, h};
  // The same flip goes into the content stream, so that ctm matches what a viewer applies. With a
  // media box from 0 to 842, a point 20 below the top lands at y = 822.
  im->out = "1 0 0 -1 0 " + syn::real_str(h) + " cm\n";
  surface_.emplace(Surface(std::move(im)));
}

Page::Page(Page&& o) noexcept
    : doc_(o.doc_),
      index_(o.index_),
      settings_(std::move(o.settings_)),
      surface_(std::move(o.surface_)),
      annots_(std::move(o.annots_)),
      done_(o.done_) {
  // The moved-from page counts as done, so its destructor does not finish the same page a second
  // time.
  o.done_ = true;
}

Page::~Page() {
  // A page that merely goes out of scope is still written to its record.
  if (!done_) finish();
}

Surface& Page::surface() { return *surface_; }

void Page::add_annotation(LinkAnnotation a) { annots_.emplace_back(std::move(a), false); }

AnnotId Page::add_tagged_annotation(LinkAnnotation a) {
  // The index counts tagged and untagged annotations alike, as both share annots_: after one plain
  // link, the first tagged link on page 0 is {0, 1}.
  uint32_t idx = static_cast<uint32_t>(annots_.size());
  annots_.emplace_back(std::move(a), true);
  return {index_, idx};
}

}  // namespace lanyx_pdf_writer
