// XML through libxml2, kept inside the world: no network, no external DTD or
// entity is ever loaded (a document that asks for one is refused), and
// entity references are expanded here against a fixed budget.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "common.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using lanyx_utils::Str;

struct ParseState {
  std::optional<std::string> first_error;
  int line = 0, col = 0;
  std::optional<std::string> external;  // why something outside was asked for
};

std::string chars(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

void record_error(void* user, xmlErrorPtr e) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  auto* st = static_cast<ParseState*>(ctxt->_private);
  if (!e || st->first_error) return;
  if (e->level < XML_ERR_ERROR && e->code != XML_WAR_UNDECLARED_ENTITY) return;
  std::string text;
  switch (e->code) {
    case XML_ERR_TAG_NAME_MISMATCH:
      text = "found closing tag '" + chars(reinterpret_cast<const xmlChar*>(e->str2)) + "' instead of '" +
             chars(reinterpret_cast<const xmlChar*>(e->str1)) + "'";
      break;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      text = "unknown entity '" + chars(reinterpret_cast<const xmlChar*>(e->str1)) + "'";
      break;
    case XML_ERR_ATTRIBUTE_REDEFINED:
      text = "duplicate attribute '" + chars(reinterpret_cast<const xmlChar*>(e->str1)) + "'";
      break;
    case XML_ERR_DOCUMENT_EMPTY: text = "missing root node"; break;
    default: {
      text = e->message ? e->message : "unknown error";
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    }
  }
  st->first_error = std::move(text);
  st->line = e->line;
  st->col = e->int2;
}

xmlParserInputPtr refuse_entity(void* user, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  static_cast<ParseState*>(ctxt->_private)->external = "external entities are not supported";
  return nullptr;
}
void refuse_subset(void* user, const xmlChar*, const xmlChar* external_id, const xmlChar* system_id) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  if (external_id || system_id) static_cast<ParseState*>(ctxt->_private)->external = "external DTDs are not supported";
}

struct Convert {
  xmlDocPtr doc = nullptr;
  size_t expanded = 0;
  size_t nodes = 0;
  std::optional<std::string> error;

  void fail(std::string e) {
    if (!error) error = std::move(e);
  }

  void append_text(Array& out, std::string_view text, bool& last_text) {
    if (last_text) {
      out.mut_at(out.size() - 1).as_str_mut().append(text);
    } else {
      out.push_back(Value::str(Str(text)));
      last_text = true;
    }
  }

  // The entity a reference names, expanded within the budget.
  xmlEntityPtr entity(xmlNodePtr ref) {
    xmlEntityPtr ent = xmlGetDocEntity(doc, ref->name);
    if (!ent) {
      fail("unknown entity '" + chars(ref->name) + "'");
      return nullptr;
    }
    if (ent->etype != XML_INTERNAL_GENERAL_ENTITY && ent->etype != XML_INTERNAL_PREDEFINED_ENTITY) {
      fail("external entities are not supported");
      return nullptr;
    }
    return ent;
  }

