/*
 * Turns the bytes of a property list, binary or XML, into a tree of Value. `parse` looks at the
 * first eight bytes: the binary signature leads to BinaryReader, anything else to libxml2 and then
 * XmlReader. Both readers descend recursively under the same limits on depth and on the number of
 * values, and the first problem ends the read with a text instead of a partial tree. The finished
 * tree owns its strings and data, so neither the input nor the XML document has to outlive the
 * call.
 */
#include "plist.hpp"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "cv_core/instant.hpp"
#include "lanyx_base/number_text.hpp"
#include "cv_core/utf8.hpp"

namespace cv_messages::plist {

// Searches in stored order. Both readers keep repeated keys, so the first of them is found. The
// pointer leads into this value's own `dict` and lasts only as long as that is left unchanged.
const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : dict)
    if (k == key) return &v;
  return nullptr;
}

namespace {

using Failure = cv_core::Unexpected<std::string>;
Failure failure(std::string text) { return Failure{std::move(text)}; }

// Each continuation byte carries six bits: 0x20AC becomes E2 82 AC. Surrogates are not caught
// here; utf16be replaces unpaired ones before it calls this.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ---------------------------------------------------------------- binary

class BinaryReader {
 public:
  // Keeps only a view, so the bytes must stay alive until `read` returns.
  explicit BinaryReader(std::span<const uint8_t> bytes) : b_(bytes) {}

  cv_core::Result<Value, std::string> read() {
    // Header, objects, offset table, then a 32-byte trailer.
    if (b_.size() < 8 + 1 + 32) return failure("binary property list is too short");
    const size_t trailer = b_.size() - 32;
    // The size check above makes these reads possible: the last field starts at trailer + 24 and
    // its 8 bytes end exactly at the end of the data.
    offset_size_ = b_[trailer + 6];
    ref_size_ = b_[trailer + 7];
    num_objects_ = be(trailer + 8, 8);
    uint64_t top = be(trailer + 16, 8);
    table_offset_ = be(trailer + 24, 8);
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8)
      return failure("binary property list trailer has a bad integer size");
    if (num_objects_ == 0 || top >= num_objects_)
      return failure("binary property list trailer has a bad object count");
    // Divides instead of multiplying, so a huge object count cannot overflow: with 100 bytes
    // between table and trailer and 2-byte offsets, at most 50 objects pass. This also bounds the
    // size of in_progress_ by the size of the input.
    if (table_offset_ < 8 || table_offset_ >= trailer ||
        num_objects_ > (trailer - table_offset_) / offset_size_)
      return failure("binary property list offset table lies outside the data");
    in_progress_.assign(num_objects_, false);
    return object(top, 0);
  }

 private:
  // Reads n bytes, most significant first: 01 2C gives 300. The caller must have checked that they
  // lie inside the data, and n may be at most 8, or the leading bytes would be shifted out.
  uint64_t be(size_t at, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | b_[at + i];
    return v;
  }

  // The reference is checked before the table is read, since `read` has only shown that
  // num_objects_ entries fit there.
  cv_core::Result<uint64_t, std::string> object_offset(uint64_t ref) const {
    if (ref >= num_objects_) return failure(fmt::format("object reference {} out of range", ref));
    uint64_t off = be(static_cast<size_t>(table_offset_ + ref * offset_size_), offset_size_);
    // An object must start after the 8-byte header and before the offset table, which also
    // guarantees that its marker byte can be read.
    if (off < 8 || off >= table_offset_)
      return failure(fmt::format("object {} has an offset outside the data", ref));
    return off;
  }

  // Bytes [at, at + n) must lie before the offset table.
  bool fits(uint64_t at, uint64_t n) const {
    // Subtracts rather than adding at + n, which could wrap around for a huge n. The first test
    // keeps the subtraction from going below zero.
    return at <= table_offset_ && n <= table_offset_ - at;
  }

