// CSL-JSON item data as the processor's data tree, for the test programs
// that read their items from JSON (the rule tests, the conformance runner,
// the data fuzzer).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "lanyx_csl/data.hpp"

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

}  // namespace lanyx_csl::testing
