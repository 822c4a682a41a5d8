/*
 * Turns XML text into a tree of plain structs that owns its strings, so nothing in the result
 * points back into libxml2's memory. Size is checked first, then libxml2 parses, a document type
 * is refused, and a recursive walk copies elements, attributes and character data. The walk shares
 * one element count and one search position across all levels, so it has to visit nodes in
 * document order. Each failure fills the error and yields no tree, even if part of it was built.
 */
#include "xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <memory>
#include <mutex>

namespace lanyx_csl::detail {
namespace {

// The column of a node is not kept by libxml2; recover it from the byte
// offset of its line in the source text.
struct LineIndex {
  // Entry i is the byte offset where line i + 1 begins: "a\nbc" gives {0, 2}.
  std::vector<size_t> starts{0};
  explicit LineIndex(std::string_view text) {
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == '\n') starts.push_back(i + 1);
  }
};

struct Builder {
  std::string_view text;
  size_t elements = 0;
  XmlError* error;
  // Initialised from `text`, so it must stay declared after it.
  LineIndex lines{text};
  size_t cursor = 0;

  // Elements are met in document order, so the next "<name" at or after the
  // previous element's start on the node's line is this node's start tag.
  int column_of(const std::string& name, int line) {
    if (line < 1 || size_t(line) > lines.starts.size()) return 1;
    size_t start = lines.starts[size_t(line) - 1];
    // Starting at the cursor tells apart same-named elements on one line: in "<a><a/></a>" the
    // first is found at offset 0, the cursor moves to 1, and the second is found at offset 3,
    // column 4.
    size_t from = cursor > start ? cursor : start;
    size_t at = text.find("<" + name, from);
    if (at == std::string_view::npos) at = text.find("<", start);
    if (at == std::string_view::npos) return 1;
    cursor = at + 1;
    size_t line_start = lines.starts[size_t(line) - 1];
    return at >= line_start ? int(at - line_start) + 1 : 1;
  }

  bool fail(std::string message, int line) {
    error->message = std::move(message);
    error->line = line;
    error->column = 1;
    return false;
  }

  bool build(xmlNode* node, XmlNode& out, int depth) {
    // The root has depth 1, so 64 levels pass and the 65th fails.
    if (depth > kMaxXmlDepth)
      return fail("elements are nested deeper than " + std::to_string(kMaxXmlDepth), int(node->line));
    if (++elements > kMaxXmlElements)
      return fail("the file has more than " + std::to_string(kMaxXmlElements) + " elements", int(node->line));
    out.name = reinterpret_cast<const char*>(node->name);
    out.line = int(xmlGetLineNo(node));
    // The tree stores the local name, but the source spells the tag with its prefix, so the column
    // search needs the qualified form.
    std::string qualified = out.name;
    if (node->ns && node->ns->prefix)
      qualified = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + qualified;
    out.column = column_of(qualified, out.line);
    for (xmlAttr* a = node->properties; a; a = a->next) {
      std::string key = reinterpret_cast<const char*>(a->name);
      if (a->ns && a->ns->prefix) key = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + key;
      xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
      out.attrs.emplace_back(std::move(key), v ? reinterpret_cast<const char*>(v) : "");
      xmlFree(v);
    }
    // Text on both sides of a child is joined, so "a<b/>c" gives "ac"; comments and processing
    // instructions are skipped.
    for (xmlNode* c = node->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) {
        out.children.emplace_back();
        // The reference to the new child stays valid, since the recursion grows only that child's
        // own vectors.
        if (!build(c, out.children.back(), depth + 1)) return false;
      } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        if (c->content) out.text += reinterpret_cast<const char*>(c->content);
      } else if (c->type == XML_ENTITY_REF_NODE) {
        return fail("entity references other than the predefined ones are not allowed", int(c->line));
      }
    }
    return true;
  }
};

void no_errors(void*, const char*, ...) {}

}  // namespace

std::optional<XmlNode> parse_xml(std::string_view text, XmlError& error) {
  // This limit also keeps the later cast of the size to int in range.
  if (text.size() > kMaxStyleBytes) {
    error = {"the file is larger than " + std::to_string(kMaxStyleBytes) + " bytes", 1, 1};
    return std::nullopt;
  }
  // libxml2's global state is set up once, before any thread parses.
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  xmlGenericErrorFunc silent = no_errors;
  xmlSetGenericErrorFunc(nullptr, silent);
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!ctxt) {
    error = {"out of memory reading XML", 1, 1};
    return std::nullopt;
  }
  // XML_PARSE_NOENT is left out, so entity references are not substituted.
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), text.data(), int(text.size()), nullptr, "UTF-8", options);
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> owner(doc, xmlFreeDoc);
  if (!doc) {
    const xmlError* e = xmlCtxtGetLastError(ctxt.get());
    // The message is copied because the error belongs to the context, which is freed on return.
    std::string msg = e && e->message ? e->message : "malformed XML";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    error = {"invalid XML: " + msg, e ? e->line : 1, e && e->int2 > 0 ? e->int2 : 1};
    return std::nullopt;
  }
  if (doc->intSubset || doc->extSubset) {
    xmlNode* dtd = reinterpret_cast<xmlNode*>(doc->intSubset ? doc->intSubset : doc->extSubset);
    error = {"document type declarations are not allowed", int(dtd->line > 0 ? dtd->line : 1), 1};
    return std::nullopt;
  }
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) {
    error = {"the file holds no element", 1, 1};
    return std::nullopt;
  }
  XmlNode out;
  Builder b{text, 0, &error};
  if (!b.build(root, out, 1)) return std::nullopt;
  return out;
}

}  // namespace lanyx_csl::detail
