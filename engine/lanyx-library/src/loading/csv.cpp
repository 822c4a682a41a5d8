// CSV: our own RFC 4180 reader, since the errors name record numbers and the
// byte offset where each record starts.
#include "common.hpp"
#include "lanyx_library/foundations/str.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using lanyx_utils::Str;

// One instance serves a whole decode: next() clears the fields and refills them. start is the byte
// offset of the record's first character.
struct Record {
  std::vector<std::string> fields;
  size_t start = 0;
};

// Reads borrowed bytes, which must outlive the reader. Each call to next() resumes at pos_, just
// past the line end of the record before.
class Reader {
 public:
  Reader(std::span<const uint8_t> d, char delimiter) : d_(d), delim_(uint8_t(delimiter)) {}

  // The next record; false at the end of the data. Empty lines are skipped.
  bool next(Record& r) {
    while (pos_ < d_.size() && (d_[pos_] == '\n' || d_[pos_] == '\r')) ++pos_;
    if (pos_ >= d_.size()) return false;
    r.fields.clear();
    // Taken after the line ends are skipped, so that an error points at the record itself.
    r.start = pos_;
    std::string field;
    bool quoted = false;
    while (pos_ < d_.size()) {
      uint8_t c = d_[pos_];
      if (quoted) {
        ++pos_;
        if (c == '"') {
          // Inside quotes a doubled quote is one literal quote, so `"a""b"` yields `a"b`. A single
          // one ends quoted mode.
          if (pos_ < d_.size() && d_[pos_] == '"') {
            field += '"';
            ++pos_;
          } else {
            quoted = false;
          }
        } else {
          field += char(c);
        }
        continue;
      }
      if (c == delim_) {
        r.fields.push_back(std::move(field));
        // The moved-from string has an unspecified value, and the quote test below relies on an
        // empty field.
        field.clear();
        ++pos_;
        continue;
      }
      if (c == '\n' || c == '\r') {
        ++pos_;
        if (c == '\r' && pos_ < d_.size() && d_[pos_] == '\n') ++pos_;
        break;
      }
      // Opens quoted mode only at the start of a field; in `a"b` the quote is an ordinary
      // character.
      if (c == '"' && field.empty()) {
        quoted = true;
        ++pos_;
        continue;
      }
      field += char(c);
      ++pos_;
    }
    // No delimiter follows the last field, so it is stored here: `a,` gives two fields, the second
    // empty.
    r.fields.push_back(std::move(field));
    return true;
  }

 private:
  std::span<const uint8_t> d_;
  uint8_t delim_;
  size_t pos_ = 0;
};

LoadError csv_error(std::string detail, size_t record_start) {
  return {"failed to parse CSV (" + detail + ")", TextPos::range(record_start, record_start), {}};
}

bool all_utf8(const Record& r) {
  for (const auto& f : r.fields)
    if (!foundations::str::valid_utf8(f)) return false;
  return true;
}

}  // namespace

DecodeResult<Array> csv_decode(std::span<const uint8_t> data, CsvOptions options) {
  Reader reader(data, options.delimiter);
  Array rows;
  Record r;
  std::vector<Str> header;
  std::optional<size_t> width;
  size_t line = options.dictionary_rows ? 2 : 1;
  if (options.dictionary_rows) {
    // Data without any record gives an empty array, not an error.
    if (!reader.next(r)) return rows;
    if (!all_utf8(r)) return diag::fail(csv_error("file is not valid UTF-8", r.start));
    for (auto& f : r.fields) header.emplace_back(f);
    width = r.fields.size();
  }
  for (; reader.next(r); ++line) {
    if (!all_utf8(r)) return diag::fail(csv_error("file is not valid UTF-8", r.start));
    if (!width) width = r.fields.size();
    // This check also keeps header[i] in range below, since width is the header's size there.
    if (r.fields.size() != *width) {
      return diag::fail(csv_error("found " + std::to_string(r.fields.size()) + " instead of " + std::to_string(*width) +
                                      " fields in line " + std::to_string(line),
                                  r.start));
    }
    if (options.dictionary_rows) {
      Dict d;
      for (size_t i = 0; i < r.fields.size(); ++i) d.insert(header[i], Value::str(Str(r.fields[i])));
      rows.push_back(Value::dict(std::move(d)));
    } else {
      Array items;
      for (auto& f : r.fields) items.push_back(Value::str(Str(f)));
      rows.push_back(Value::array(std::move(items)));
    }
  }
  return rows;
}

}  // namespace lanyx_library::loading
