/*
 * Turns a tree of Node values into property list bytes, binary or XML. The small builder functions
 * set the kind and the one field that goes with it; the writers switch on the kind and read that
 * field. BinaryWriter appends objects depth first, records where each starts, and closes with the
 * offset table and trailer. xml_node walks the same tree recursively and appends text. Strings are
 * taken to be UTF-8.
 */
#include "cv_testkit/plist_bytes.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "cv_core/base64.hpp"
#include "cv_core/instant.hpp"
#include "lanyx_base/number_text.hpp"

namespace cv_testkit::plist {

Node str(std::string s) {
  Node n;
  n.kind = Node::Kind::String;
  n.string = std::move(s);
  return n;
}
Node integer(__int128 v) {
  Node n;
  n.kind = Node::Kind::Integer;
  n.integer = v;
  return n;
}
Node real(double v) {
  Node n;
  n.kind = Node::Kind::Real;
  n.real = v;
  return n;
}
Node date(double seconds) {
  Node n;
  n.kind = Node::Kind::Date;
  // Shares the real field with Real; the seconds count from the Apple epoch, which the XML writer
  // adds back.
  n.real = seconds;
  return n;
}
Node data(std::vector<uint8_t> bytes) {
  Node n;
  n.kind = Node::Kind::Data;
  n.data = std::move(bytes);
  return n;
}
Node boolean(bool b) {
  Node n;
  n.kind = Node::Kind::Bool;
  n.boolean = b;
  return n;
}
Node uid(uint64_t v) {
  Node n;
  n.kind = Node::Kind::Uid;
  n.integer = v;
  return n;
}
Node array(std::vector<Node> items) {
  Node n;
  n.kind = Node::Kind::Array;
  n.array = std::move(items);
  return n;
}
Node dict(std::vector<Node::Entry> entries) {
  Node n;
  n.kind = Node::Kind::Dict;
  n.dict = std::move(entries);
  return n;
}

namespace {

// Appends the low n bytes of v, highest first: 0x1234 with n = 2 gives 12 34.
void put_be(std::vector<uint8_t>& out, uint64_t v, size_t n) {
  for (size_t i = n; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Decodes without checking the input. A sequence cut off at the end of the string is decoded from
// the bytes that are there.
std::vector<uint16_t> utf16(const std::string& s) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F;
      len = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F;
      len = 3;
    } else {
      cp = b & 0x07;
      len = 4;
    }
    for (size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      // Split into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
  return out;
}

class BinaryWriter {
 public:
  // offsets_ is not cleared here, so a writer serves one call.
  std::vector<uint8_t> write(const Node& root) {
    out_ = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    uint32_t top = object(root);
    // The table starts where the last object ends, so this has to be read after object returns and
    // before the offsets go out.
    uint64_t table = out_.size();
    for (uint64_t off : offsets_) put_be(out_, off, 8);
    // The trailer is 32 bytes: six zeros, two sizes and three 8-byte numbers. The sizes must agree
    // with the offsets written above and with patch.
    for (int i = 0; i < 6; ++i) out_.push_back(0);
    out_.push_back(8);  // offset size
    out_.push_back(4);  // reference size
    put_be(out_, offsets_.size(), 8);
    put_be(out_, top, 8);
    put_be(out_, table, 8);
    return out_;
  }

 private:
  void length_marker(uint8_t type, uint64_t len) {
    // A length of 15 already needs the long form, because 0x0F in the low half announces a
    // separate integer. Three ASCII characters give 53; twenty give 5F 13 and an 8-byte 20.
    if (len < 15) {
      out_.push_back(static_cast<uint8_t>(type << 4 | len));
    } else {
      out_.push_back(static_cast<uint8_t>(type << 4 | 0x0F));
      out_.push_back(0x13);
      put_be(out_, len, 8);
    }
  }

  // Children are written after their container's reference list, so the
  // reference list is patched once their numbers are known.
  uint32_t object(const Node& n) {
    // The number is taken and the offset recorded before any byte or child is written, so the root
    // is object 0 and numbers match positions in offsets_.
    uint32_t ref = static_cast<uint32_t>(offsets_.size());
    offsets_.push_back(out_.size());
    switch (n.kind) {
      case Node::Kind::Bool:
        out_.push_back(n.boolean ? 0x09 : 0x08);
        break;
      case Node::Kind::Integer: {
        __int128 v = n.integer;
        // The 1-, 2- and 4-byte forms are unsigned, so 200 is 10 C8, while a negative number goes
        // to the 8-byte form: -1 is 13 and eight FF bytes.
        if (v >= 0 && v < 256) {
          out_.push_back(0x10);
          put_be(out_, static_cast<uint64_t>(v), 1);
        } else if (v >= 0 && v < 65536) {
          out_.push_back(0x11);
          put_be(out_, static_cast<uint64_t>(v), 2);
        } else if (v >= 0 && v < (static_cast<__int128>(1) << 32)) {
          out_.push_back(0x12);
          put_be(out_, static_cast<uint64_t>(v), 4);
        } else if (v >= std::numeric_limits<int64_t>::min() &&
                   v <= std::numeric_limits<int64_t>::max()) {
          out_.push_back(0x13);
          put_be(out_, static_cast<uint64_t>(static_cast<int64_t>(v)), 8);
        } else {
          // Reached from 2^63 upwards or below the int64_t minimum; 16 bytes, high half first.
          auto u = static_cast<unsigned __int128>(v);
          out_.push_back(0x14);
          put_be(out_, static_cast<uint64_t>(u >> 64), 8);
          put_be(out_, static_cast<uint64_t>(u), 8);
        }
        break;
      }
      case Node::Kind::Real:
      case Node::Kind::Date: {
        uint64_t bits;
        std::memcpy(&bits, &n.real, 8);
        out_.push_back(n.kind == Node::Kind::Real ? 0x23 : 0x33);
        put_be(out_, bits, 8);
        break;
      }
      case Node::Kind::Data:
        length_marker(0x4, n.data.size());
        out_.insert(out_.end(), n.data.begin(), n.data.end());
        break;
      case Node::Kind::String: {
        bool ascii = true;
        // One character outside ASCII switches the whole string to UTF-16, and its length is then
        // counted in units, not bytes.
        for (char c : n.string) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
          length_marker(0x5, n.string.size());
          out_.insert(out_.end(), n.string.begin(), n.string.end());
        } else {
          auto units = utf16(n.string);
          length_marker(0x6, units.size());
          for (uint16_t u : units) put_be(out_, u, 2);
        }
        break;
      }
      case Node::Kind::Uid:
        // The low half is the byte count less one, so 7 goes with the eight bytes below.
        out_.push_back(0x87);
        put_be(out_, static_cast<uint64_t>(n.integer), 8);
        break;
      case Node::Kind::Array: {
        length_marker(0xA, n.array.size());
        // An index, not an iterator, because the recursive calls grow out_ and may move it.
        size_t refs_at = out_.size();
        out_.resize(out_.size() + 4 * n.array.size());
        for (size_t i = 0; i < n.array.size(); ++i) patch(refs_at + 4 * i, object(n.array[i]));
        break;
      }
      case Node::Kind::Dict: {
        length_marker(0xD, n.dict.size());
        size_t refs_at = out_.size();
        size_t count = n.dict.size();
        // The key references come before the value references: with two entries the keys go to
        // offsets 0 and 4 and the values to 8 and 12. The objects themselves alternate key and
        // value.
        out_.resize(out_.size() + 8 * count);
        for (size_t i = 0; i < count; ++i) {
          patch(refs_at + 4 * i, object(str(n.dict[i].key)));
          patch(refs_at + 4 * (count + i), object(n.dict[i].value));
        }
        break;
      }
    }
    return ref;
  }

  void patch(size_t at, uint32_t ref) {
    for (size_t i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(ref >> (8 * (3 - i)));
  }

  std::vector<uint8_t> out_;
  std::vector<uint64_t> offsets_;
};

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string int128_text(__int128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  // Negating v + 1 avoids overflow at the lowest value, whose magnitude does not fit: -5 becomes
  // 4, then 5.
  auto u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  std::string digits;
  while (u) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return neg ? "-" + digits : digits;
}

void xml_node(std::string& out, const Node& n) {
  switch (n.kind) {
    case Node::Kind::Bool:
      out += n.boolean ? "<true/>" : "<false/>";
      break;
    // A Uid comes out as a plain integer, so XML output does not tell the two apart.
    case Node::Kind::Integer:
    case Node::Kind::Uid:
      out += "<integer>" + int128_text(n.integer) + "</integer>";
      break;
    case Node::Kind::Real: {
      out += "<real>" + lanyx_base::format_double(n.real) + "</real>";
      break;
    }
    case Node::Kind::Date: {
      // The cast drops the fraction, so 1.9 seconds count as 1.
      auto at = cv_core::UtcInstant::from_unix(cv_core::kAppleEpochUnixSeconds +
                                               static_cast<int64_t>(n.real));
      if (!at) throw std::invalid_argument("date out of range");
      out += "<date>" + at->rfc3339(cv_core::UtcInstant::Fraction::None) + "</date>";
      break;
    }
    case Node::Kind::Data:
      out += "<data>" + cv_core::base64(n.data) + "</data>";
      break;
    case Node::Kind::String:
      out += "<string>" + escape(n.string) + "</string>";
      break;
    case Node::Kind::Array:
      out += "<array>\n";
      for (const auto& el : n.array) {
        xml_node(out, el);
        out += "\n";
      }
      out += "</array>";
      break;
    case Node::Kind::Dict:
      out += "<dict>\n";
      for (const auto& [k, v] : n.dict) {
        out += "<key>" + escape(k) + "</key>";
        xml_node(out, v);
        out += "\n";
      }
      out += "</dict>";
      break;
  }
}

}  // namespace

std::vector<uint8_t> binary(const Node& root) { return BinaryWriter().write(root); }

std::string xml(const Node& root) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  xml_node(out, root);
  out += "\n</plist>\n";
  return out;
}

std::vector<uint8_t> xml_bytes(const Node& root) {
  std::string s = xml(root);
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace cv_testkit::plist
