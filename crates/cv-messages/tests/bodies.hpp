// attributedBody bytes for the reader's tests: a text with runs whose
// attributes are all strings.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cv_testkit/typedstream_writer.hpp"

namespace reader_test {

// Attributes are pairs in a vector, not a map, so their order and any repeated key reach the
// writer as given.
struct BodyRun {
  int64_t length;
  std::vector<std::pair<std::string, std::string>> attributes;
};

// With no runs, just the text is written between begin_attributed_string and the final end_object.
inline std::vector<uint8_t> attributed_body(const std::string& text,
                                            const std::vector<BodyRun>& runs = {}) {
  cv_testkit::TypedstreamWriter w;
  w.begin_attributed_string(text);
  int64_t ordinal = 0;
  for (const auto& run : runs) {
    // The pre-increment numbers runs from 1, so two runs with equal attributes still get separate
    // ordinals.
    w.run(++ordinal, run.length);
    w.group("@");
    // The dictionary's entry count is written before its pairs, so it has to match the number of
    // pairs the loop emits.
    w.begin_dictionary(static_cast<int64_t>(run.attributes.size()));
    for (const auto& [key, value] : run.attributes) {
      w.group("@").ns_string(key);
      w.group("@").ns_string(value);
    }
    w.end_object();
  }
  w.end_object();
  return w.bytes();
}

}  // namespace reader_test
