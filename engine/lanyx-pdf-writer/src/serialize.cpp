// Serialisation: streams are compressed on the thread pool (each on its
// own, so the bytes do not depend on scheduling), small objects are packed
// into object streams behind a cross-reference stream from PDF 1.5 on, and
// a classic cross-reference table is written for PDF 1.4 and pretty output.

#include <tbb/parallel_for.h>

#include <cstring>

#include "state.hpp"
#include "syntax.hpp"
#include "writer_parts.hpp"

namespace lanyx_pdf_writer {

namespace {

bool is_binary(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')) return true;
  }
  return false;
}

std::string hex_encode(std::string_view s) {
  static const char* h = "0123456789ABCDEF";
  std::string o;
  o.reserve(s.size() * 2 + s.size() / 32 + 2);
  size_t col = 0;
  for (unsigned char c : s) {
    o += h[c >> 4];
    o += h[c & 15];
    if (++col == 40) {
      o += '\n';
      col = 0;
    }
  }
  o += '>';
  return o;
}

// The stream dictionary: the body's entries (written without the closing
// brackets), then filter and length.
std::string stream_dict(const Obj& o, const std::string& filter, size_t len) {
  std::string b = o.body;
  if (!filter.empty()) b += " /Filter " + filter;
  b += " /Length " + std::to_string(len) + ">>";
  return b;
}

std::string pretty_body(const std::string& body) {
  // Each key of the outermost dictionary on its own indented line.
  std::string o;
  int depth = 0, bracket = 0;
  bool in_string = false, expect_key = true, in_token = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (in_string) {
      o += c;
      if (c == '\\' && i + 1 < body.size())
        o += body[++i];
      else if (c == ')')
        in_string = false;
      continue;
    }
    bool top = depth == 1 && bracket == 0;
    if (c == '<' && i + 1 < body.size() && body[i + 1] == '<') {
      if (top) expect_key = true;
      ++depth;
      o += "<<";
      ++i;
      in_token = false;
      continue;
    }
    if (c == '>' && i + 1 < body.size() && body[i + 1] == '>') {
      --depth;
      if (depth == 0) o += '\n';
      o += ">>";
      ++i;
      in_token = false;
      continue;
    }
    if (c == '[') ++bracket;
    if (c == ']') --bracket;
    if (c == ' ') {
      in_token = false;
      o += c;
      continue;
    }
    if (top && !in_token) {
      if (c == '/') {
        if (expect_key) {
          while (!o.empty() && o.back() == ' ') o.pop_back();
          o += "\n  ";
          expect_key = false;
        } else {
          expect_key = true;
        }
      } else {
        expect_key = true;
      }
      in_token = true;
    }
    if (c == '(') in_string = true;
    o += c;
  }
  return o;
}

unsigned __int128 file_hash(std::string_view s) {
  uint64_t a = 1469598103934665603ull, b = 0x9E3779B97F4A7C15ull;
  for (unsigned char c : s) {
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull;
  }
  return (static_cast<unsigned __int128>(a) << 64) | b;
}