  // The length of a container or string: the marker's low nibble, or an
  // integer object that follows when the nibble is 0xF.
  cv_core::Result<uint64_t, std::string> length(uint8_t info, uint64_t& at) const {
    // A length stored separately also moves `at` past it. In 5F 10 14 the nibble is F, the 10
    // announces a one-byte integer and 14 is the length 20; `at` then moves on by two, to the
    // first character.
    if (info != 0x0F) return uint64_t{info};
    if (!fits(at, 1)) return failure("truncated length");
    uint8_t marker = b_[at];
    // Only integers of 1, 2, 4 or 8 bytes are accepted as a length, so the result fits 64 bits.
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return failure("bad length marker");
    uint64_t n = uint64_t{1} << (marker & 0x0F);
    if (!fits(at + 1, n)) return failure("truncated length");
    uint64_t len = be(static_cast<size_t>(at + 1), static_cast<size_t>(n));
    at += 1 + n;
    return len;
  }

  // Reads one object and everything it refers to. values_ counts visits, not distinct objects: an
  // object shared by many containers is copied and counted each time, which stops a small input
  // from unfolding into an enormous tree.
  cv_core::Result<Value, std::string> object(uint64_t ref, size_t depth) {
    if (depth > kMaxDepth) return failure("property list nests too deeply");
    if (++values_ > kMaxValues) return failure("property list holds too many values");
    auto off = object_offset(ref);
    if (!off.ok()) return failure(off.error());
    uint64_t at = *off;
    const uint8_t marker = b_[at];
    const uint8_t type = marker >> 4, info = marker & 0x0F;
    ++at;
    Value v;
    switch (type) {
      case 0x0:
        // 0x08 is false and 0x09 is true. The other markers of this group, null among them, are
        // refused.
        if (info == 0x8 || info == 0x9) {
          v.kind = Value::Kind::Bool;
          v.boolean = info == 0x9;
          return v;
        }
        return failure(fmt::format("unsupported marker 0x{:02x}", marker));
      case 0x1: {
        if (info > 4) return failure("bad integer size");
        uint64_t n = uint64_t{1} << info;
        if (!fits(at, n)) return failure("truncated integer");
        v.kind = Value::Kind::Integer;
        // Integers of up to four bytes are unsigned and those of eight bytes are signed: 10 FF is
        // 255, while 13 followed by eight FF bytes is -1.
        if (n <= 4) {
          v.integer = static_cast<__int128>(be(static_cast<size_t>(at), static_cast<size_t>(n)));
        } else if (n == 8) {
          v.integer = static_cast<int64_t>(be(static_cast<size_t>(at), 8));
        } else {
          // The high half comes first. The two are joined unsigned, so that the shift is well
          // defined, and only then read as a signed value.
          unsigned __int128 u =
              (static_cast<unsigned __int128>(be(static_cast<size_t>(at), 8)) << 64) |
              be(static_cast<size_t>(at + 8), 8);
          v.integer = static_cast<__int128>(u);
        }
        return v;
      }
      case 0x2: {
        if (info != 2 && info != 3) return failure("bad real size");
        uint64_t n = uint64_t{1} << info;
        if (!fits(at, n)) return failure("truncated real");
        v.kind = Value::Kind::Real;
        v.real = n == 4 ? static_cast<double>(to_float(be(static_cast<size_t>(at), 4)))
                        : to_double(be(static_cast<size_t>(at), 8));
        return v;
      }
      case 0x3:
        if (info != 3) return failure("bad date marker");
        if (!fits(at, 8)) return failure("truncated date");
        v.kind = Value::Kind::Date;
        // A binary date is a double that counts seconds from the start of 2001, the same scale
        // that parse_date produces for XML.
        v.real = to_double(be(static_cast<size_t>(at), 8));
        return v;
      case 0x4: {
        auto len = length(info, at);
        if (!len.ok()) return failure(len.error());
        if (!fits(at, *len)) return failure("truncated data");
        v.kind = Value::Kind::Data;
        v.data.assign(b_.begin() + static_cast<ptrdiff_t>(at),
                      b_.begin() + static_cast<ptrdiff_t>(at + *len));
        return v;
      }
      case 0x5: {
        auto len = length(info, at);
        if (!len.ok()) return failure(len.error());
        if (!fits(at, *len)) return failure("truncated string");
        v.kind = Value::Kind::String;
        v.string = cv_core::utf8::lossy(std::string_view(
            reinterpret_cast<const char*>(b_.data() + at), static_cast<size_t>(*len)));
        return v;
      }
      case 0x6: {
        auto len = length(info, at);
        if (!len.ok()) return failure(len.error());
        // The length counts 16-bit units, not bytes. Comparing it with half the table offset first
        // keeps *len * 2 from overflowing.
        if (*len > table_offset_ / 2 || !fits(at, *len * 2)) return failure("truncated string");
        v.kind = Value::Kind::String;
        v.string = utf16be(at, static_cast<size_t>(*len));
        return v;
      }
      case 0x8: {
        // The nibble holds the size less one: 80 is followed by one byte, 81 by two.
        uint64_t n = uint64_t{info} + 1;
        if (n > 8 || !fits(at, n)) return failure("bad UID");
        v.kind = Value::Kind::Uid;
        v.integer = static_cast<__int128>(be(static_cast<size_t>(at), static_cast<size_t>(n)));
        return v;
      }
      case 0xA:
      case 0xC:
      case 0xD: {
        auto len = length(info, at);
        if (!len.ok()) return failure(len.error());
        const uint64_t refs = type == 0xD ? 2 : 1;
        // The first comparison limits the length to less than the input size, so the product after
        // it, at most 16 times as large, cannot overflow.
        if (*len > table_offset_ || !fits(at, *len * refs * ref_size_))
          return failure("truncated container");
        // The flag is set only while an object is being read further up the current path. An
        // object that two containers share is therefore accepted, while one that reaches itself is
        // refused before the recursion repeats.
        if (in_progress_[ref]) return failure("property list refers to itself");
        in_progress_[ref] = true;
        if (type == 0xD) {
          v.kind = Value::Kind::Dict;
          for (uint64_t i = 0; i < *len; ++i) {
            // All key references come first, then all value references. With 3 entries and 1-byte
            // references, the keys are at `at` + 0 to 2 and the values at `at` + 3 to 5.
            uint64_t kref = be(static_cast<size_t>(at + i * ref_size_), ref_size_);
            uint64_t vref = be(static_cast<size_t>(at + (*len + i) * ref_size_), ref_size_);
            auto key = object(kref, depth + 1);
            if (!key.ok()) return failure(key.error());
            if (key->kind != Value::Kind::String) return failure("dictionary key is not a string");
            auto val = object(vref, depth + 1);
            if (!val.ok()) return failure(val.error());
            v.dict.push_back({std::move(key->string), std::move(*val)});
          }
        } else {
          v.kind = Value::Kind::Array;
          for (uint64_t i = 0; i < *len; ++i) {
            auto el = object(be(static_cast<size_t>(at + i * ref_size_), ref_size_), depth + 1);
            if (!el.ok()) return failure(el.error());
            v.array.push_back(std::move(*el));
          }
        }
        // Without this, a second reference to the same container would be taken for a cycle. The
        // failure returns can leave the flag set, because they end the whole read.
        in_progress_[ref] = false;
        return v;
      }
      default:
        return failure(fmt::format("unsupported marker 0x{:02x}", marker));
    }
  }

