// SVG images: parsing, linked images and fonts through the World, drawing.
//
// librsvg parses and draws, but it would take fonts from the machine's font
// configuration and read linked files from disk. So before librsvg sees a
// document, the document is read here with libxml2 (no network, no
// external entities): every `image` reference is resolved through the
// World and inlined as a data URL, or the load fails; any other reference
// is left as written. librsvg then gets the document without a base file,
// so it cannot reach a file of its own. The faces of the text are chosen
// here too, from the World's font book (svg_fonts.cpp), and written into
// the drawn document under names of their own; drawing uses a private
// fontconfig configuration holding exactly those faces. Their files are
// written once per process into files without a name in any folder
// (fontconfig and pango read faces from files).
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "lanyx_library/foundations/path.hpp"
#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/visualize/image.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "svg_text.hpp"

namespace lanyx_library::visualize {

namespace {

// A decompressed document larger than this is refused.
constexpr size_t kMaxSvgBytes = size_t(64) << 20;

LoadFailure parse_failure(std::string reason, uint32_t line = 0, uint32_t column = 0) {
  return {"failed to parse SVG (" + reason + ")", line, column};
}

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = uint8_t(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
      auto d = uint8_t(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

// ---- The XML pass.

struct XmlState {
  std::optional<std::string> first_error;
  int line = 0, col = 0;
};

void record_error(void* ctx, xmlErrorPtr e) {
  auto* st = static_cast<XmlState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  if (st->first_error || !e || e->level < XML_ERR_ERROR) return;
  std::string msg = e->message ? e->message : "syntax error";
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  st->first_error = msg;
  st->line = e->line;
  st->col = e->int2;
}

// External entities and DTDs are never loaded.
xmlParserInputPtr refuse_entity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void refuse_subset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

struct DocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtDeleter {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// The document read without the network, external entities or a DTD; the
// first error met is kept in `st`. Null when the parser could not start.
xmlDocPtr parse_xml(const std::string& text, XmlState& st) {
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) return nullptr;
  ctxt->_private = &st;
  ctxt->sax->serror = record_error;
  ctxt->sax->resolveEntity = refuse_entity;
  ctxt->sax->externalSubset = refuse_subset;
  return xmlCtxtReadMemory(ctxt.get(), text.data(), int(text.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOWARNING);
}

// The SVG document a `data:` URL holds, as the renderer would draw it in an
// `image`: one whose media type is SVG, or (with none) whose bytes look
// like one; compressed ones inflated. None for any other URL.
std::optional<std::string> svg_data_url(std::string_view url) {
  if (!url.starts_with("data:")) return std::nullopt;
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view meta = url.substr(5, comma - 5);
  std::string_view payload = url.substr(comma + 1);
  bool b64 = meta.ends_with(";base64");
  std::string_view mime = meta.substr(0, meta.find(';'));
  std::string bytes;
  if (b64) {
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : payload) {
      int v = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
              : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
              : ch >= '0' && ch <= '9' ? ch - '0' + 52
              : ch == '+' || ch == '-' ? 62
              : ch == '/' || ch == '_' ? 63
                                       : -1;
      if (v < 0) continue;
      acc = (acc << 6) | uint32_t(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes.push_back(char((acc >> bits) & 0xFF));
      }
    }
  } else {
    for (size_t i = 0; i < payload.size(); ++i) {
      auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1; };
      if (payload[i] == '%' && i + 2 < payload.size() && hex(payload[i + 1]) >= 0 && hex(payload[i + 2]) >= 0) {
        bytes.push_back(char(hex(payload[i + 1]) * 16 + hex(payload[i + 2])));
        i += 2;
      } else {
        bytes.push_back(payload[i]);
      }
    }
  }
  bool gz = bytes.size() >= 2 && uint8_t(bytes[0]) == 0x1F && uint8_t(bytes[1]) == 0x8B;
  bool svg = mime == "image/svg+xml" ||
             (mime.empty() && (gz || bytes.substr(0, 2048).find("http://www.w3.org/2000/svg") != std::string::npos));
  if (!svg) return std::nullopt;
  if (gz) {
    auto inflated = inflate_svg({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    if (!inflated) return std::nullopt;
    return std::move(*inflated);
  }
  return bytes;
}

std::string base64(std::span<const uint8_t> in) {
  static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    for (int s : {18, 12, 6, 0}) out.push_back(kTable[(v >> s) & 63]);
  }
  if (i < in.size()) {
    uint32_t v = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0);
    out.push_back(kTable[(v >> 18) & 63]);
    out.push_back(kTable[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kTable[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

lanyx_base::Unexpected<std::string> refuse(std::string reason) { return {std::move(reason)}; }

std::string file_reason(const diag::FileError& e) {
  using K = diag::FileError::Kind;
  switch (e.kind) {
    case K::NotFound:
      return "file not found, searched at " + e.path;
    case K::AccessDenied:
      return "access denied";
    case K::IsDirectory:
      return "is a directory";
    case K::Other:
      return e.text ? *e.text : "unspecified error";
    default:
      return "unexpected error: " + e.display();
  }
}

// Resolves one linked image reference into a data URL, or the reason it
// cannot be loaded.
lanyx_base::Result<std::string, std::string> resolve_link(std::string_view href, const TrackedWorld& world,
                                                          std::optional<lanyx_syntax::FileId> base) {
  std::string_view path = href;
  if (path.size() >= 7 && path.substr(0, 7) == "file://") path.remove_prefix(7);
  if (!path.empty() && path.front() == '/') return refuse("absolute paths are not allowed");
  if (size_t at = path.find("://"); at != std::string_view::npos) {
    bool scheme = true;
    for (char c : path.substr(0, at))
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) scheme = false;
    if (scheme) return refuse("URLs are not allowed");
  }
  foundations::PathOrStr p{foundations::Str(path)};
  auto rooted = p.resolve_if_some(base);
  if (!rooted) return refuse(rooted.error().message());
  auto id = lanyx_syntax::FileId::make(*rooted);
  if (!id) return refuse(id.error().display());
  auto bytes = world_file(world, *id);
  if (!bytes) return refuse(file_reason(bytes.error()));
  auto format = determine_format_from_path(rooted->path);
  if (!format) format = sniff_image_format(bytes->view());
  if (!format) return refuse("unknown image format");
  if (!format->is_raster()) {
    return refuse(format->as_vector() == VectorFormat::Svg ? "SVG images are not supported yet"
                                                           : "PDF documents are not supported");
  }
  const char* mime = "image/png";
  switch (format->as_raster().as_exchange()) {
    case ExchangeFormat::Png:
      mime = "image/png";
      break;
    case ExchangeFormat::Jpg:
      mime = "image/jpeg";
      break;
    case ExchangeFormat::Gif:
      mime = "image/gif";
      break;
    case ExchangeFormat::Webp:
      mime = "image/webp";
      break;
  }
  return std::string("data:") + mime + ";base64," + base64(bytes->view());
}

std::string attr_text(xmlAttr* a) {
  xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

struct Walk {
  const TrackedWorld& world;
  std::optional<lanyx_syntax::FileId> base;
  std::optional<LoadFailure> error;
  bool inlined = false;

  void node(xmlNode* n, int depth) {
    for (; n && !error; n = n->next) {
      if (n->type != XML_ELEMENT_NODE) continue;
      std::string_view name = reinterpret_cast<const char*>(n->name);
      for (xmlAttr* a = n->properties; a && !error; a = a->next) {
        std::string_view an = reinterpret_cast<const char*>(a->name);
        if (an != "href") continue;
        std::string href = attr_text(a);
        if (href.starts_with("data:")) continue;
        if (name == "image") {
          auto url = resolve_link(href, world, base);
          if (!url) {
            error = LoadFailure{"failed to load linked image " + href + " in SVG (" + url.error() + ")", 0, 0};
            return;
          }
          xmlSetNsProp(n, a->ns, a->name, reinterpret_cast<const xmlChar*>(url->c_str()));
          inlined = true;
        }
        // Every other reference (a hyperlink, a `use` of another file) is
        // left as written: nothing is looked up for it, and the renderer,
        // which gets no base file, follows none.
      }
      // Deeper than any real drawing; the parser's own limits come first.
      if (depth < 512) node(n->children, depth + 1);
    }
  }
};

// The drawn document's hyperlinks lead nowhere. The renderer marks each
// link it draws for cairo, whose PDF output cannot hold such marks: a link
// over the whole drawing fails the drawing, others leave its
// cross-reference table broken. The exporter keeps only what is drawn, so
// nothing is lost: an `a` whose reference is empty draws what it holds
// unmarked and still counts as a link for the style sheets; in text, where
// the renderer marks even an empty one, the reference goes.
void unlink_anchors(xmlNode* n, bool in_text, int depth) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    std::string_view name = reinterpret_cast<const char*>(n->name);
    if (name == "a") {
      for (xmlAttr* a = n->properties; a;) {
        xmlAttr* next = a->next;
        if (std::string_view(reinterpret_cast<const char*>(a->name)) == "href") {
          if (in_text)
            xmlRemoveProp(a);
          else
            xmlSetNsProp(n, a->ns, a->name, reinterpret_cast<const xmlChar*>(""));
        }
        a = next;
      }
    }
    if (depth < 512) unlink_anchors(n->children, in_text || name == "text", depth + 1);
  }
}

// ---- What the drawing multiplies.

// The renderer draws every instance anew, some tens of microseconds apiece.
// What a file spells out it draws once each, in time that follows the file;
// but a `use` draws its target again, a shape painted with a `pattern`
// draws the pattern's content, a `mask` or `clip-path` its content for
// each element that names it, and an `image` holding an SVG draws that
// document, so that a few hundred bytes of references, each to a group of
// references, can ask for billions. So what those references draw beyond
// what the file holds is bounded, over the whole drawing, nested documents
// included: this many draw in some seconds, and charts that repeat a symbol
// for every point of a large plot stay well below it.
constexpr uint64_t kMaxExpansion = 1000000;
// The deepest nesting a document may draw, a reference and what it draws
// counting as levels. The renderer descends by recursion, into a `use`'s
// target too, so a chain of `use`s each of the one before runs it out of
// stack. The XML parser already stops at 256 levels of elements.
constexpr uint64_t kMaxDrawnDepth = 1024;
// Documents in images in documents: deeper than any real drawing.
constexpr int kMaxNestedDocuments = 16;

std::string_view name_of(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// The local element a reference names: "#id", plain or in the xlink
// namespace. References into other files are not followed by the renderer
// and count for nothing.
std::optional<std::string> href_target(xmlNode* n) {
  std::optional<std::string> target;
  for (xmlAttr* a = n->properties; a; a = a->next) {
    if (std::string_view(reinterpret_cast<const char*>(a->name)) != "href") continue;
    std::string href = attr_text(a);
    size_t b = href.find_first_not_of(" \t\r\n");
    size_t e = href.find_last_not_of(" \t\r\n");
    if (b == std::string::npos || href[b] != '#') continue;
    std::string id = href.substr(b + 1, e - b);
    // The plain attribute wins over the xlink one, as in the renderer.
    if (!a->ns || !target) target = std::move(id);
  }
  return target;
}

// The ids that `url(#id)` names in a presentation attribute, a style
// attribute or a style sheet.
void url_targets(std::string_view text, std::vector<std::string>& out) {
  for (size_t at = text.find("url("); at != std::string_view::npos; at = text.find("url(", at + 4)) {
    size_t b = text.find_first_not_of(" \t\r\n'\"", at + 4);
    if (b == std::string_view::npos || text[b] != '#') continue;
    size_t e = text.find_first_of(" \t\r\n'\")", b);
    if (e == std::string_view::npos) e = text.size();
    out.emplace_back(text.substr(b + 1, e - b - 1));
  }
}

// Elements drawn only where something refers to them.
bool drawn_by_reference(std::string_view name) {
  return name == "symbol" || name == "pattern" || name == "mask" || name == "clipPath" || name == "marker" ||
         name == "linearGradient" || name == "radialGradient" || name == "filter";
}

// Elements that take a fill or stroke, so that a pattern painting a group
// is drawn once for each of them.
bool is_shape(std::string_view name) {
  return name == "rect" || name == "circle" || name == "ellipse" || name == "line" || name == "polyline" ||
         name == "polygon" || name == "path" || name == "text";
}

uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mul_sat(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// What a document draws: `drawn` instances in all, `held` of them the
// elements it spells out drawn where they stand (a document in an image
// drawn in place counting what it holds), and the deepest nesting drawn.
// The expansion is `drawn - held`. Each element's figures are computed once,
// by an explicit work list (chains of references and nesting can be as long
// as the file), and saturate. A reference to an element still being
// counted is a cycle, which the renderer refuses to draw: it adds nothing.
struct DrawnSize {
  uint64_t drawn = 0;
  uint64_t held = 0;
  uint64_t depth = 0;
  uint64_t expansion() const { return drawn > held ? drawn - held : 0; }
};

DrawnSize drawn_size(xmlNode* root, int nesting);

// An `image` whose data URL holds an SVG document: what that document
// draws, each time the image is drawn.
DrawnSize nested_size(xmlNode* image, int nesting) {
  for (xmlAttr* a = image->properties; a; a = a->next) {
    if (std::string_view(reinterpret_cast<const char*>(a->name)) != "href") continue;
    std::string href = attr_text(a);
    auto text = svg_data_url(href);
    if (!text) continue;
    if (nesting >= kMaxNestedDocuments) return {0, 0, kMaxDrawnDepth + 1};
    XmlState st;
    std::unique_ptr<xmlDoc, DocDeleter> doc(parse_xml(*text, st));
    // What the renderer cannot read it does not draw.
    if (!doc || st.first_error) return {};
    return drawn_size(xmlDocGetRootElement(doc.get()), nesting + 1);
  }
  return {};
}

DrawnSize drawn_size(xmlNode* root, int nesting) {
  std::vector<xmlNode*> nodes;
  std::unordered_map<const xmlNode*, uint32_t> index;
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<std::string> sheet_urls;
  // Document order, without recursion.
  std::vector<xmlNode*> pending{root};
  while (!pending.empty()) {
    xmlNode* n = pending.back();
    pending.pop_back();
    if (!n || n->type != XML_ELEMENT_NODE) continue;
    index.emplace(n, uint32_t(nodes.size()));
    nodes.push_back(n);
    if (xmlChar* id = xmlGetProp(n, reinterpret_cast<const xmlChar*>("id"))) {
      ids.emplace(reinterpret_cast<const char*>(id), uint32_t(nodes.size() - 1));
      xmlFree(id);
    }
    if (name_of(n) == "style") {
      xmlChar* sheet = xmlNodeGetContent(n);
      if (sheet) url_targets(reinterpret_cast<const char*>(sheet), sheet_urls);
      xmlFree(sheet);
    }
    std::vector<xmlNode*> children;
    for (xmlNode* c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  if (nodes.empty()) return {};
  auto lookup = [&](const std::string& id) -> std::optional<uint32_t> {
    auto it = ids.find(id);
    return it == ids.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  };
  // What each element draws by reference: a `use`'s target; a pattern
  // without content of its own, the pattern it takes its content from.
  std::vector<std::optional<uint32_t>> target(nodes.size());
  // The content an element draws for each of its shapes (a pattern that
  // paints it), or once (a mask, a clip path).
  std::vector<std::vector<uint32_t>> per_shape(nodes.size()), once(nodes.size());
  // Paints that a style sheet may give any shape.
  std::vector<uint32_t> sheet_paints;
  for (const std::string& id : sheet_urls) {
    if (auto t = lookup(id); t && name_of(nodes[*t]) == "pattern") sheet_paints.push_back(*t);
  }
  std::vector<std::string> urls;
  for (size_t i = 0; i < nodes.size(); ++i) {
    xmlNode* n = nodes[i];
    std::string_view name = name_of(n);
    if (name == "use") {
      if (auto t = href_target(n)) target[i] = lookup(*t);
    } else if (name == "pattern") {
      bool has_content = false;
      for (xmlNode* c = n->children; c && !has_content; c = c->next) has_content = c->type == XML_ELEMENT_NODE;
      if (!has_content) {
        if (auto t = href_target(n)) target[i] = lookup(*t);
      }
    }
    for (xmlAttr* a = n->properties; a; a = a->next) {
      std::string_view an = reinterpret_cast<const char*>(a->name);
      if (an == "href" || an == "id") continue;
      urls.clear();
      url_targets(attr_text(a), urls);
      for (const std::string& id : urls) {
        auto t = lookup(id);
        if (!t) continue;
        std::string_view tn = name_of(nodes[*t]);
        if (tn == "pattern")
          per_shape[i].push_back(*t);
        else if (tn == "mask" || tn == "clipPath")
          once[i].push_back(*t);
      }
    }
  }
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> state(nodes.size(), kNew);
  std::vector<uint64_t> count(nodes.size(), 0), shapes(nodes.size(), 0), held(nodes.size(), 0);
  std::vector<uint64_t> depth(nodes.size(), 0);
  // Everything an element draws by reference, and what is drawn in place
  // beneath it.
  auto references = [&](uint32_t i, auto&& each) {
    if (target[i]) each(*target[i]);
    for (uint32_t t : per_shape[i]) each(t);
    for (uint32_t t : once[i]) each(t);
    if (is_shape(name_of(nodes[i])))
      for (uint32_t t : sheet_paints) each(t);
  };
  std::vector<uint32_t> stack{0};
  while (!stack.empty()) {
    uint32_t i = stack.back();
    xmlNode* n = nodes[i];
    if (state[i] == kNew) {
      state[i] = kOpen;
      for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        uint32_t k = index.at(c);
        if (state[k] == kNew) stack.push_back(k);
      }
      references(i, [&](uint32_t t) {
        if (state[t] == kNew) stack.push_back(t);
      });
      continue;
    }
    stack.pop_back();
    if (state[i] == kDone) continue;
    std::string_view name = name_of(n);
    uint64_t total = 1, inner_shapes = is_shape(name) ? 1 : 0, kept = 1, deepest = 0;
    // What `defs` holds, and each pattern, mask or symbol, is drawn only
    // where something refers to it; the content of those is what they draw.
    for (xmlNode* c = n->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE || name == "defs" || drawn_by_reference(name_of(c))) continue;
      uint32_t k = index.at(c);
      total = add_sat(total, count[k]);
      inner_shapes = add_sat(inner_shapes, shapes[k]);
      kept = add_sat(kept, held[k]);
      deepest = std::max(deepest, depth[k]);
    }
    if (target[i] && state[*target[i]] == kDone) {
      uint32_t t = *target[i];
      total = add_sat(total, count[t]);
      inner_shapes = add_sat(inner_shapes, shapes[t]);
      deepest = std::max(deepest, depth[t]);
    }
    for (uint32_t t : per_shape[i]) {
      if (state[t] != kDone) continue;
      total = add_sat(total, mul_sat(std::max<uint64_t>(inner_shapes, 1), count[t]));
      deepest = std::max(deepest, depth[t]);
    }
    for (uint32_t t : once[i]) {
      if (state[t] != kDone) continue;
      total = add_sat(total, count[t]);
      deepest = std::max(deepest, depth[t]);
    }
    if (is_shape(name)) {
      for (uint32_t t : sheet_paints) {
        if (state[t] != kDone) continue;
        total = add_sat(total, count[t]);
        deepest = std::max(deepest, depth[t]);
      }
    }
    if (name == "image") {
      DrawnSize inner = nested_size(n, nesting);
      total = add_sat(total, inner.drawn);
      kept = add_sat(kept, inner.held);
      deepest = std::max(deepest, inner.depth);
    }
    count[i] = total;
    shapes[i] = inner_shapes;
    held[i] = kept;
    depth[i] = deepest + 1;
    state[i] = kDone;
  }
  return {count[0], held[0], depth[0]};
}

// ---- Fonts for drawing.

// The World's font files for fontconfig and pango, which read faces only
// from paths: each face's bytes go into a file that has no name in any
// folder (an anonymous memory file, or where there is none a temporary
// file removed right after it is opened), reached through the process's own
// descriptor path. So nothing is left behind however the process ends. The
// descriptors stay open for the process's life, one per distinct face, as
// the fonts a later drawing asks for again are the same.
struct FontFiles {
  std::mutex lock;
  std::unordered_map<u128, std::string, lanyx_utils::U128Hash> paths;
};

int anonymous_file() {
#if defined(__linux__)
  int fd = ::memfd_create("lanyx-svg-font", MFD_CLOEXEC);
  if (fd >= 0) return fd;
#endif
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lanyx-svg-font-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int made = ::mkstemp(buf.data());
  if (made < 0) return -1;
  ::unlink(buf.data());
  ::fcntl(made, F_SETFD, FD_CLOEXEC);
  return made;
}

std::string font_file(const Bytes& data) {
  static FontFiles files;
  u128 h = data.data ? data.data->digest() : 0;
  std::lock_guard guard(files.lock);
  if (auto it = files.paths.find(h); it != files.paths.end()) return it->second;
  int fd = anonymous_file();
  if (fd < 0) return {};
  auto view = data.view();
  size_t done = 0;
  while (done < view.size()) {
    ssize_t n = ::write(fd, view.data() + done, view.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  if (done != view.size()) {
    ::close(fd);
    return {};
  }
#if defined(__linux__)
  std::string path = "/proc/self/fd/" + std::to_string(fd);
#else
  std::string path = "/dev/fd/" + std::to_string(fd);
#endif
  files.paths.emplace(h, path);
  return path;
}

// Installs, for the calling thread, a pango font map over a private
// fontconfig configuration holding only the document's faces, each under
// its own family name; restores the default on destruction.
class PrivateFonts {
 public:
  explicit PrivateFonts(const SvgImageInner& svg) {
    config_ = FcConfigCreate();
    // The file and face of each face id; a file holds other faces too
    // (a collection, a variable font's instances), which are dropped.
    std::map<std::pair<std::string, int>, std::vector<std::string>> wanted;
    std::set<std::string> files;
    for (size_t id = 0; id < svg.faces.size(); ++id) {
      std::string path = font_file(svg.faces[id].source);
      if (path.empty()) continue;
      wanted[{path, int(svg.faces[id].index)}].push_back(svg::face_family(svg::FaceId(id)));
      if (files.insert(path).second) FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
    if (FcFontSet* set = FcConfigGetFonts(config_, FcSetApplication)) {
      int kept = 0;
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* pat = set->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        auto it = wanted.end();
        if (FcPatternGetString(pat, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetInteger(pat, FC_INDEX, 0, &index) == FcResultMatch)
          it = wanted.find({reinterpret_cast<const char*>(file), index});
        if (it == wanted.end()) {
          FcPatternDestroy(pat);
          continue;
        }
        FcPatternDel(pat, FC_FAMILY);
        FcPatternDel(pat, FC_FAMILYLANG);
        for (const std::string& family : it->second)
          FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        set->fonts[kept++] = pat;
      }
      set->nfont = kept;
    }
    map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (map_) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config_);
      pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map_));
    }
  }
  ~PrivateFonts() {
    pango_cairo_font_map_set_default(nullptr);
    if (map_) g_object_unref(map_);
    FcConfigDestroy(config_);
  }
  PrivateFonts(const PrivateFonts&) = delete;
  PrivateFonts& operator=(const PrivateFonts&) = delete;

 private:
  FcConfig* config_ = nullptr;
  PangoFontMap* map_ = nullptr;
};

RsvgHandle* open_handle(const SvgImageInner& svg, GError** err) {
  return rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.drawing.data()), gsize(svg.drawing.size()), err);
}

struct SvgKey {
  Bytes data;
  std::vector<std::string> families;
  std::optional<lanyx_syntax::FileId> base;
  void hash_into(lanyx_utils::hash::DynSink& h) const {
    h.write_u128(data.data ? data.data->digest() : 0);
    lanyx_utils::hash::feed(h, families);
    lanyx_utils::hash::feed(h, base);
  }
};

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// A gzip-compressed document inflated, within the size limit of any SVG.
lanyx_base::Result<std::string, LoadFailure> inflate_svg(std::span<const uint8_t> data) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return lanyx_base::fail(parse_failure("file is not compressed correctly"));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  std::string out;
  char buf[16384];
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) {
      inflateEnd(&z);
      return lanyx_base::fail(parse_failure("file is not compressed correctly"));
    }
    out.append(buf, sizeof buf - z.avail_out);
    if (out.size() > kMaxSvgBytes) {
      inflateEnd(&z);
      return lanyx_base::fail(parse_failure("file is too large"));
    }
    if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      return lanyx_base::fail(parse_failure("file is not compressed correctly"));
    }
  }
  inflateEnd(&z);
  return out;
}

// Memoised by the bytes, the families and the base file; what the parse
// reads of the World (linked files, the font book, fonts) is tracked, so an
// entry is reused only while those answer alike.
lanyx_base::Result<SvgImage, LoadFailure> SvgImage::with_fonts_images(Bytes data, const TrackedWorld& world,
                                                                      std::vector<std::string> families,
                                                                      std::optional<lanyx_syntax::FileId> base) {
  static lanyx_utils::memo::Cache<lanyx_base::Result<SvgImage, LoadFailure>, TrackedWorld, SvgKey> cache("svg image");
  return cache.call([](TrackedWorld world,
                       SvgKey key) { return parse(std::move(key.data), world, std::move(key.families), key.base); },
                    world, SvgKey{std::move(data), std::move(families), base});
}

lanyx_base::Result<SvgImage, LoadFailure> SvgImage::parse(Bytes data, const TrackedWorld& world,
                                                          std::vector<std::string> families,
                                                          std::optional<lanyx_syntax::FileId> base) {
  auto timing = lanyx_timing::scope("load svg");
  auto raw = data.view();
  std::string text;
  if (raw.size() >= 2 && raw[0] == 0x1F && raw[1] == 0x8B) {
    auto unzipped = inflate_svg(raw);
    if (!unzipped) return lanyx_base::fail(std::move(unzipped).error());
    text = std::move(*unzipped);
  } else {
    if (raw.size() > kMaxSvgBytes) return lanyx_base::fail(parse_failure("file is too large"));
    text.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  if (!valid_utf8(text)) return lanyx_base::fail(parse_failure("file is not valid UTF-8"));

  XmlState st;
  std::unique_ptr<xmlDoc, DocDeleter> doc(parse_xml(text, st));
  if (!doc || st.first_error) {
    std::string detail = st.first_error ? *st.first_error : "missing root node";
    return lanyx_base::fail(parse_failure(detail, uint32_t(std::max(st.line, 0)), uint32_t(std::max(st.col, 0))));
  }

  Walk walk{world, base, std::nullopt, false};
  walk.node(xmlDocGetRootElement(doc.get()), 0);
  if (walk.error) return lanyx_base::fail(std::move(*walk.error));
  DrawnSize drawn = drawn_size(xmlDocGetRootElement(doc.get()), 0);
  if (drawn.expansion() > kMaxExpansion) {
    return lanyx_base::fail(parse_failure("its use elements, patterns, masks and images draw more than " +
                                          std::to_string(kMaxExpansion) + " elements beyond those it holds"));
  }
  if (drawn.depth > kMaxDrawnDepth) {
    return lanyx_base::fail(
        parse_failure("its references nest it deeper than " + std::to_string(kMaxDrawnDepth) + " levels"));
  }

  auto inner = foundations::Arc<SvgImageInner>::make();
  auto dump = [&] {
    xmlChar* out = nullptr;
    int out_len = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &out_len, "UTF-8");
    std::string text(reinterpret_cast<const char*>(out), size_t(std::max(out_len, 0)));
    xmlFree(out);
    return text;
  };
  inner->prepared = dump();
  inner->links_inlined = walk.inlined;

  // The faces of the text, asked for as the renderer would ask, and named
  // in the document that is drawn.
  {
    std::mutex lock;
    svg::FontResolver resolver(*world_book(world), world, std::move(families));
    std::shared_ptr<svg::FontDatabase> db;
    svg::set_text_fonts(doc.get(), lock, resolver, db);
    inner->font_hash = resolver.finish();
    if (db) inner->faces = db->faces();
  }
  unlink_anchors(xmlDocGetRootElement(doc.get()), false, 0);
  inner->drawing = dump();
  inner->data = std::move(data);

  GError* err = nullptr;
  RsvgHandle* handle = open_handle(*inner, &err);
  if (!handle) {
    std::string detail = err && err->message ? err->message : "invalid document";
    if (err) g_error_free(err);
    return lanyx_base::fail(parse_failure(detail));
  }
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    gboolean has_w, has_h, has_vb;
    RsvgLength lw, lh;
    RsvgRectangle vb;
    rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
    if (has_vb) {
      w = vb.width, h = vb.height;
    } else {
      w = 100, h = 100;
    }
  }
  g_object_unref(handle);
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
    return lanyx_base::fail(parse_failure("width, height, or viewbox is invalid"));
  inner->width = double(float(w));
  inner->height = double(float(h));
  return SvgImage(std::move(inner));
}

