// Texts of the geometric containers and of directions.
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::layout {

// Builds debug texts for sizes, points, splats and records, and names directions in lowercase
// through repr and in uppercase through debug.
std::string debug(Size s) { return "Size(" + debug(s.x) + ", " + debug(s.y) + ")"; }
std::string debug(Point p) { return "Point(" + debug(p.x) + ", " + debug(p.y) + ")"; }

namespace detail {

std::string debug_splat(std::string_view name, const std::string& item, bool pretty) {
  // Only the first line of the item gets the indent; further lines of a multi-line item stay as
  // they came.
  if (pretty) return std::string(name) + "(\n    " + item + ",\n)";
  return std::string(name) + "(" + item + ")";
}

std::string debug_record(std::string_view name, const std::pair<std::string_view, std::string>* fields, size_t n,
                         bool pretty) {
  std::string out(name);
  if (pretty) {
    out += " {\n";
    for (size_t i = 0; i < n; ++i) out += "    " + std::string(fields[i].first) + ": " + fields[i].second + ",\n";
    return out + "}";
  }
  out += " { ";
  // With no fields the loop adds nothing, so the compact form ends as the name followed by braces
  // with two spaces between them.
  for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::string(fields[i].first) + ": " + fields[i].second;
  return out + " }";
}

}  // namespace detail

std::string_view repr(Dir d) {
  constexpr std::string_view names[] = {"ltr", "rtl", "ttb", "btt"};
  // The enumerator's value is the index, so the names must stay in the order of Dir's values, here
  // and in debug.
  return names[size_t(d)];
}
std::string_view debug(Dir d) {
  constexpr std::string_view names[] = {"LTR", "RTL", "TTB", "BTT"};
  return names[size_t(d)];
}

}  // namespace lanyx_library::layout
