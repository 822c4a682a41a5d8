// Copying a page's content, resources and every object they reach out of a
// document, as PDF syntax with its references taken out (C++17: see
// parsed.hpp).
#include <deque>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

#include "impl.hpp"

namespace lanyx_pdf_reader::detail {

namespace {

// Deeper than any real file nests direct objects; qpdf's parser stops
// earlier, so this only guards objects built in other ways.
constexpr int kMaxDepth = 256;

uint64_t key_of(QPDFObjGen og) { return uint64_t(uint32_t(og.getObj())) << 16 | uint16_t(og.getGen()); }

bool is_page_node(QPDFObjectHandle h) {
  if (!h.isDictionary()) return false;
  QPDFObjectHandle type = h.getKey("/Type");
  return type.isName() && (type.getName() == "/Page" || type.getName() == "/Pages");
}

// Keys that tie an object to parts of its file that are not copied: its
// structure tree, or data in other files.
bool dropped_key(const std::string& key, bool stream) {
  if (key == "/StructParent" || key == "/StructParents") return true;
  return stream && (key == "/Length" || key == "/F" || key == "/FFilter" || key == "/FDecodeParms");
}

struct Copier {
  std::map<uint64_t, bool> seen;
  std::deque<QPDFObjectHandle> pending;

  void name(std::string& out, const std::string& n) { out += QPDFObjectHandle::newName(n).unparse(); }

  void dict_entries(QPDFObjectHandle h, Syntax& out, int depth, bool stream) {
    out.text += "<<";
    for (const std::string& key : h.getKeys()) {
      if (dropped_key(key, stream)) continue;
      QPDFObjectHandle v = h.getKey(key);
      if (v.isNull()) continue;
      name(out.text, key);
      out.text += ' ';
      write(v, out, depth + 1);
      out.text += ' ';
    }
    out.text += ">>";
  }

  // A value where it stands: indirect objects become references, and are
  // copied themselves once.
  void write(QPDFObjectHandle h, Syntax& out, int depth) {
    if (depth > kMaxDepth || h.isNull()) {
      out.text += "null";
      return;
    }
    if (h.isIndirect()) {
      if (is_page_node(h)) {
        out.text += "null";
        return;
      }
      uint64_t key = key_of(h.getObjGen());
      out.refs.push_back({out.text.size(), key});
      if (!seen[key]) {
        seen[key] = true;
        pending.push_back(h);
      }
      return;
    }
    direct(h, out, depth);
  }

  void direct(QPDFObjectHandle h, Syntax& out, int depth) {
    if (h.isBool()) {
      out.text += h.getBoolValue() ? "true" : "false";
    } else if (h.isInteger()) {
      out.text += std::to_string(h.getIntValue());
    } else if (h.isReal()) {
      out.text += h.getRealValue();
    } else if (h.isName() || h.isString()) {
      out.text += h.unparse();
    } else if (h.isArray()) {
      out.text += '[';
      for (QPDFObjectHandle item : h.getArrayAsVector()) {
        write(item, out, depth + 1);
        out.text += ' ';
      }
      out.text += ']';
    } else if (h.isDictionary()) {
      if (is_page_node(h)) {
        out.text += "null";
        return;
      }
      dict_entries(h, out, depth, false);
    } else {
      // Operators, inline images and anything unresolved have no place in
      // an object.
      out.text += "null";
    }
  }

  // Copies every object that the values written so far reach.
  void drain(std::vector<CopiedObject>& objects) {
    while (!pending.empty()) {
      QPDFObjectHandle h = pending.front();
      pending.pop_front();
      CopiedObject obj;
      obj.key = key_of(h.getObjGen());
      if (h.isStream()) {
        obj.stream = true;
        obj.filtered = !h.getDict().getKey("/Filter").isNull();
        dict_entries(h.getDict(), obj.body, 0, true);
        std::shared_ptr<Buffer> data = h.getRawStreamData();
        obj.data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      } else {
        direct(h, obj.body, 0);
      }
      objects.push_back(std::move(obj));
    }
  }
};

}  // namespace

std::optional<PageCopy> copy_page(ParsedFile& file, size_t index) {
  if (index >= file.pages.size()) return std::nullopt;
  try {
    QPDFPageObjectHelper page(file.pages[index]);
    PageCopy copy;
    {
      Pl_String pipe("page content", nullptr, copy.content);
      page.pipeContents(&pipe);
    }
    Copier copier;
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (resources.isDictionary()) {
      copier.write(resources, copy.resources, 0);
    } else {
      copy.resources.text = "<<>>";
    }
    QPDFObjectHandle group = page.getObjectHandle().getKey("/Group");
    if (group.isDictionary()) {
      copy.group.emplace();
      copier.write(group, *copy.group, 0);
    }
    copier.drain(copy.objects);
    return copy;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace lanyx_pdf_reader::detail
