// The syntax of `.bib` files: entries, abbreviations, concatenation.
#include <cctype>
#include <unordered_map>

#include "internal.hpp"

namespace lanyx_csl::biblatex::detail {

namespace {

// Carries the error out of any depth of the scanner to scan(), so the parsing methods need no
// error returns.
struct Fail {
  Error error;
};

// Reads the text once from front to back. p_ stands after everything consumed, and abbreviations
// are stored as they are met, so a definition must come before its first use.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {
    const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Month names start out as ordinary abbreviations for their numbers, so month = mar yields
    // "3". A @string of the same name replaces the entry.
    for (int i = 0; i < 12; i++) macros_[months[i]] = std::to_string(i + 1);
  }

  std::vector<RawEntry> run() {
    std::vector<RawEntry> out;
    while (true) {
      size_t at = t_.find('@', p_);
      if (at == std::string_view::npos) break;
      p_ = at + 1;
      size_t type_start = p_;
      std::string type = lower(ident());
      // An "@" that starts no entry type is text between entries.
      if (type.empty()) continue;
      skip_ws();
      if (p_ >= t_.size() || (t_[p_] != '{' && t_[p_] != '(')) fail(type_start, p_, "expected `{` or `(`");
      char close = t_[p_] == '{' ? '}' : ')';
      size_t open = p_++;
      if (type == "comment") {
        skip_balanced(open, close);
        continue;
      }
      if (type == "preamble") {
        skip_ws();
        // The preamble's text is discarded, but it must still be a valid value, and it counts
        // towards the expansion limit.
        value(at);
        skip_ws();
        expect_close(close, open);
        continue;
      }
      if (type == "string") {
        read_strings(close, open);
        continue;
      }
      RawEntry e;
      e.type = type;
      e.start = at;
      skip_ws();
      size_t key_start = p_;
      // The key ends at a comma, the closing delimiter or whitespace, and may be empty. Its case
      // is kept, unlike that of the type and the field names.
      while (p_ < t_.size() && t_[p_] != ',' && t_[p_] != close && !std::isspace(static_cast<unsigned char>(t_[p_])))
        p_++;
      e.key = std::string(t_.substr(key_start, p_ - key_start));
      skip_ws();
      while (true) {
        if (p_ >= t_.size()) fail(open, t_.size(), "unexpected end of file in entry");
        if (t_[p_] == close) {
          p_++;
          break;
        }
        if (t_[p_] != ',') fail(p_, p_ + 1, "expected `,` between fields");
        p_++;
        skip_ws();
        // Allows a comma after the last field: the top of the loop then sees the delimiter and
        // ends the entry.
        if (p_ < t_.size() && t_[p_] == close) continue;
        size_t name_start = p_;
        std::string name = lower(ident());
        if (name.empty()) fail(name_start, name_start + 1, "expected a field name");
        skip_ws();
        if (p_ >= t_.size() || t_[p_] != '=') fail(p_, p_ + 1, "expected `=` after the field name");
        p_++;
        skip_ws();
        RawField f;
        f.start = p_;
        f.text = std::make_shared<const std::string>(value(name_start));
        f.end = p_;
        e.fields.emplace_back(std::move(name), std::move(f));
        skip_ws();
      }
      e.end = p_;
      out.push_back(std::move(e));
    }
    return out;
  }

 private:
  [[noreturn]] void fail(size_t start, size_t end, const char* what) {
    // Callers pass p_ + 1 even when p_ is already at the end of the text, so the end is clamped to
    // keep the range inside it.
    throw Fail{Error{Error::Kind::Parse, start, std::min(end, t_.size()), what}};
  }

