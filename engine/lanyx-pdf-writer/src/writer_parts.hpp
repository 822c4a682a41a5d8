// The steps of finishing a document, each writing its objects.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lanyx_pdf_writer/document.hpp"
#include "state.hpp"

namespace lanyx_pdf_writer {

struct TagWriteResult {
  int root = 0;
  // Per page: the structure element of each MCID (0 when none).
  std::vector<std::vector<int>> page_elems;
  // Tagged annotations: (page, index) -> their structure element.
  std::map<std::pair<uint32_t, uint32_t>, int> annot_elems;
  // Problems of the tree itself, validated with the rest.
  struct Missing {
    ValidationKind kind;
    uint64_t location;
  };
  std::vector<Missing> missing;
  // Table header cells with a scope, which PDF 1.5 introduced.
  std::vector<uint64_t> header_scopes;
  // The struct parent number of the first annotation.
  int next_key = 0;
};

// Writes the structure elements and takes the tree apart on the way.
lanyx_base::Result<TagWriteResult, FinishError> write_struct_tree(DocState& d, TagTree& tree);
void write_pages(DocState& d, TagWriteResult& tags);
// The /Names dictionary syntax, or empty.
std::string write_names(DocState& d);
// The outline dictionary's ref, or 0.
int write_outline(DocState& d);
std::string page_labels(DocState& d);
// The info dictionary's ref and the XMP stream's ref (0 when off).
std::pair<int, int> write_metadata(DocState& d);
// The form XObjects of the pages of other PDF files, with the objects they
// reach; the first problem found, if any.
std::optional<FinishError> write_pdf_pages(DocState& d);
void validate(DocState& d, const TagWriteResult& tags, std::vector<ValidationError>& out);
lanyx_base::Result<std::vector<uint8_t>, FinishError> serialize(DocState& d, int info);

}  // namespace lanyx_pdf_writer
