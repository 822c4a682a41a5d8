// JSON: our own reader, for the exact error texts and number rules scripts
// see, and our own writer, for the float forms.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "common.hpp"
#include "lanyx_base/number_text.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_utils/memo_heap.hpp"

namespace lanyx_library::loading {

namespace {

using foundations::Array;
using lanyx_utils::Str;

// The offset counts from the start of the whole data, and what points at a string literal, so
// nothing here is owned. at_eof tells json_decode to move the reported column back by one.
struct Fail {
  const char* what;
  size_t offset;
  bool at_eof;
};

// A recursive descent reader over borrowed bytes. A method that fails sets fail_ and returns an
// empty Value, false or -1, and its callers return at once, so the first error found is the one
// reported. `null` also gives an empty Value, so success has to be judged by fail_ and not by the
// value returned.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> d) : d_(d) {}

  // The document's one value and nothing but white space after it.
  Value document() {
    Value v = value();
    if (fail_) return v;
    skip_ws();
    if (pos_ < d_.size()) error("trailing characters");
    return v;
  }
  const std::optional<Fail>& failure() const { return fail_; }

 private:
  std::span<const uint8_t> d_;
  size_t pos_ = 0;
  // The number of arrays and objects open at pos_. enter() raises it and a successful close lowers
  // it; after a failure it is left as it is, because reading stops.
  size_t depth_ = 0;
  std::optional<Fail> fail_;
  bool in_order_ = false;  // no array is read in parallel
  int declined_ = 0;       // scanned arrays that were not

  void error(const char* what) { fail_ = Fail{what, pos_, false}; }
  // Records the end of the data whatever pos_ is, since that is where input was missing.
  void eof(const char* what) { fail_ = Fail{what, d_.size(), true}; }
  bool at_end() const { return pos_ >= d_.size(); }
  // Reads without a bounds check, so callers test at_end() first.
  uint8_t peek() const { return d_[pos_]; }
  void skip_ws() {
    while (pos_ < d_.size() && (d_[pos_] == ' ' || d_[pos_] == '\t' || d_[pos_] == '\n' || d_[pos_] == '\r')) ++pos_;
  }

  // Picks the reader by the first byte after white space. White space behind the value is left to
  // the caller, which has to look for a comma, a bracket or the end there.
  Value value() {
    skip_ws();
    if (at_end()) {
      eof("EOF while parsing a value");
      return {};
    }
    switch (peek()) {
      case 'n': return ident("null", Value());
      case 't': return ident("true", Value::boolean(true));
      case 'f': return ident("false", Value::boolean(false));
      case '"': {
        ++pos_;
        Str s;
        if (!string(s)) return {};
        return Value::str(std::move(s));
      }
      case '[': return array();
      case '{': return object();
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
        error("expected value");
        return {};
    }
  }

  // Compares byte by byte so that the error lands on the first byte that differs: `nulx` fails at
  // offset 3, while `nul` alone is an end-of-data error. What follows the word is not checked
  // here, so the caller reports the rest of `nullx`.
  Value ident(std::string_view word, Value v) {
    for (char c : word) {
      if (at_end()) {
        eof("EOF while parsing a value");
        return {};
      }
      if (peek() != uint8_t(c)) {
        error("expected ident");
        return {};
      }
      ++pos_;
    }
    return v;
  }

