// Unicode white-space rules shared by everything that reads stored texts.
// "Blank" means the text holds no character that is not Unicode white space
// (the empty text is blank). Invalid UTF-8 bytes count as non-white characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cv_model::text {

bool is_blank(std::string_view s);
// The text without Unicode white space at either end.
std::string_view trim(std::string_view s);
// The optional-text rule: the text as stored (untrimmed) when it is not blank,
// else absent.
std::optional<std::string> non_blank(std::string_view s);

}  // namespace cv_model::text