  // Copies the bit pattern instead of converting the number; `be` has already put the bytes into
  // the machine's order.
  static double to_double(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  static float to_float(uint64_t bits) {
    uint32_t b32 = static_cast<uint32_t>(bits);
    float f;
    std::memcpy(&f, &b32, sizeof f);
    return f;
  }

  std::string utf16be(uint64_t at, size_t units) const {
    std::string out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
      uint32_t u = static_cast<uint32_t>(be(static_cast<size_t>(at + 2 * i), 2));
      // A high surrogate joins with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The extra ++i skips the low half. At the end of the string, or before any
      // other unit, the surrogate stays unpaired.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
        uint32_t lo = static_cast<uint32_t>(be(static_cast<size_t>(at + 2 * (i + 1)), 2));
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
          ++i;
          continue;
        }
      }
      if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // unpaired surrogate
      append_utf8(out, u);
    }
    return out;
  }

  std::span<const uint8_t> b_;
  size_t offset_size_ = 0, ref_size_ = 0;
  uint64_t num_objects_ = 0, table_offset_ = 0;
  size_t values_ = 0;
  std::vector<bool> in_progress_;
};

// ---------------------------------------------------------------- XML

extern "C" void ignore_generic_error(void*, const char*, ...) {}

// Lets unique_ptr free the libxml2 tree, whichever way parse_xml returns.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// A view into the node, valid only while the document exists.
std::string_view name_of(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// Indentation, comments and processing instructions may stand between elements. A CDATA section is
// never ignorable, even if it is blank.
bool ignorable(const xmlNode* n) {
  if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) return true;
  if (n->type == XML_TEXT_NODE) {
    for (const xmlChar* c = n->content; c && *c; ++c)
      if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    return true;
  }
  return false;
}

