// A readable text form of an entry, for the committed expectations.
#pragma once

#include <string>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl::testing {

// Turns an entry into indented plain text, one line per variable under a header of key and type.
// dump is the entry point; it calls dump_parts for both ends of a date and dump_rich for ordinary
// fields, which recurses through nested markup and appends to the caller's string. Values go out
// unescaped.
inline void dump_rich(const std::vector<RichText::Node>& nodes, std::string& out) {
  // Indexed by node kind, so the order must follow the RichText enum; Text and Math nodes are
  // handled before the lookup.
  static const char* kKinds[] = {"", "i", "b", "sc", "sup", "sub", "nocase", "nodecor", "q", "math"};
  for (const auto& n : nodes) {
    if (n.kind == RichText::Text) {
      out += n.text;
    } else if (n.kind == RichText::Math) {
      out += "<math>" + n.text + "</math>";
    } else {
      out += std::string("<") + kKinds[n.kind] + ">";
      dump_rich(n.children, out);
      out += std::string("</") + kKinds[n.kind] + ">";
    }
  }
}

// A zero month or day counts as absent, and nothing is padded: 2000, 3, 5 gives "2000-3-5".
inline std::string dump_parts(const DateParts& p) {
  std::string s = std::to_string(p.year);
  if (p.month) s += "-" + std::to_string(p.month);
  if (p.day) s += "-" + std::to_string(p.day);
  return s;
}

inline std::string dump(const Entry& e) {
  std::string out = "@" + e.key + " " + e.type + "\n";
  for (const auto& [var, names] : e.names) {
    out += "  " + var + ":";
    for (const Name& n : *names) {
      out += " [";
      auto part = [&](const char* k, const std::string& v) {
        // Empty parts vanish, and a bar precedes all but the first: "[family=Doe|given=Jane]".
        if (!v.empty()) out += std::string(out.back() == '[' ? "" : "|") + k + "=" + v;
      };
      part("family", n.family);
      part("given", n.given);
      part("dp", n.dropping_particle);
      part("ndp", n.non_dropping_particle);
      part("suffix", n.suffix);
      part("literal", n.literal);
      out += "]";
    }
    out += "\n";
  }
  for (const auto& var : e.et_al) out += "  et-al: " + var + "\n";
  for (const auto& [var, shared] : e.dates) {
    const Date& d = *shared;
    out += "  " + var + ":";
    if (d.start) out += " " + dump_parts(*d.start);
    if (d.end) {
      // An end with has_year set but year, month and day all zero marks an open range, so a start
      // of 2019 prints "2019 / ..".
      bool open = d.end->has_year && d.end->year == 0 && d.end->month == 0 && d.end->day == 0;
      out += " / " + (open ? std::string("..") : dump_parts(*d.end));
    }
    if (d.circa) out += " circa";
    if (d.season) out += " season " + std::to_string(d.season);
    if (!d.literal.empty()) out += " literal " + d.literal;
    out += "\n";
  }
  for (const auto& [var, n] : e.numbers) out += "  " + var + ": " + *n + "\n";
  for (const auto& [var, t] : e.ordinary) {
    out += "  " + var + ": ";
    dump_rich(t->nodes, out);
    out += "\n";
  }
  if (!e.language.empty()) out += "  (language " + e.language + ")\n";
  return out;
}

}  // namespace lanyx_csl::testing
