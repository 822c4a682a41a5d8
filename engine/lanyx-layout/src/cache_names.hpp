// The names of the layout caches that a compile drops by name between its
// attempts (`drop_superseded_layouts`) or has hand their entries out
// (`take_paragraphs_on_hit`, `take_layouts_on_hit`).
#pragma once

namespace lanyx_layout::cache_names {

inline constexpr const char* kDocument = "layout_document";
inline constexpr const char* kPageRun = "layout_page_run";
inline constexpr const char* kParagraph = "layout_par";
inline constexpr const char* kInline = "layout_inline";
inline constexpr const char* kMulti = "layout_multi";
inline constexpr const char* kSingle = "layout_single";
inline constexpr const char* kFragment = "layout_fragment";
inline constexpr const char* kRealized = "layout_realized";

}  // namespace lanyx_layout::cache_names