  void skip_ws() {
    while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_]))) p_++;
  }

  // Bytes from 0x80 up are accepted, so names may hold non-ASCII letters in UTF-8. The result can
  // be empty without p_ moving, and callers must check for that.
  std::string_view ident() {
    size_t s = p_;
    while (p_ < t_.size()) {
      unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (std::isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.' || c == '+' || c == '/' || c >= 0x80)
        p_++;
      else
        break;
    }
    return t_.substr(s, p_ - s);
  }

  void skip_balanced(size_t open, char close) {
    if (close == ')') {
      // A parenthesised comment ends at its first closing parenthesis.
      size_t end = t_.find(')', p_);
      if (end == std::string_view::npos) fail(open, t_.size(), "unexpected end of file in entry");
      p_ = end + 1;
      return;
    }
    // The opening brace is already consumed, hence the start at 1.
    size_t depth = 1;
    while (p_ < t_.size()) {
      char c = t_[p_++];
      if (c == '{' && ++depth > kMaxBraceDepth) fail(p_ - 1, p_, "braces nested too deeply");
      if (c == '}' && --depth == 0) return;
    }
    fail(open, t_.size(), "unexpected end of file in entry");
  }

  void expect_close(char close, size_t open) {
    if (p_ >= t_.size()) fail(open, t_.size(), "unexpected end of file in entry");
    if (t_[p_] != close) fail(p_, p_ + 1, "expected the end of the entry");
    p_++;
  }

  void read_strings(char close, size_t open) {
    skip_ws();
    while (true) {
      if (p_ >= t_.size()) fail(open, t_.size(), "unexpected end of file in entry");
      if (t_[p_] == close) {
        p_++;
        return;
      }
      size_t name_start = p_;
      std::string name = lower(ident());
      if (name.empty()) fail(name_start, name_start + 1, "expected an abbreviation name");
      skip_ws();
      if (p_ >= t_.size() || t_[p_] != '=') fail(p_, p_ + 1, "expected `=` after the field name");
      p_++;
      skip_ws();
      // The right side is evaluated first, so a definition may build on the old value of its own
      // name: after a = "x", writing a = a # "y" stores "xy". Stored values are fully expanded,
      // and later uses only copy them.
      macros_[name] = value(name_start);
      skip_ws();
      // The comma is optional here; without one the loop goes straight on to the next name.
      if (p_ < t_.size() && t_[p_] == ',') {
        p_++;
        skip_ws();
      }
    }
  }

  void add(std::string& out, std::string_view piece, size_t start) {
    // Abbreviations can double at each step (b = a # a, c = b # b, and so on), so 30 short
    // definitions could turn one byte into 2^30. Checking before the append stops this before the
    // memory is used.
    if (out.size() + piece.size() > kMaxValueBytes) fail(start, p_, "value too long after abbreviation expansion");
    expanded_ += piece.size();
    if (expanded_ > kMaxExpandedBytes) fail(start, p_, "file too large after abbreviation expansion");
    out += piece;
  }

  // One value: parts joined by `#`.
  std::string value(size_t owner) {
    std::string out;
    while (true) {
      if (p_ >= t_.size()) fail(owner, t_.size(), "expected a value");
      size_t s = p_;
      char c = t_[p_];
      if (c == '{' || c == '"') {
        p_++;
        size_t depth = 0;
        size_t body = p_;
        while (true) {
          if (p_ >= t_.size()) fail(s, t_.size(), "unexpected end of file in value");
          char d = t_[p_];
          // An escaped character is skipped as a pair, so \} or \" neither changes the depth nor
          // ends the value.
          if (d == '\\' && p_ + 1 < t_.size()) {
            p_ += 2;
            continue;
          }
          if (d == '{') {
            if (++depth > kMaxBraceDepth) fail(p_, p_ + 1, "braces nested too deeply");
          } else if (d == '}') {
            if (depth == 0) {
              // At depth 0 a closing brace ends a braced value but is an error in a quoted one. A
              // quote ends a quoted value only at depth 0, so "a {"} b" is one value.
              if (c == '{') break;
              fail(p_, p_ + 1, "unbalanced braces");
            }
            depth--;
          } else if (d == '"' && c == '"' && depth == 0) {
            break;
          }
          p_++;
        }
        add(out, t_.substr(body, p_ - body), s);
        p_++;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) p_++;
        add(out, t_.substr(s, p_ - s), s);
      } else {
        // Lower-cased like the names stored by read_strings(), so abbreviations match regardless
        // of ASCII case.
        std::string name = lower(ident());
        if (name.empty()) fail(s, s + 1, "expected a value");
        auto it = macros_.find(name);
        if (it == macros_.end()) fail(s, p_, "unknown abbreviation");
        add(out, it->second, s);
      }
      skip_ws();
      if (p_ < t_.size() && t_[p_] == '#') {
        p_++;
        skip_ws();
        continue;
      }
      return out;
    }
  }

  std::string_view t_;
  size_t p_ = 0;
  // Total bytes added over the whole file; it is never reset between values, so many moderate
  // values also reach the limit.
  size_t expanded_ = 0;
  std::unordered_map<std::string, std::string> macros_;
};

}  // namespace

// The first error ends the scan, and the entries read before it are not returned.
std::variant<std::vector<RawEntry>, Error> scan(std::string_view text) {
  try {
    return Scanner(text).run();
  } catch (const Fail& f) {
    return f.error;
  }
}

}  // namespace lanyx_csl::biblatex::detail
