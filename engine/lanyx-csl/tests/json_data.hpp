// CSL-JSON item data as the processor's data tree, for the test programs
// that read their items from JSON (the rule tests, the conformance runner,
// the data fuzzer).
#pragma once

#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <vector>

#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"

namespace lanyx_csl::testing {

inline DataNode json_data(const nlohmann::json& j) {
  DataNode n;
  if (j.is_null()) {
    n.kind = DataNode::Null;
  } else if (j.is_boolean()) {
    n.kind = DataNode::Bool;
    n.boolean = j.get<bool>();
  } else if (j.is_number()) {
    n.kind = DataNode::Number;
    n.scalar = j.dump();
  } else if (j.is_string()) {
    n.kind = DataNode::String;
    n.scalar = j.get<std::string>();
  } else if (j.is_array()) {
    n.kind = DataNode::Array;
    for (const auto& x : j) n.items.push_back(json_data(x));
  } else if (j.is_object()) {
    n.kind = DataNode::Object;
    for (const auto& [k, v] : j.items()) n.fields.emplace_back(k, json_data(v));
  }
  return n;
}

// One cite of a test's citation, written as JSON: the entry of its "id", a
// "locator" with its "label" (a page by default), a "supplement" (a custom
// locator, told apart by its text), "prefix", "suffix", "suppress-author",
// a "purpose" (year, author or prose) and the "note" the citation stands in,
// which goes to the request.
inline CitationItem cite_of(const nlohmann::json& it, const std::vector<Entry>& entries, CitationRequest& request) {
  CitationItem ci;
  for (const Entry& e : entries)
    if (e.key == it["id"].get<std::string>()) ci.entry = &e;
  if (it.contains("locator")) {
    Locator l;
    l.value = it["locator"].get<std::string>();
    l.type = it.value("label", std::string("page"));
    ci.locator = l;
  }
  if (it.contains("supplement") && it["supplement"] != false) {
    Locator l;
    l.type = "custom";
    l.identity = std::hash<std::string>()(it["supplement"].dump());
    ci.locator = l;
  }
  ci.prefix = it.value("prefix", std::string());
  ci.suffix = it.value("suffix", std::string());
  ci.suppress_names = it.value("suppress-author", false);
  if (it.contains("note")) request.note_number = it["note"].get<size_t>();
  std::string purpose = it.value("purpose", std::string());
  if (purpose == "year") ci.purpose = Purpose::Year;
  if (purpose == "author") ci.purpose = Purpose::Author;
  if (purpose == "prose") ci.purpose = Purpose::Prose;
  return ci;
}

}  // namespace lanyx_csl::testing