  // First walks over the text to check JSON's grammar, then converts the span from start to pos_.
  // Without a fraction or exponent it tries an integer, and whatever does not fit falls through to
  // the float conversion.
  Value number() {
    size_t start = pos_;
    bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) {
      eof("EOF while parsing a value");
      return {};
    }
    if (peek() == '0') {
      ++pos_;
      // A leading zero must stand alone: `01` fails at the `1`, while `0`, `0.5` and `0e1` pass.
      if (!at_end() && peek() >= '0' && peek() <= '9') {
        error("invalid number");
        return {};
      }
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    } else {
      error("invalid number");
      return {};
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++pos_;
      if (!digits()) return {};
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (!digits()) return {};
    }
    std::string_view text(reinterpret_cast<const char*>(d_.data()) + start, pos_ - start);
    if (integral && text != "-0") {
      // Integers that fit 64 bits: unsigned ones up to 2^64 - 1, negative
      // ones down to -2^63; the others are floats. `-0` is a float too, so
      // that the sign the data wrote survives as negative zero.
      unsigned __int128 mag = 0;
      bool fits = true;
      // The sum is kept in 128 bits and tested after each digit. Leaving the loop at the first
      // excess over 64 bits keeps a very long run of digits from wrapping mag around.
      for (char c : text.substr(negative ? 1 : 0)) {
        mag = mag * 10 + unsigned(c - '0');
        if (mag > (unsigned __int128)std::numeric_limits<uint64_t>::max()) {
          fits = false;
          break;
        }
      }
      if (fits && !negative) {
        // 9223372036854775807 stays an integer, while 9223372036854775808 fits only the unsigned
        // range and becomes a float.
        if (mag <= uint64_t(std::numeric_limits<int64_t>::max())) return Value::integer(int64_t(mag));
        return Value::float_(double(uint64_t(mag)));
      }
      // The limit is 2^63, one more than the positive side allows, so -9223372036854775808 is
      // still an integer. Negating the unsigned value wraps modulo 2^128, and its low 64 bits are
      // the wanted two's complement number.
      if (fits && negative && mag <= (unsigned __int128)(uint64_t(1) << 63)) return Value::integer(int64_t(-mag));
    }
    auto f = lanyx_base::parse_double(text);
    if (!f || std::isinf(*f)) {
      // Steps back so that the error names the start of the number and not its end. `1e999` gets
      // here, as it is beyond the range of a double.
      pos_ = start;
      error("number out of range");
      return {};
    }
    return Value::float_(*f);
  }

  // Needs at least one digit, which is what rejects `1.` and `1e+`. Used for the part after the
  // point and for the exponent.
  bool digits() {
    if (at_end()) {
      eof("EOF while parsing a value");
      return false;
    }
    if (peek() < '0' || peek() > '9') {
      error("invalid number");
      return false;
    }
    while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
    return true;
  }