// The file's bytes, appended in place: they are what the caller gets, so a
// long document's file is never copied whole at the end.
class Output {
 public:
  void reserve(size_t n) { bytes_.reserve(n); }
  size_t size() const { return bytes_.size(); }
  Output& operator+=(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  Output& operator+=(char c) {
    bytes_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Frees a string's storage, not only its contents.
void release(std::string& s) { std::string().swap(s); }

}  // namespace

lanyx_base::Result<std::vector<uint8_t>, FinishError> serialize(DocState& d, int info) {
  const Settings& st = d.settings;
  bool pretty = st.pretty;
  bool classic = pretty || st.standards.version == PdfVersion::Pdf14;
  size_t n = d.objs.size();

  // Compress and encode every stream; each object is handled on its own.
  d.compressing.wait();
  std::vector<std::string> stream_data(n), filters(n);
  tbb::parallel_for(size_t(0), n, [&](size_t i) {
    if (!d.objs[i].stream) return;
    StreamPart& o = *d.objs[i].stream;
    std::string filter = o.filter;
    std::string data;
    if (o.deflated) {
      data = std::move(*o.deflated);
      filter = "/FlateDecode";
    } else if (o.compress && filter.empty()) {
      data = deflate(o.data);
      filter = "/FlateDecode";
    } else {
      data = std::move(o.data);
    }
    if (st.ascii_compatible && !o.raw && is_binary(data)) {
      data = hex_encode(data);
      filter = filter.empty() ? "/ASCIIHexDecode" : "[/ASCIIHexDecode " + filter + "]";
    }
    stream_data[i] = std::move(data);
    filters[i] = std::move(filter);
  });

  // Small objects go into object streams of up to 100 objects each,
  // compressed in parallel. Each object is in one stream only, so the
  // threads free their syntax apart.
  std::vector<size_t> small;
  for (size_t i = 0; i < n; ++i) {
    if (!classic && !d.objs[i].stream) small.push_back(i);
  }
  struct Packed {
    size_t first = 0;  // the header's length, where the objects start
    std::string data;
  };
  size_t groups = (small.size() + 99) / 100;
  std::vector<Packed> packs(groups);
  int next_id = static_cast<int>(n) + 1;
  std::vector<int> pack_ids(groups);
  for (size_t g = 0; g < groups; ++g) pack_ids[g] = next_id++;
  tbb::parallel_for(size_t(0), groups, [&](size_t g) {
    Packed& p = packs[g];
    std::string header, body;
    size_t end = std::min(small.size(), (g + 1) * 100);
    for (size_t k = g * 100; k < end; ++k) {
      size_t i = small[k];
      header += std::to_string(i + 1) + ' ' + std::to_string(body.size()) + ' ';
      body += d.objs[i].body;
      body += '\n';
      release(d.objs[i].body);
    }
    p.first = header.size();
    header += body;
    release(body);
    p.data = deflate(header);
  });

  // Each object's syntax is freed once it is in the file, and the file's
  // room is taken at once from what goes into it: what is freed makes room
  // for the file itself.
  size_t estimate = 256 + 20 * (n + groups + 2);
  for (size_t i = 0; i < n; ++i) {
    const Obj& o = d.objs[i];
    estimate += (pretty ? 2 : 1) * o.body.size() + (o.stream ? stream_data[i].size() + filters[i].size() + 64 : 0) + 32;
  }
  for (const Packed& p : packs) estimate += p.data.size() + 128;
  Output out;
  out.reserve(estimate);
  out += "%PDF-";
  out += version_number(st.standards.version);
  out += "\n%\x80\x80\x80\x80\n";
  std::vector<uint64_t> offsets(n + 1, 0);
  // For objects in object streams: (stream object id, index).
  std::vector<std::pair<int, int>> packed(n + 1, {0, 0});

  for (size_t i = 0; i < n; ++i) {
    Obj& o = d.objs[i];
    if (!classic && !o.stream) continue;
    offsets[i + 1] = out.size();
    out += std::to_string(i + 1) + " 0 obj\n";
    if (o.stream) {
      std::string dict = stream_dict(o, filters[i], stream_data[i].size());
      out += pretty ? pretty_body(dict) : dict;
      out += "\nstream\n";
      out += stream_data[i];
      out += "\nendstream";
      release(stream_data[i]);
    } else {
      out += pretty ? pretty_body(o.body) : o.body;
    }
    release(o.body);
    out += "\nendobj\n";
  }

  for (size_t g = 0; g < groups; ++g) {
    size_t end = std::min(small.size(), (g + 1) * 100);
    for (size_t k = g * 100; k < end; ++k) {
      packed[small[k] + 1] = {pack_ids[g], static_cast<int>(k - g * 100)};
    }
    offsets.push_back(out.size());
    Packed& p = packs[g];
    out += std::to_string(pack_ids[g]) + " 0 obj\n<</Type /ObjStm /N " +
           std::to_string(end - g * 100) + " /First " + std::to_string(p.first) +
           " /Filter /FlateDecode /Length " + std::to_string(p.data.size()) + ">>\nstream\n";
    out += p.data;
    out += "\nendstream\nendobj\n";
    release(p.data);
  }

  // The file identifier: from the document identifier, else the content.
  unsigned __int128 h =
      d.metadata.document_id ? file_hash(*d.metadata.document_id) : file_hash(out.view());
  std::string idbytes(16, '\0');
  for (int i = 0; i < 16; ++i)
    idbytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint8_t>(h >> (8 * i)));
  std::string id;
  syn::hex(id, idbytes);
  std::string trailer_keys =
      "/Root 1 0 R /Info " + std::to_string(info) + " 0 R /ID [" + id + ' ' + id + "]";

  if (classic) {
    uint64_t xref = out.size();
    out += "xref\n0 " + std::to_string(n + 1) + "\n0000000000 65535 f \n";
    char buf[32];
    for (size_t i = 1; i <= n; ++i) {
      std::snprintf(buf, sizeof buf, "%010llu 00000 n \n",
                    static_cast<unsigned long long>(offsets[i]));
      out += buf;
    }
    out += "trailer\n<</Size " + std::to_string(n + 1) + ' ' + trailer_keys + ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  } else {
    int xref_id = next_id++;
    uint64_t xref_off = out.size();
    std::string rows;
    auto row = [&](uint8_t type, uint32_t a, uint16_t b) {
      rows += static_cast<char>(type);
      for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>((a >> s) & 0xFF);
      rows += static_cast<char>(b >> 8);
      rows += static_cast<char>(b & 0xFF);
    };
    row(0, 0, 65535);
    for (size_t i = 1; i <= n; ++i) {
      if (packed[i].first)
        row(2, static_cast<uint32_t>(packed[i].first), static_cast<uint16_t>(packed[i].second));
      else
        row(1, static_cast<uint32_t>(offsets[i]), 0);
    }
    for (size_t g = 0; g < groups; ++g) row(1, static_cast<uint32_t>(offsets[n + 1 + g]), 0);
    row(1, static_cast<uint32_t>(xref_off), 0);
    std::string z = deflate(rows);
    out += std::to_string(xref_id) + " 0 obj\n<</Type /XRef /Size " + std::to_string(xref_id + 1) +
           " /W [1 4 2] " + trailer_keys + " /Filter /FlateDecode /Length " +
           std::to_string(z.size()) + ">>\nstream\n";
    out += z;
    out += "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_off) + "\n%%EOF\n";
  }
  return out.take();
}

}  // namespace lanyx_pdf_writer
