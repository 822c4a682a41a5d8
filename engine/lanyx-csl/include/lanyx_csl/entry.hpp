// The entry record: one bibliography item with its CSL type and variables.
//
// Values are kept as the data gave them: numbers stay digit strings (a
// 40-digit volume prints as written), names keep their parts, dates their
// parts and flags. Ordinary variables hold rich text. Entries are immutable
// values once built and may be shared between threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyx_csl {

// Rich text from the data: plain runs and spans of in-field markup.
struct RichText {
  enum Kind : uint8_t { Text, Italic, Bold, SmallCaps, Sup, Sub, NoCase, NoDecor, Quote, Math };
  struct Node {
    Kind kind = Text;
    std::string text;  // Text and Math
    std::vector<Node> children;
  };
  std::vector<Node> nodes;

  static RichText plain(std::string text);
  // Parses the data's markup: <i>, <b>, <sc>, <sup>, <sub>, <span
  // class="nocase">, <span class="nodecor">, <span
  // style="font-variant:small-caps;">, and $...$ as math when `math` is set.
  // Straight and typographic double quotes and straight single quotes are
  // quotations; typographic single ones too with `single_quotes` (a data
  // field's, where the caller's affixes keep theirs as written).
  static RichText parse(std::string_view markup, bool math = false, bool single_quotes = false);
  std::string to_plain() const;
  bool empty() const;
};

struct Name {
  std::string family;
  std::string given;
  std::string dropping_particle;
  std::string non_dropping_particle;
  std::string suffix;
  std::string literal;  // an institution or a name kept whole
  bool comma_suffix = false;
  bool static_ordering = false;
  bool operator==(const Name&) const = default;
};

struct DateParts {
  int64_t year = 0;
  int month = 0;  // 0: absent; 13 to 16: seasons (21 to 24 are read as 13 to 16)
  int day = 0;
  bool has_year = false;
  bool operator==(const DateParts&) const = default;
};

struct Date {
  std::optional<DateParts> start;
  std::optional<DateParts> end;
  int season = 0;  // 1 to 4 when the data names one outside the parts
  bool circa = false;
  std::string literal;
  bool empty() const { return !start && literal.empty(); }
};

// One variable's value, immutable once made and shared between the entries
// that hold it: the children of one cross-reference parent hold the
// parent's values, not copies of them, so a file's entries take the memory
// its text does however many children a large parent has.
template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  Shared& operator=(T value) {
    value_ = std::make_shared<const T>(std::move(value));
    return *this;
  }

  const T& get() const { return value_ ? *value_ : empty(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  operator const T&() const { return get(); }

 private:
  static const T& empty() {
    static const T e{};
    return e;
  }
  std::shared_ptr<const T> value_;
};

struct Entry {
  std::string key;
  std::string type = "article";
  std::map<std::string, Shared<RichText>, std::less<>> ordinary;
  std::map<std::string, Shared<std::string>, std::less<>> numbers;
  std::map<std::string, Shared<std::vector<Name>>, std::less<>> names;
  std::map<std::string, Shared<Date>, std::less<>> dates;
  std::string language;  // the item's language, for case rules
  // The name variables whose list the source ended with "and others".
  std::vector<std::string> et_al;

  const RichText* text(std::string_view var) const;
  const std::string* number(std::string_view var) const;
  const std::vector<Name>* name_list(std::string_view var) const;
  const Date* date(std::string_view var) const;
};

// Classification of CSL 1.0.2 variables.
enum class VarKind : uint8_t { Ordinary, Number, Name, Date, Unknown };
VarKind variable_kind(std::string_view name);
bool is_item_type(std::string_view type);

}  // namespace lanyx_csl