// A comment or a CDATA section splits text into several nodes, which are joined here. As parse_xml
// does not ask for entity substitution, a reference to an entity can show up as a node of its own,
// and it is refused rather than dropped from the text.
cv_core::Result<std::string, std::string> text_of(const xmlNode* n) {
  std::string out;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ENTITY_REF_NODE) {
      return failure("entity references are not supported");
    } else if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE) {
      continue;
    } else {
      return failure(fmt::format("unexpected element inside <{}>", name_of(n)));
    }
  }
  return out;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Collects the magnitude unsigned and applies the sign at the end. Takes an optional sign, then
// decimal digits or "0x" with hexadecimal ones.
bool parse_int128(std::string_view s, __int128& out) {
  s = trim_ascii(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  // "0x" with nothing after it is not taken as a prefix; it is read as decimal and fails at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  unsigned __int128 acc = 0;
  // 2^127 is the magnitude of the smallest value and one more than the largest. The loop therefore
  // lets it pass, and the sign decides below.
  const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 127);
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    // Tests before multiplying, so acc * base + d never exceeds the limit.
    if (acc > (limit - d) / base) return false;
    acc = acc * base + d;
  }
  if (neg) {
    // 2^127 does not exist as a positive __int128 that could be negated, so the minimum is given
    // directly.
    out = acc == limit ? std::numeric_limits<__int128>::min() : -static_cast<__int128>(acc);
  } else {
    if (acc == limit) return false;
    out = static_cast<__int128>(acc);
  }
  return true;
}

bool parse_real(std::string_view s, double& out) {
  // Locale-free: the window shell runs under the user's locale.
  auto v = lanyx_base::parse_double(trim_ascii(s));
  if (v) out = *v;
  return v.has_value();
}