  // Reads exactly four hex digits and returns 0 to 0xFFFF, or -1 with fail_ set. On a bad digit
  // pos_ stays on it, so the error points there.
  int hex4() {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) {
        eof("EOF while parsing a string");
        return -1;
      }
      uint8_t c = peek();
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) {
        error("invalid escape");
        return -1;
      }
      v = v * 16 + d;
      ++pos_;
    }
    return v;
  }

  // The rest of a string after its opening quote.
  bool string(Str& out) {
    std::string buf;
    // Bytes that need no decoding are not copied one at a time: run marks where the pending
    // stretch starts, and flush appends it up to pos_. Hence flush has to come before pos_ moves
    // over a quote or backslash, and run has to be reset after each escape.
    size_t run = pos_;
    auto flush = [&] { buf.append(reinterpret_cast<const char*>(d_.data()) + run, pos_ - run); };
    while (true) {
      if (at_end()) {
        eof("EOF while parsing a string");
        return false;
      }
      uint8_t c = peek();
      if (c == '"') {
        flush();
        ++pos_;
        out = Str(buf);
        return true;
      }
      if (c < 0x20) {
        error("control character (\\u0000-\\u001F) found while parsing a string");
        return false;
      }
      if (c == '\\') {
        flush();
        ++pos_;
        if (at_end()) {
          eof("EOF while parsing a string");
          return false;
        }
        uint8_t e = peek();
        ++pos_;
        switch (e) {
          case '"': buf += '"'; break;
          case '\\': buf += '\\'; break;
          case '/': buf += '/'; break;
          case 'b': buf += '\b'; break;
          case 'f': buf += '\f'; break;
          case 'n': buf += '\n'; break;
          case 'r': buf += '\r'; break;
          case 't': buf += '\t'; break;
          case 'u': {
            int hi = hex4();
            if (hi < 0) return false;
            char32_t cp = char32_t(hi);
            // A low surrogate is valid only as the second half of a pair, which is read further
            // down, so one met first is an error.
            if (hi >= 0xDC00 && hi <= 0xDFFF) {
              error("lone leading surrogate in hex escape");
              return false;
            }
            if (hi >= 0xD800 && hi <= 0xDBFF) {
              if (pos_ + 1 >= d_.size() || d_[pos_] != '\\' || d_[pos_ + 1] != 'u') {
                if (pos_ + 1 >= d_.size() && (pos_ >= d_.size() || d_[pos_] == '\\')) {
                  eof("EOF while parsing a string");
                } else {
                  error("unexpected end of hex escape");
                }
                return false;
              }
              pos_ += 2;
              int lo = hex4();
              if (lo < 0) return false;
              if (lo < 0xDC00 || lo > 0xDFFF) {
                error("lone leading surrogate in hex escape");
                return false;
              }
              cp = 0x10000 + ((char32_t(hi) - 0xD800) << 10) + (char32_t(lo) - 0xDC00);
            }
            buf += foundations::str::encode(cp);
            break;
          }
          default:
            // pos_ is already past the escape letter; stepping back puts the error on it.
            --pos_;
            error("invalid escape");
            return false;
        }
        run = pos_;
        continue;
      }
      if (c >= 0x80) {
        // The lead byte gives the length of the sequence, and 0 marks a byte that cannot start
        // one. The length is tested against the end of the data before the view is formed, so the
        // check does not read past it.
        size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || pos_ + len > d_.size() ||
            !foundations::str::valid_utf8(std::string_view(reinterpret_cast<const char*>(d_.data()) + pos_, len))) {
          error("invalid unicode code point");
          return false;
        }
        pos_ += len;
        continue;
      }
      ++pos_;
    }
  }

  // Called with pos_ on the opening bracket. The depth test comes before the step over it, so a
  // limit error points at the bracket that went too deep. The limit also bounds the recursion
  // through value().
  bool enter() {
    if (++depth_ > kJsonDepth) {
      error("recursion limit exceeded");
      return false;
    }
    ++pos_;
    return true;
  }

  // A long array (a transcript's messages) is cut at its own commas by a
  // quick scan, and its items are read on the pool, each by a reader of its
  // own from its first byte. Whatever the scan or an item's reader finds
  // amiss, the array is read again in order, so that an error is reported
  // where reading in order finds it. Returns the closing bracket's offset.
  // An item's reader reads in order, and a reader stops scanning after a few
  // long arrays it could not split (too few items, or broken): a scan costs
  // the array's length, and long arrays nested in one another would each
  // scan what they hold.
  static constexpr size_t kParallelBytes = size_t(1) << 18;
  static constexpr size_t kParallelItems = 64;
  static constexpr int kScansDeclined = 4;
  std::optional<size_t> read_in_parallel(std::vector<Value>& items) {
    // Cheap test first: fewer bytes are left in the whole data than an array worth splitting would
    // need.
    if (in_order_ || d_.size() - pos_ < kParallelBytes) return std::nullopt;
    auto decline = [&]() -> std::optional<size_t> {
      if (++declined_ >= kScansDeclined) in_order_ = true;
      return std::nullopt;
    };
    // starts and ends run in parallel: item k lies between starts[k] and ends[k], the latter being
    // the offset of its comma or of the closing bracket.
    std::vector<size_t> starts{pos_}, ends;
    size_t i = pos_;
    size_t nested = 0;
    for (; i < d_.size(); ++i) {
      uint8_t c = d_[i];
      if (c == '"') {
        // Strings are skipped whole, as brackets and commas in them do not count. A backslash
        // skips the next byte too, so `\"` does not end the string.
        for (++i; i < d_.size() && d_[i] != '"'; ++i) {
          if (d_[i] == '\\') ++i;
        }
        if (i >= d_.size()) return decline();
      } else if (c == '[' || c == '{') {
        ++nested;
      } else if (c == ']' || c == '}') {
        // Both kinds of bracket share one counter, so a mismatch such as `[1}` inside an item
        // passes the scan; the item's own reader then finds it.
        if (nested == 0) break;
        --nested;
      } else if (c == ',' && nested == 0) {
        ends.push_back(i);
        starts.push_back(i + 1);
      }
    }
    if (i >= d_.size() || d_[i] != ']') return decline();
    ends.push_back(i);
    // A short array cost a short scan.
    if (i - pos_ < kParallelBytes) return std::nullopt;
    if (starts.size() < kParallelItems) return decline();
    // Sized up front so that each task writes only its own slots, which needs no lock and keeps
    // the items in order.
    std::vector<Value> out(starts.size());
    std::atomic<bool> amiss{false};
    tbb::parallel_for(tbb::blocked_range<size_t>(0, starts.size(), 16), [&](const tbb::blocked_range<size_t>& r) {
      lanyx_utils::memo::heap::DecodedDataScope decoding;  // as the whole document's
      for (size_t k = r.begin(); k < r.end(); ++k) {
        if (amiss.load(std::memory_order_relaxed)) return;
        Reader item(d_);
        item.pos_ = starts[k];
        // Carries over the depth, which includes this array, so that nesting limits apply as they
        // do when reading in order.
        item.depth_ = depth_;
        item.in_order_ = true;
        Value v = item.value();
        if (!item.fail_) item.skip_ws();
        // An item must end exactly at its separator. For `[1 2, 3]` the first reader stops at the
        // `2`, not at the comma. With a trailing comma the last item is empty and its reader
        // fails.
        if (item.fail_ || item.pos_ != ends[k]) {
          amiss.store(true, std::memory_order_relaxed);
          return;
        }
        out[k] = std::move(v);
      }
    });
    // The error of an item's reader is dropped. pos_ and items are untouched up to here, so
    // array() can start over from the first item.
    if (amiss.load()) return decline();
    items = std::move(out);
    return i;
  }

  Value array() {
    if (!enter()) return {};
    // Gathered in a vector and stored at their exact count: decoded data
    // lives through the whole compile, and an array grown item by item keeps
    // up to half its room (three quarters for a single item) unused.
    std::vector<Value> items;
    skip_ws();
    if (!at_end() && peek() == ']') {
      ++pos_;
      --depth_;
      return Value::array(Array());
    }
    if (auto close = read_in_parallel(items)) {
      // The parallel path does not move this reader's pos_, so it is set past the closing bracket
      // here.
      pos_ = *close + 1;
      --depth_;
      return Value::array(Array(std::move(items)));
    }
    while (true) {
      Value v = value();
      if (fail_) return {};
      items.push_back(std::move(v));
      skip_ws();
      if (at_end()) {
        eof("EOF while parsing a list");
        return {};
      }
      if (peek() == ']') {
        ++pos_;
        --depth_;
        return Value::array(Array(std::move(items)));
      }
      if (peek() != ',') {
        error("expected `,` or `]`");
        return {};
      }
      ++pos_;
      // Looks past the comma for a bracket, so that `[1,]` is reported as a trailing comma and not
      // as a missing value.
      skip_ws();
      if (!at_end() && peek() == ']') {
        error("trailing comma");
        return {};
      }
    }
  }

  // Reads key, colon and value in turn, with the same depth rule as array(). Both the empty and
  // the filled object pass through finish_map before they are returned.
  Value object() {
    if (!enter()) return {};
    Dict d;
    skip_ws();
    if (!at_end() && peek() == '}') {
      ++pos_;
      --depth_;
      return finish_map(std::move(d));
    }
    while (true) {
      skip_ws();
      if (at_end()) {
        eof("EOF while parsing an object");
        return {};
      }
      if (peek() != '"') {
        error("key must be a string");
        return {};
      }
      ++pos_;
      Str key;
      if (!string(key)) return {};
      skip_ws();
      if (at_end()) {
        eof("EOF while parsing an object");
        return {};
      }
      if (peek() != ':') {
        error("expected `:`");
        return {};
      }
      ++pos_;
      Value v = value();
      // Has to precede the insert, because a failed value looks like `null`.
      if (fail_) return {};
      d.insert(std::move(key), std::move(v));
      skip_ws();
      if (at_end()) {
        eof("EOF while parsing an object");
        return {};
      }
      if (peek() == '}') {
        ++pos_;
        --depth_;
        return finish_map(std::move(d));
      }
      if (peek() != ',') {
        error("expected `,` or `}`");
        return {};
      }
      ++pos_;
      skip_ws();
      if (!at_end() && peek() == '}') {
        error("trailing comma");
        return {};
      }
    }
  }
};

}  // namespace

