// The text pass of SVG loading: finds what each piece of text asks for,
// resolves its faces and names them in the document that is drawn.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <mutex>
#include <string>

#include "lanyx_library/visualize/svg_fonts.hpp"

namespace lanyx_library::visualize::svg {

// The family under which a face is known to the renderer: one per face, so
// that the renderer has no choice to make.
std::string face_family(FaceId id);

// Puts each text element of `doc` to the resolver (the element's request,
// then a fallback for each character its faces do not cover) and writes
// the faces found into its style as its family list. The resolver is
// locked for each question.
void set_text_fonts(xmlDocPtr doc, std::mutex& lock, FontResolver& resolver, std::shared_ptr<FontDatabase>& db);

}  // namespace lanyx_library::visualize::svg
