// The PDF outline: bookmarks built from the document's headings.
#pragma once

#include <vector>

#include "lanyx_library/model/outline.hpp"
#include "lanyx_pdf/pdf.hpp"
#include "lanyx_pdf_writer/document.hpp"

namespace lanyx_pdf::convert {
struct PageIndexMap;
}

namespace lanyx_pdf::outline {

// The bookmarked headings (on selected pages) as a tree: a heading nests
// under the latest earlier one of a lower level, but never below the level
// of a heading left out in between.
std::vector<lanyx_library::model::OutlineNode> heading_tree(const ExportDocument& doc,
                                                            const PdfOptions& options);

// The tree's bookmarks; a node on a page that is not exported drops with
// its subtree.
std::vector<lanyx_pdf_writer::OutlineNode> convert_list(
    const std::vector<lanyx_library::model::OutlineNode>& nodes, const ExportDocument& doc,
    const convert::PageIndexMap& map);

}  // namespace lanyx_pdf::outline