DecodeResult<Value> json_decode(std::span<const uint8_t> data) {
  if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    return diag::fail(LoadError{"failed to parse JSON (unexpected Byte Order Mark)", TextPos::line_col(0, 0),
                                {"JSON requires UTF-8 without a BOM"}});
  }
  Reader r(data);
  Value v;
  {
    // Decoded data is dropped as a whole once evaluated.
    lanyx_utils::memo::heap::DecodedDataScope decoding;
    v = r.document();
  }
  if (!r.failure()) return v;
  const Fail& f = *r.failure();
  // At the end of the data the position is that of the last character read.
  LineCol lc = line_col_at(data, f.offset);
  // An offset at the end of the data lies one past the last character, hence the step back. This
  // can leave the column at 0, which the conversion to a zero-based column below guards against.
  if (f.at_eof) lc.col -= 1;
  std::string message = std::string("failed to parse JSON (") + f.what + " at line " + std::to_string(lc.line) +
                        " column " + std::to_string(lc.col) + ")";
  return diag::fail(LoadError{std::move(message), TextPos::line_col(lc.line - 1, lc.col ? lc.col - 1 : 0), {}});
}

namespace {

// Builds the text as write_items reports each item. Separators are written in front of an item and
// not after it, so no comma is left over before a closing bracket. Begin and end calls must be
// paired, as close() reads the innermost level.
class JsonWriter final : public ItemSink {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) { out.reserve(128); }
  std::string out;