// "YYYY-MM-DDTHH:MM:SSZ", the form property lists write.
bool parse_date(std::string_view s, double& seconds_since_2001) {
  s = trim_ascii(s);
  auto num = [&](size_t at, size_t len, int& v) {
    if (at + len > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  // The length and the separators are checked first; the fixed positions read below then exist.
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z')
    return false;
  if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
      !num(17, 2, se))
    return false;
  // Second 60 is accepted for a leap second and counts as the first second of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return false;
  int64_t days = cv_core::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  int64_t unix = days * 86400 + h * 3600 + mi * 60 + se;
  // Moves the zero point from 1970 to 2001: "2001-01-02T00:00:00Z" gives 86400.
  seconds_since_2001 = static_cast<double>(unix - cv_core::kAppleEpochUnixSeconds);
  return true;
}

// Gathers six bits per character and writes a byte whenever eight are there: "TWFu" is 19, 22, 5,
// 46 and gives 4D 61 6E. Whitespace is skipped, since the data is usually wrapped over lines, and
// bits left over at the end are dropped.
bool parse_base64(std::string_view s, std::vector<uint8_t>& out) {
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=') {
      padding = true;
      continue;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      continue;
    else
      return false;
    // After the first "=" only further padding and whitespace may follow.
    if (padding) return false;
    // Bits already written stay in `acc` until they are shifted out at the top. At most 12 are
    // still pending at any time, so 32 bits are enough.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return true;
}

class XmlReader {
 public:
  // Mirrors BinaryReader::object for elements. values_ runs on across calls, so a reader serves
  // one document.
  cv_core::Result<Value, std::string> value(const xmlNode* n, size_t depth) {
    if (depth > kMaxDepth) return failure("property list nests too deeply");
    if (++values_ > kMaxValues) return failure("property list holds too many values");
    std::string_view name = name_of(n);
    Value v;
    if (name == "dict") {
      v.kind = Value::Kind::Dict;
      const xmlNode* c = n->children;
      // Expects a key and a value in turn, with ignorable nodes allowed before either. Running out
      // of nodes ends the dictionary only where a key could stand; after a key it is a failure.
      for (;;) {
        while (c && ignorable(c)) c = c->next;
        if (!c) break;
        if (c->type != XML_ELEMENT_NODE || name_of(c) != "key")
          return failure("dictionary entry without a <key>");
        auto key = text_of(c);
        if (!key.ok()) return failure(key.error());
        c = c->next;
        while (c && ignorable(c)) c = c->next;
        if (!c || c->type != XML_ELEMENT_NODE) return failure("dictionary key without a value");
        auto val = value(c, depth + 1);
        if (!val.ok()) return failure(val.error());
        v.dict.push_back({std::move(*key), std::move(*val)});
        c = c->next;
      }
      return v;
    }
    if (name == "array") {
      v.kind = Value::Kind::Array;
      for (const xmlNode* c = n->children; c; c = c->next) {
        if (ignorable(c)) continue;
        if (c->type != XML_ELEMENT_NODE) return failure("unexpected text inside <array>");
        auto el = value(c, depth + 1);
        if (!el.ok()) return failure(el.error());
        v.array.push_back(std::move(*el));
      }
      return v;
    }
    // These two are decided by the element name alone, before any content is read.
    if (name == "true" || name == "false") {
      v.kind = Value::Kind::Bool;
      v.boolean = name == "true";
      return v;
    }
    // The remaining kinds consist of text, so a nested element fails here, before the name is
    // looked at.
    auto text = text_of(n);
    if (!text.ok()) return failure(text.error());
    if (name == "string") {
      v.kind = Value::Kind::String;
      v.string = std::move(*text);
    } else if (name == "integer") {
      v.kind = Value::Kind::Integer;
      if (!parse_int128(*text, v.integer)) return failure("bad <integer> value");
    } else if (name == "real") {
      v.kind = Value::Kind::Real;
      if (!parse_real(*text, v.real)) return failure("bad <real> value");
    } else if (name == "date") {
      v.kind = Value::Kind::Date;
      if (!parse_date(*text, v.real)) return failure("bad <date> value");
    } else if (name == "data") {
      v.kind = Value::Kind::Data;
      if (!parse_base64(*text, v.data)) return failure("bad <data> value");
    } else {
      return failure(fmt::format("unknown element <{}>", name));
    }
    return v;
  }

 private:
  size_t values_ = 0;
};

cv_core::Result<Value, std::string> parse_xml(std::span<const uint8_t> bytes) {
  // xmlReadMemory takes the length as an int, so the cast below must not cut it off.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return failure("XML property list is too large");
  // The library's global set-up is not safe to race; do it once.
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  // Encoding problems are reported through the generic handler, which would
  // print them; the reader's own error text says what went wrong. The handler
  // is per thread, so only this parse is quietened.
  struct Quiet {
    // Member initialisers run before the constructor body, so the old handler is saved before it
    // is replaced. The destructor puts it back on each way out of the function.
    xmlGenericErrorFunc old_func = xmlGenericError;
    void* old_ctx = xmlGenericErrorContext;
    Quiet() { xmlSetGenericErrorFunc(nullptr, ignore_generic_error); }
    ~Quiet() { xmlSetGenericErrorFunc(old_ctx, old_func); }
  } quiet;
  // No network, no DTD loading, no entity substitution, no messages on stderr.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<int>(bytes.size()), nullptr,
                                                     nullptr, options));
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    // libxml2 ends its messages with a line break, which is trimmed. The text is copied because
    // the error record belongs to the library.
    std::string why = e && e->message ? std::string(trim_ascii(e->message)) : "not well-formed";
    return failure("not a property list: " + why);
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) return failure("not a property list: no root element");
  XmlReader reader;
  // A root that is not a plist element is read as the value itself.
  if (name_of(root) != "plist") return reader.value(root, 0);
  const xmlNode* only = nullptr;
  for (const xmlNode* c = root->children; c; c = c->next) {
    if (ignorable(c)) continue;
    if (c->type != XML_ELEMENT_NODE || only) return failure("<plist> must hold one value");
    only = c;
  }
  if (!only) return failure("<plist> holds no value");
  return reader.value(only, 0);
}

}  // namespace

cv_core::Result<Value, std::string> parse(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kMagic[8] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  // The signature includes the version digits "00". Input with other digits, or shorter than eight
  // bytes, goes to the XML parser, and the error then comes from there.
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic, 8) == 0)
    return BinaryReader(bytes).read();
  return parse_xml(bytes);
}

}  // namespace cv_messages::plist