lanyx_base::Result<foundations::Arc<PixelBuffer>, std::string> SvgImage::render(uint32_t w, uint32_t h) const {
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return refuse("invalid drawing size");
  PrivateFonts fonts(*inner_);
  GError* err = nullptr;
  RsvgHandle* handle = open_handle(*inner_, &err);
  if (!handle) {
    std::string detail = err && err->message ? err->message : "invalid document";
    if (err) g_error_free(err);
    return refuse(std::move(detail));
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  cairo_t* cr = cairo_create(surface);
  // Stretched on each axis to the drawn size.
  cairo_scale(cr, double(w) / inner_->width, double(h) / inner_->height);
  RsvgRectangle viewport{0, 0, inner_->width, inner_->height};
  rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  g_object_unref(handle);

  // Premultiplied native-endian ARGB to straight RGBA.
  std::vector<uint8_t> samples(size_t(w) * h * 4);
  const uint8_t* base = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (uint32_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(stride));
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      uint8_t* o = &samples[(size_t(y) * w + x) * 4];
      if (a) {
        r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
      }
      o[0] = uint8_t(std::min(r, 255u)), o[1] = uint8_t(std::min(g, 255u)), o[2] = uint8_t(std::min(b, 255u));
      o[3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(surface);
  return foundations::Arc<PixelBuffer>::make(PixelBuffer::ColorType::Rgba8, w, h, std::move(samples));
}

lanyx_base::Result<std::string, std::string> SvgImage::render_pdf(double scale) const {
  if (!(scale > 0) || inner_->width * scale > 1e6 || inner_->height * scale > 1e6)
    return refuse("invalid drawing size");
  PrivateFonts fonts(*inner_);
  GError* err = nullptr;
  RsvgHandle* handle = open_handle(*inner_, &err);
  if (!handle) {
    std::string detail = err && err->message ? err->message : "invalid document";
    if (err) g_error_free(err);
    return refuse(std::move(detail));
  }
  std::string out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(append_to_string, &out, inner_->width * scale, inner_->height * scale);
  // The oldest version that has transparency, so that the drawing fits
  // every document it is embedded in.
  cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_4);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  RsvgRectangle viewport{0, 0, inner_->width, inner_->height};
  // What the renderer cannot draw is left out, as in any viewer.
  (void)rsvg_handle_render_document(handle, cr, &viewport, nullptr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (status != CAIRO_STATUS_SUCCESS) return refuse(cairo_status_to_string(status));
  return out;
}

void SvgImage::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_u128(inner_->data.data ? inner_->data.data->digest() : 0);
  h.write_u128(inner_->font_hash);
}

bool operator==(const SvgImage& a, const SvgImage& b) {
  return a.inner_.get() == b.inner_.get() ||
         (foundations::bytes::equal(a.inner_->data, b.inner_->data) && a.inner_->font_hash == b.inner_->font_hash);
}

}  // namespace lanyx_library::visualize
