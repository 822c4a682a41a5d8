// XML through libxml2, kept inside the world: no network, no external DTD or
// entity is ever loaded (a document that asks for one is refused), and
// entity references are expanded here against a fixed budget.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <unordered_map>

#include "common.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using lanyx_utils::Str;

struct ParseState {
  std::optional<std::string> first_error;
  int line = 0, col = 0;
  std::optional<std::string> external;  // why something outside was asked for
  // What libxml2 itself expands (attribute values, when it checks an
  // entity's replacement text): the references it looked up and the text
  // they stand for, against the same budget as the expansion below.
  size_t expanded = 0;
  std::unordered_map<xmlEntityPtr, size_t> literal_bytes;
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

// The bytes of an entity's replacement text outside the references it holds.
size_t literal_bytes(const xmlChar* content) {
  size_t n = 0;
  for (const char* c = reinterpret_cast<const char*>(content); c && *c; ++c) {
    if (*c == '&') {
      if (const char* end = std::strchr(c, ';')) {
        c = end;
        continue;
      }
    }
    ++n;
  }
  return n;
}

// Looks an entity up for libxml2, counting each lookup against the budget.
xmlEntityPtr counted_entity(void* user, const xmlChar* name) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  auto* st = static_cast<ParseState*>(ctxt->_private);
  xmlEntityPtr ent = xmlSAX2GetEntity(user, name);
  if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) return ent;
  auto [it, fresh] = st->literal_bytes.try_emplace(ent, 0);
  if (fresh) it->second = literal_bytes(ent->content);
  st->expanded += std::strlen(reinterpret_cast<const char*>(name)) + 2 + it->second;
  if (st->expanded <= kXmlExpansionLimit) return ent;
  if (!st->first_error) {
    st->first_error = "entity expansion limit exceeded";
    st->line = xmlSAX2GetLineNumber(ctxt);
    st->col = xmlSAX2GetColumnNumber(ctxt);
  }
  xmlStopParser(ctxt);
  return nullptr;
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

  // What a node built from an entity's replacement text costs of the budget:
  // its text, or for an element, a comment or an instruction, about what
  // holding it costs (far more than its markup).
  static constexpr size_t kNodeCost = 64;
  bool charge(size_t bytes) {
    if ((expanded += bytes) <= kXmlExpansionLimit) return true;
    fail("entity expansion limit exceeded");
    return false;
  }

  // `in_entity`: the nodes are a copy of an entity's replacement text, so
  // they count against the expansion budget; the document's own do not.
  void children(xmlNodePtr first, Array& out, bool& last_text, size_t depth, bool in_entity) {
    for (xmlNodePtr n = first; n && !error; n = n->next) {
      if (++nodes > kXmlNodeLimit) return fail("too many nodes");
      switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
          std::string_view text = reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST "");
          if (in_entity && !charge(text.size())) return;
          append_text(out, text, last_text);
          break;
        }
        case XML_ENTITY_REF_NODE: {
          xmlEntityPtr ent = entity(n);
          if (!ent) return;
          if (depth > kXmlDepth) return fail("entity expansion limit exceeded");
          if (ent->children) {
            children(ent->children, out, last_text, depth + 1, true);
          } else if (ent->content) {
            std::string_view text = reinterpret_cast<const char*>(ent->content);
            if (!charge(text.size())) return;
            append_text(out, text, last_text);
          }
          break;
        }
        case XML_ELEMENT_NODE:
          if (depth > kXmlDepth) return fail("maximum depth exceeded");
          if (in_entity && !charge(kNodeCost + chars(n->name).size())) return;
          out.push_back(element(n, depth + 1, in_entity));
          last_text = false;
          break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE: {
          if (in_entity && !charge(kNodeCost + chars(n->content).size())) return;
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

  // An attribute's value appended to `s`, its entity references expanded
  // within the budget.
  void attr_text(xmlNodePtr first, size_t depth, bool in_entity, std::string& s) {
    for (xmlNodePtr n = first; n && !error; n = n->next) {
      if (n->type == XML_TEXT_NODE) {
        std::string_view text = reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST "");
        if (in_entity && !charge(text.size())) return;
        s += text;
      } else if (n->type == XML_ENTITY_REF_NODE) {
        xmlEntityPtr ent = entity(n);
        if (!ent) return;
        if (depth > kXmlDepth) return fail("entity expansion limit exceeded");
        if (ent->children) {
          attr_text(ent->children, depth + 1, true, s);
        } else {
          std::string_view text = reinterpret_cast<const char*>(ent->content ? ent->content : BAD_CAST "");
          if (!charge(text.size())) return;
          s += text;
        }
      }
    }
  }

  Value element(xmlNodePtr n, size_t depth, bool in_entity) {
    Dict d;
    d.insert(Str("namespace"), n->ns && n->ns->href ? Value::str(Str(chars(n->ns->href))) : Value());
    d.insert(Str("tag"), Value::str(Str(chars(n->name))));
    Dict attrs;
    for (xmlAttrPtr a = n->properties; a && !error; a = a->next) {
      std::string value;
      attr_text(a->children, 0, in_entity, value);
      attrs.insert(Str(chars(a->name)), Value::str(Str(value)));
    }
    d.insert(Str("attrs"), Value::dict(std::move(attrs)));
    Array kids;
    bool last_text = false;
    children(n->children, kids, last_text, depth, in_entity);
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
  ctxt->sax->getEntity = counted_entity;
  // Entity references stay references (expanded below, against the
  // budget); nothing is loaded from outside. libxml2's own amplification
  // guess is off: it refuses ordinary nesting in small documents as a loop,
  // while its loop check and the budget here (which also counts what
  // libxml2 expands itself) refuse what is really one.
  int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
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
  c.children(doc->children, top, last_text, 0, false);
  if (c.error) return diag::fail(xml_error(*c.error, 0, 0));
  return Value::array(std::move(top));
}

}  // namespace lanyx_library::loading