  void children(xmlNodePtr first, Array& out, bool& last_text, size_t depth) {
    for (xmlNodePtr n = first; n && !error; n = n->next) {
      if (++nodes > kXmlNodeLimit) return fail("too many nodes");
      switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
          std::string_view text = reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST "");
          if (depth > 0 && (expanded += text.size()) > kXmlExpansionLimit) return fail("entity expansion limit exceeded");
          append_text(out, text, last_text);
          break;
        }
        case XML_ENTITY_REF_NODE: {
          xmlEntityPtr ent = entity(n);
          if (!ent) return;
          if (depth > kXmlDepth) return fail("entity expansion limit exceeded");
          if (ent->children) {
            children(ent->children, out, last_text, depth + 1);
          } else if (ent->content) {
            std::string_view text = reinterpret_cast<const char*>(ent->content);
            if ((expanded += text.size()) > kXmlExpansionLimit) return fail("entity expansion limit exceeded");
            append_text(out, text, last_text);
          }
          break;
        }
        case XML_ELEMENT_NODE:
          if (depth > kXmlDepth) return fail("maximum depth exceeded");
          out.push_back(element(n, depth + 1));
          last_text = false;
          break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE: {
          Dict d;
          d.insert(Str("namespace"), Value());
          d.insert(Str("tag"), Value::str(Str("")));
          d.insert(Str("attrs"), Value::dict({}));
          d.insert(Str("children"), Value::array({}));
          out.push_back(Value::dict(std::move(d)));
          last_text = false;
          break;
        }
        default: break;  // the document type declaration
      }
    }
  }

  // An attribute's value, its entity references expanded within the budget.
  std::string attr_text(xmlNodePtr first, size_t depth) {
    std::string s;
    for (xmlNodePtr n = first; n && !error; n = n->next) {
      if (n->type == XML_TEXT_NODE) {
        s += chars(n->content);
      } else if (n->type == XML_ENTITY_REF_NODE) {
        xmlEntityPtr ent = entity(n);
        if (!ent) break;
        if (depth > kXmlDepth) {
          fail("entity expansion limit exceeded");
          break;
        }
        std::string inner = ent->children ? attr_text(ent->children, depth + 1) : chars(ent->content);
        if ((expanded += inner.size()) > kXmlExpansionLimit) {
          fail("entity expansion limit exceeded");
          break;
        }
        s += inner;
      }
    }
    return s;
  }

  Value element(xmlNodePtr n, size_t depth) {
    Dict d;
    d.insert(Str("namespace"), n->ns && n->ns->href ? Value::str(Str(chars(n->ns->href))) : Value());
    d.insert(Str("tag"), Value::str(Str(chars(n->name))));
    Dict attrs;
    for (xmlAttrPtr a = n->properties; a && !error; a = a->next) {
      attrs.insert(Str(chars(a->name)), Value::str(Str(attr_text(a->children, 0))));
    }
    d.insert(Str("attrs"), Value::dict(std::move(attrs)));
    Array kids;
    bool last_text = false;
    children(n->children, kids, last_text, depth);
    d.insert(Str("children"), Value::array(std::move(kids)));
    return Value::dict(std::move(d));
  }
};

struct CtxtDeleter {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};
struct DocDeleter {
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

LoadError xml_error(std::string detail, int line, int col) {
  return {"failed to parse XML (" + detail + ")",
          TextPos::line_col(size_t(std::max(line - 1, 0)), size_t(std::max(col - 1, 0))), {}};
}

}  // namespace

DecodeResult<Value> xml_decode(std::span<const uint8_t> data) {
  if (auto bad = utf8_error(data)) return diag::fail(std::move(*bad));
  if (data.size() > size_t(std::numeric_limits<int>::max())) return diag::fail(xml_error("document too large", 0, 0));
  std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) return diag::fail(xml_error("out of memory", 0, 0));
  ParseState st;
  ctxt->_private = &st;
  ctxt->sax->serror = record_error;
  ctxt->sax->resolveEntity = refuse_entity;
  ctxt->sax->externalSubset = refuse_subset;
  // Entity references stay references (expanded below); nothing is loaded
  // from outside, and libxml2's own amplification checks stay on.
  int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadMemory(ctxt.get(), reinterpret_cast<const char*>(data.data()),
                                                            int(data.size()), nullptr, "UTF-8", options));
  if (st.external) {
    return diag::fail(xml_error(*st.external, st.line, st.col));
  }
  if (!doc || st.first_error) {
    if (!st.first_error) return diag::fail(xml_error("missing root node", 1, 1));
    return diag::fail(xml_error(*st.first_error, st.line, st.col));
  }
  Convert c;
  c.doc = doc.get();
  Array top;
  bool last_text = false;
  c.children(doc->children, top, last_text, 0);
  if (c.error) return diag::fail(xml_error(*c.error, 0, 0));
  return Value::array(std::move(top));
}

}  // namespace lanyx_library::loading
