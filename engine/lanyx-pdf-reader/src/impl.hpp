// qpdf's parsed file, for the C++17 sources that wrap qpdf.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

#include "parsed.hpp"

namespace lanyx_pdf_reader::detail {

struct ParsedFile {
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
};

}  // namespace lanyx_pdf_reader::detail
