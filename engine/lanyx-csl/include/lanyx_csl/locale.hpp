// CSL locales: terms, date formats and style options of one language.
//
// The built-in set is parsed from the embedded locale files once, on first
// use, under a once-guard, and then only read.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lanyx_csl {

namespace detail {
struct LocaleData;
}

class Locale {
 public:
  explicit Locale(std::shared_ptr<const detail::LocaleData> data) : data_(std::move(data)) {}
  const std::string& code() const;
  const detail::LocaleData& data() const { return *data_; }

 private:
  std::shared_ptr<const detail::LocaleData> data_;
};

// The 54 built-in locales, in the order of their codes.
const std::vector<Locale>& builtin_locales();

}  // namespace lanyx_csl
