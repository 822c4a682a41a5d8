// UTF-8 helpers for export texts, and the spreadsheet's message text with its
// attachment placeholders spelled out.
//
// Stored texts are not trusted to be valid UTF-8: the helpers treat every
// invalid sequence as one unknown character and never fail. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "cv_model/archive.hpp"

namespace cv_export_csv {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (U+FFFD for a value that is none).
void append_utf8(std::string& out, char32_t code_point);

// The body text of `message` for the "text" column: unchanged when it holds no
// U+FFFC, else each U+FFFC replaced by a bracketed description of the
// attachment it stands for ("[attachment: photo.jpg]", "[attachment missing:
// ...]", "[attachment not downloaded: ...]", "[attachment not recorded]"),
// spaced from the words around it. Empty when the body has no text.
std::string text_cell(const cv_model::Archive& archive, const cv_model::Message& message);

}  // namespace cv_export_csv
