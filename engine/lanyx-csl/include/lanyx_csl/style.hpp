// Parsed independent CSL 1.0.2 styles.
//
// Style text is untrusted: parsing ends in a style or in one error that says
// what is wrong and where (line and column), never in a crash. File size,
// XML depth and element count are bounded (see the limits in the parser).
// A parsed style is immutable and shared by reference; any thread may use it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace lanyx_csl {

namespace detail {
struct StyleData;
}

struct ParseError {
  std::string message;
  int line = 0;
  int column = 0;
  // "message at line L, column C"
  std::string display() const;
};

class Style {
 public:
  explicit Style(std::shared_ptr<const detail::StyleData> data) : data_(std::move(data)) {}
  const std::string& title() const;
  const std::string& id() const;
  bool is_note_style() const;
  bool has_bibliography() const;
  const std::string& default_locale() const;
  const detail::StyleData& data() const { return *data_; }

 private:
  std::shared_ptr<const detail::StyleData> data_;
};

// Parses the text of an independent CSL style.
std::variant<Style, ParseError> parse_style(std::string_view text);

}  // namespace lanyx_csl
