// Where a link points: a URL (1 to 8000 bytes), a position on a page, or the
// location of an element. Light on purpose: frames hold destinations.
#pragma once

#include <string>
#include <variant>

#include "lanyx_library/introspection/location.hpp"
#include "lanyx_library/introspection/position.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::model {

// The longest URL a link takes, in bytes.
inline constexpr size_t kMaxUrlBytes = 8000;

struct Destination {
  std::variant<lanyx_utils::Str, introspection::PagedPosition, introspection::Location> target;

  const lanyx_utils::Str* url() const { return std::get_if<0>(&target); }
  const introspection::PagedPosition* position() const { return std::get_if<1>(&target); }
  const introspection::Location* location() const { return std::get_if<2>(&target); }

  friend bool operator==(const Destination&, const Destination&) = default;
  // The variant index, then the URL text, the page and the point, or the
  // location.
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(target.index());
    if (auto* u = url()) {
      h.write_str(u->view());
    } else if (auto* pos = position()) {
      h.write_usize(pos->page);
      pos->point.hash_into(h);
    } else {
      location()->hash_into(h);
    }
  }
};

// Found by argument lookup wherever a destination is shown as debug text.
std::string debug_text(const Destination& d);

}  // namespace lanyx_library::model
