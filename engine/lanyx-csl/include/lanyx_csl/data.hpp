// The CSL data reader: builds entries from a JSON-like tree (CSL-JSON read by
// the conformance runner, or the YAML bibliography reader's tree).
//
// The reader never fails on odd values: a field of an unexpected shape is
// skipped, and a value that cannot belong to its variable is dropped. It
// fails only when the tree is not an object or an array of objects.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lanyx_csl/entry.hpp"

namespace lanyx_csl {

struct DataNode {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  std::string scalar;  // the text of a number or a string, as written
  std::vector<DataNode> items;
  std::vector<std::pair<std::string, DataNode>> fields;

  // Declared here, defined below: a pair of a field asks whether a node can
  // be made, and with clang an implicit destructor would then need the pair
  // being built.
  DataNode() = default;
  DataNode(const DataNode&) = default;
  DataNode(DataNode&&) noexcept = default;
  DataNode& operator=(const DataNode&) = default;
  DataNode& operator=(DataNode&&) noexcept = default;
  ~DataNode();

  const DataNode* get(std::string_view key) const {
    for (auto& [k, v] : fields)
      if (k == key) return &v;
    return nullptr;
  }
};

inline DataNode::~DataNode() = default;

// One entry from an object. Aliases of CSL-JSON kept by common tools are read
// too: "journalAbbreviation" as container-title-short and "shortTitle" as
// title-short; a name with a true "isInstitution" and only "family" is a
// literal name. The key is the object's "id".
std::optional<Entry> read_entry(const DataNode& object, std::string* error = nullptr);
// Entries from an array of objects.
std::optional<std::vector<Entry>> read_entries(const DataNode& array, std::string* error = nullptr);

}  // namespace lanyx_csl
