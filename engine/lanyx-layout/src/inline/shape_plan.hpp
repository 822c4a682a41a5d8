// The shaping plans of the paragraph shaper, shared with the other shapers
// of the library (math text) so that every run shaped alike reuses one plan.
#pragma once

#include <hb.h>

#include <vector>

#include "lanyx_library/text/font/instance.hpp"

namespace lanyx_layout::inline_ {

// The plan for a face, direction, script, language and features, from the
// face's own plan cache. The caller releases the returned reference.
hb_shape_plan_t* create_shape_plan(const lanyx_library::text::FontInstance& font, hb_direction_t dir,
                                   hb_script_t script, hb_language_t language,
                                   const std::vector<hb_feature_t>& features);

}  // namespace lanyx_layout::inline_
