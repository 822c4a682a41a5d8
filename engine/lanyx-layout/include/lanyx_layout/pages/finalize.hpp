// Page finalization: one laid-out page becomes a finished page.
//
// The only step that knows the page's physical position, so it decides on
// which side a two-sided layout's binding lies, assembles the page frame,
// places the tags that arrived before the page and advances the page counter.
// Called once per page, in document order, on one thread.
#pragma once

#include <vector>

#include "lanyx_layout/pages/run.hpp"
#include "lanyx_library/introspection/counter_sequence.hpp"
#include "lanyx_library/introspection/tag.hpp"

namespace lanyx_layout::pages::finalize {

// Drains `tags` into the page. On success the counter has moved on by one
// page; an error of a page-counter update leaves the counter where it was.
diag::SourceResult<document::Page> finalize(
    Engine& engine, lanyx_library::introspection::ManualPageCounter& counter,
    std::vector<lanyx_library::introspection::Tag>& tags, LayoutedPage page);

}  // namespace lanyx_layout::pages::finalize