  void null() override { scalar("null"); }
  void boolean(bool b) override { scalar(b ? "true" : "false"); }
  void integer(int64_t v) override { scalar(std::to_string(v)); }
  void floating(double v) override { scalar(json_float(v)); }
  void string(std::string_view s) override {
    before_item();
    quoted_string(out, s, false);
  }
  void begin_seq(size_t) override { open('['); }
  void end_seq() override { close(']'); }
  void begin_map(size_t) override { open('{'); }
  void key(std::string_view k) override {
    before_item();
    quoted_string(out, k, false);
    out += pretty_ ? ": " : ":";
    after_key_ = true;
  }
  void end_map() override { close('}'); }

 private:
  struct Level {
    bool any = false;
  };
  bool pretty_;
  // Set by key() and cleared by the value that follows, which then stays on the key's line without
  // a comma.
  bool after_key_ = false;
  std::vector<Level> levels_;

  void newline() {
    out += '\n';
    out.append(levels_.size() * 2, ' ');
  }
  // Runs before every key, scalar and opening bracket. For the compact list [1,2], the first item
  // finds any unset and only sets it, and the second adds the comma. At the top level there is
  // nothing to separate.
  void before_item() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (levels_.empty()) return;
    if (levels_.back().any) out += ',';
    levels_.back().any = true;
    if (pretty_) newline();
  }
  void scalar(std::string_view text) {
    before_item();
    out += text;
  }
  void open(char c) {
    before_item();
    out += c;
    levels_.push_back({});
  }
  void close(char c) {
    bool any = levels_.back().any;
    // Popped before the line break, so that the closing bracket is indented like the line that
    // opened it. An empty container gets no break and prints as `[]` or `{}`.
    levels_.pop_back();
    if (pretty_ && any) newline();
    out += c;
  }
};

}  // namespace

diag::StrResult<std::string> json_encode(const Value& value, bool pretty) {
  JsonWriter w(pretty);
  auto r = write_items(value, w);
  // Whatever was written before the failure is dropped with the writer.
  if (!r) return diag::fail_message(std::move(r).error());
  return std::move(w.out);
}

}  // namespace lanyx_library::loading
