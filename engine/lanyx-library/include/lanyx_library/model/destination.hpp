// Link destinations, as far as frames hold and hash them.
//
// stand-in: the least that link items need; the document structure model
// replaces this header with the real destination type and its cast.
#pragma once

#include <variant>

#include "lanyx_library/introspection/position.hpp"

namespace lanyx_library::model {

// A URL, a position on a page, or a located element.
struct Destination {
  std::variant<lanyx_utils::Str, introspection::PagedPosition, introspection::Location> target;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(target.index());
    if (auto* url = std::get_if<0>(&target)) {
      h.write_str(url->view());
    } else if (auto* pos = std::get_if<1>(&target)) {
      h.write_usize(pos->page);
      pos->point.hash_into(h);
    } else {
      std::get<2>(target).hash_into(h);
    }
  }
};

}  // namespace lanyx_library::model
