// The parsed file behind a `Document`.
#pragma once

#include <memory>
#include <mutex>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

#include "lanyx_pdf_reader/reader.hpp"

namespace lanyx_pdf_reader {

struct Document::Impl {
  // Keeps the bytes that qpdf reads in place.
  std::shared_ptr<const void> owner;
  // qpdf resolves and caches objects as they are read: every read after
  // loading holds this lock.
  mutable std::mutex lock;
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
};

}  // namespace lanyx_pdf_reader
